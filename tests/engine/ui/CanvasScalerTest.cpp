// The scale factor of each mode for screens of several shapes.
#include "engine/ui/CanvasScaler.h"

#include <gtest/gtest.h>

#include <cmath>

#include "UiFixture.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

// One row of the table. A row fills in all fields, including those its mode has no use for, such
// as a reference resolution in constant mode.
struct ScaleCase {
  const char* name;
  int screenW, screenH;
  float dpi;
  ScaleMode mode;
  Vector2 reference;
  ScreenMatchMode match;
  // 0 follows the width, 1 the height, and values between blend the two. Values beyond that range
  // are clamped: 3 gives the same as 1.
  float matchWidthOrHeight;
  float constantScale;
  float expected;
};

class ScalerFactor : public UiTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScalerFactor, MatchesTheScreen) {
  const ScaleCase& c = GetParam();
  Screen::SetResolution(c.screenW, c.screenH);
  Screen::SetDpi(c.dpi);
  auto* scaler = SceneObject::Create("Canvas")->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = c.mode;
  scaler->referenceResolution = c.reference;
  scaler->screenMatchMode = c.match;
  scaler->matchWidthOrHeight = c.matchWidthOrHeight;
  // Used by the constant mode. The expected 1 for a factor of 0 shows that a factor that is not
  // positive falls back to 1.
  scaler->scaleFactor = c.constantScale;
  EXPECT_NEAR(c.expected, scaler->ComputedScaleFactor(), 1e-4f);
}

constexpr auto Constant = ScaleMode::ConstantPixelSize;
constexpr auto WithScreen = ScaleMode::ScaleWithScreenSize;
constexpr auto Physical = ScaleMode::ConstantPhysicalSize;
constexpr auto Match = ScreenMatchMode::MatchWidthOrHeight;

// On a 1080 x 1920 screen with a 1920 x 1080 reference, the width ratio is 0.5625 and the height
// ratio about 1.78. Expand takes the smaller, Shrink the larger. The half blend is a geometric
// mean: ratios 2 and 1 give the square root of 2, not 1.5. A reference with a zero side gives 1
// instead of dividing by zero.
INSTANTIATE_TEST_SUITE_P(
    Modes, ScalerFactor,
    ::testing::Values(
        ScaleCase{"ConstantOne", 1920, 1080, 96, Constant, {800, 600}, Match, 0, 1, 1},
        ScaleCase{"ConstantTwo", 1920, 1080, 96, Constant, {800, 600}, Match, 0, 2, 2},
        ScaleCase{"ConstantNotPositive", 1920, 1080, 96, Constant, {800, 600}, Match, 0, 0, 1},
        ScaleCase{"SameAsReference", 1920, 1080, 96, WithScreen, {1920, 1080}, Match, 0, 1, 1},
        ScaleCase{"TwiceReference", 3840, 2160, 96, WithScreen, {1920, 1080}, Match, 0.5f, 1, 2},
        ScaleCase{"PortraitMatchWidth", 1080, 1920, 96, WithScreen, {1920, 1080}, Match, 0, 1, 0.5625f},
        ScaleCase{"PortraitMatchHeight", 1080, 1920, 96, WithScreen, {1920, 1080}, Match, 1, 1, 1920.0f / 1080.0f},
        ScaleCase{"WiderHalfBlend", 3840, 1080, 96, WithScreen, {1920, 1080}, Match, 0.5f, 1, std::sqrt(2.0f)},
        ScaleCase{"MatchClampedAboveOne", 1080, 1920, 96, WithScreen, {1920, 1080}, Match, 3, 1, 1920.0f / 1080.0f},
        ScaleCase{"Expand", 1080, 1920, 96, WithScreen, {1920, 1080}, ScreenMatchMode::Expand, 0, 1, 0.5625f},
        ScaleCase{"Shrink", 1080, 1920, 96, WithScreen, {1920, 1080}, ScreenMatchMode::Shrink, 0, 1, 1920.0f / 1080.0f},
        ScaleCase{"ZeroReference", 1920, 1080, 96, WithScreen, {0, 1080}, Match, 0, 1, 1},
        ScaleCase{"PhysicalDoubleDensity", 1920, 1080, 192, Physical, {800, 600}, Match, 0, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiTest, ADisabledScalerLeavesTheCanvasUnscaled) {
  Canvas* canvas = MakeCanvas("Canvas");
  auto* scaler = canvas->sceneObject().AddComponent<CanvasScaler>();
  // The mode is left at its default, under which this factor is used as it stands.
  scaler->scaleFactor = 4;
  EXPECT_FLOAT_EQ(4, canvas->scaleFactor());
  // The canvas must drop the factor of 4 at once and not keep the last value it was given.
  scaler->SetEnabled(false);
  EXPECT_FLOAT_EQ(1, canvas->scaleFactor());
}

}  // namespace
}  // namespace skiff::test
