// The slider's value: clamping, whole numbers, change notifications, the fill and handle it
// lays out, and values set by pointer presses and drags along each direction.
#include "engine/ui/Slider.h"

#include <gtest/gtest.h>

#include <vector>

#include "UiFixture.h"
#include "engine/ui/EventSystem.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

// Drives a 400x40 slider at (100, 100) through its setters and through simulated pointer input,
// and checks the stored value, the notifications and the fill's rectangle. The fixture's listener
// appends each notified value to a list, so tests can compare the exact sequence and not just the
// last value. Parameterised fixtures derived from it cover ranges and directions. Pointer tests
// add their own event system and run a frame with Step before reading the value.
class SliderTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Canvas* canvas = MakeCanvas("Canvas");
    Image* background = MakeGraphic(&canvas->sceneObject(), "Slider", {100, 100, 400, 40});
    slider = background->sceneObject().AddComponent<Slider>();
    fill = SceneObject::Create("Fill", &background->sceneObject())->AddComponent<RectTransform>();
    // With no size or offset of its own, the fill's rectangle is exactly the span between its
    // anchors, so the tests see the value's share and nothing else.
    fill->sizeDelta = {0, 0};
    fill->anchoredPosition = {0, 0};
    slider->fillRect = fill;
    slider->onValueChanged.Add(Callback<float>::FromFunction([this](float v) { changes.push_back(v); }));
  }
  Slider* slider = nullptr;
  RectTransform* fill = nullptr;
  std::vector<float> changes;
};

struct ValueCase {
  const char* name;
  float min, max;
  bool whole;
  // The argument passed to SetValue, which may lie outside the range.
  float set;
  float expected;
};

class SliderValue : public SliderTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SliderValue, IsClampedToTheRange) {
  const ValueCase& c = GetParam();
  // The range and rounding are set first because SetValue works against them: 3.6 becomes 4 only
  // with whole numbers on, and 12.5 would be cut to 1 in a range of 0 to 1.
  slider->minValue = c.min;
  slider->maxValue = c.max;
  slider->wholeNumbers = c.whole;
  slider->SetValue(c.set);
  EXPECT_FLOAT_EQ(c.expected, slider->value());
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, SliderValue,
    ::testing::Values(ValueCase{"Inside", 0, 1, false, 0.25f, 0.25f}, ValueCase{"BelowMin", 0, 1, false, -3, 0},
                      ValueCase{"AboveMax", 0, 1, false, 7, 1}, ValueCase{"OtherRange", 10, 20, false, 12.5f, 12.5f},
                      ValueCase{"WholeRounds", 0, 10, true, 3.6f, 4}, ValueCase{"WholeClamps", 0, 10, true, 99, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SliderTest, NotifiesOnlyRealChanges) {
  slider->SetValue(0.5f);
  slider->SetValue(0.5f);
  slider->SetValue(2.0f);  // clamped to 1
  // The comparison is with the clamped value, so after 2.0 was stored as 1 this call changes
  // nothing.
  slider->SetValue(1.0f);
  // The value moves but the listener stays silent, so 0.1 is missing from the list below.
  slider->SetValueWithoutNotify(0.1f);
  EXPECT_EQ((std::vector<float>{0.5f, 1.0f}), changes);
  EXPECT_FLOAT_EQ(0.1f, slider->value());
}

TEST_F(SliderTest, TheFillCoversTheValuesShareOfTheBar) {
  slider->minValue = 0;
  slider->maxValue = 200;
  slider->SetValue(50);
  EXPECT_FLOAT_EQ(0.25f, slider->normalizedValue());
  // 50 of 200 is a quarter, and a quarter of 400 is 100, measured from the left edge.
  ExpectRect({100, 100, 100, 40}, fill->canvasRect());
  slider->direction = SliderDirection::RightToLeft;
  slider->SetValue(100);
  // Half of the bar is 200 wide, now held against the right edge at 500, so it starts at 300.
  ExpectRect({300, 100, 200, 40}, fill->canvasRect());
}

struct PointerCase {
  const char* name;
  SliderDirection direction;
  Vector2 press;
  float expected;
};

class SliderPointer : public SliderTest, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(SliderPointer, PressSetsTheValueUnderThePointer) {
  auto* events = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
  // A square makes the vertical directions as long as the horizontal ones. The pivot is the
  // bottom-left corner, so growing leaves that corner at (100, 100).
  RectTransform::Of(slider->sceneObject()).sizeDelta = {400, 400};
  slider->direction = GetParam().direction;
  events->PointerDown(GetParam().press);
  Step();
  EXPECT_NEAR(GetParam().expected, slider->value(), 1e-5f);
}

// Each press is a share of 400 from the corner: x 200 gives (200 - 100) / 400 = 0.25, y 400 gives
// (400 - 100) / 400 = 0.75. The reversed directions give one minus that share.
INSTANTIATE_TEST_SUITE_P(Directions, SliderPointer,
                         ::testing::Values(PointerCase{"LeftToRight", SliderDirection::LeftToRight, {200, 150}, 0.25f},
                                           PointerCase{"RightToLeft", SliderDirection::RightToLeft, {200, 150}, 0.75f},
                                           PointerCase{"BottomToTop", SliderDirection::BottomToTop, {150, 400}, 0.75f},
                                           PointerCase{"TopToBottom", SliderDirection::TopToBottom, {150, 400}, 0.25f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SliderTest, DraggingFollowsThePointerAndStopsAtTheEnds) {
  auto* events = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
  events->PointerDown({200, 110});
  events->PointerMove({400, 110});
  events->PointerMove({900, 110});
  events->PointerUp({900, 110});
  Step();
  // All four events fall in one frame, yet each position is reported in turn. 900 lies past the
  // right end at 500 and is clamped to 1, and the release adds no entry.
  EXPECT_EQ((std::vector<float>{0.25f, 0.75f, 1.0f}), changes);
  slider->interactable = false;
  // On an interactable slider this press would give 0.25 again.
  events->PointerDown({200, 110});
  Step();
  EXPECT_FLOAT_EQ(1.0f, slider->value());
}

}  // namespace
}  // namespace skiff::test
