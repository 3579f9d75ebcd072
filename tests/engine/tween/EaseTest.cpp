// Every ease at p = 0, 1/4, 1/2 and 1 against the equations of the contract, worked out apart
// from the library; and the same eases driven through a tween at fixed frames.
#include <gtest/gtest.h>

#include "engine/tween/Ease.h"
#include "tests/engine/tween/TweenFixture.h"

namespace skiff::test {
namespace {

using engine::Ease;

// Checks the easing functions against one table, first through EaseValue and then as the output of
// a running tween. The fixture's quarter-second frames put a one-second tween at p = 1/4, 1/2, 3/4
// and 1, which is why the table's columns serve both tests. The other tests cover the ease a tween
// has when none is set, and animation curves given in place of a named ease.
struct EaseRow {
  Ease ease;
  // Eased progress, not clamped to 0..1: the Back and Elastic rows go below 0 or above 1 on the
  // way.
  float at0, atQuarter, atHalf, at1;
};

const EaseRow kEases[] = {
    {Ease::Linear, 0, 0.25f, 0.5f, 1},
    {Ease::InSine, 0, 0.07612047f, 0.2928932f, 1},
    {Ease::OutSine, 0, 0.3826834f, 0.7071068f, 1},
    {Ease::InOutSine, 0, 0.1464466f, 0.5f, 1},
    {Ease::InQuad, 0, 0.0625f, 0.25f, 1},
    {Ease::OutQuad, 0, 0.4375f, 0.75f, 1},
    {Ease::InOutQuad, 0, 0.125f, 0.5f, 1},
    {Ease::InCubic, 0, 0.015625f, 0.125f, 1},
    {Ease::OutCubic, 0, 0.578125f, 0.875f, 1},
    {Ease::InOutCubic, 0, 0.0625f, 0.5f, 1},
    {Ease::InQuart, 0, 0.00390625f, 0.0625f, 1},
    {Ease::OutQuart, 0, 0.6835938f, 0.9375f, 1},
    {Ease::InOutQuart, 0, 0.03125f, 0.5f, 1},
    {Ease::InQuint, 0, 0.0009765625f, 0.03125f, 1},
    {Ease::OutQuint, 0, 0.7626953f, 0.96875f, 1},
    {Ease::InOutQuint, 0, 0.015625f, 0.5f, 1},
    {Ease::InExpo, 0, 0.005524272f, 0.03125f, 1},
    {Ease::OutExpo, 0, 0.8232233f, 0.96875f, 1},
    {Ease::InOutExpo, 0, 0.015625f, 0.5f, 1},
    {Ease::InCirc, 0, 0.03175416f, 0.1339746f, 1},
    {Ease::OutCirc, 0, 0.6614378f, 0.8660254f, 1},
    {Ease::InOutCirc, 0, 0.0669873f, 0.5f, 1},
    {Ease::InBack, 0, -0.06413656f, -0.0876975f, 1},
    {Ease::OutBack, 0, 0.8174097f, 1.087697f, 1},
    {Ease::InOutBack, 0, -0.09968184f, 0.5f, 1},
    {Ease::InElastic, 0, -0.005524272f, -0.015625f, 1},
    {Ease::OutElastic, 0, 0.9116117f, 1.015625f, 1},
    {Ease::InOutElastic, 0, 0.01196944f, 0.5f, 1},
    {Ease::InBounce, 0, 0.02734375f, 0.234375f, 1},
    {Ease::OutBounce, 0, 0.4726562f, 0.765625f, 1},
    {Ease::InOutBounce, 0, 0.1171875f, 0.5f, 1},
};

TEST(Ease, EveryEaseAtZeroQuarterHalfAndOne) {
  // Ties the table to the enum's count, so an ease added to the library without a row here is
  // noticed.
  ASSERT_EQ(std::size(kEases), static_cast<std::size_t>(engine::kEaseCount));
  for (const EaseRow& row : kEases) {
    SCOPED_TRACE(std::string(engine::EaseName(row.ease)));
    EXPECT_NEAR(engine::EaseValue(row.ease, 0), row.at0, 1e-6f);
    EXPECT_NEAR(engine::EaseValue(row.ease, 0.25f), row.atQuarter, 2e-6f);
    EXPECT_NEAR(engine::EaseValue(row.ease, 0.5f), row.atHalf, 2e-6f);
    EXPECT_NEAR(engine::EaseValue(row.ease, 1), row.at1, 1e-6f);
  }
}

// A number tween of one second on quarter-second frames reads the same table, frame by frame.
TEST_F(TweenTest, EveryEaseDrivesATweenAtFixedFrames) {
  for (const EaseRow& row : kEases) {
    SCOPED_TRACE(std::string(engine::EaseName(row.ease)));
    std::vector<float> seen;
    // The range of 10 scales the eased value, and the tolerances below are ten times those of the
    // direct test for the same reason. InBack at 1/4 has to give 10 - 0.6413656, below the start
    // value.
    engine::Tweens::Float(10, 20, 1, Callback<float>::FromFunction([&](float v) { seen.push_back(v); }))
        .SetEase(row.ease);
    Step(4);
    // The third update, at p = 3/4, has no column and is only counted. The fourth ends the tween,
    // so nothing still refers to this row's vector when the next row begins.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_NEAR(seen[0], 10 + 10 * row.atQuarter, 2e-5f);
    EXPECT_NEAR(seen[1], 10 + 10 * row.atHalf, 2e-5f);
    EXPECT_NEAR(seen[3], 10 + 10 * row.at1, 1e-5f);
  }
}

TEST_F(TweenTest, TheDefaultEaseIsOutQuad) {
  float value = -1;
  // No ease is set. OutQuad gives 1 - 0.75 * 0.75 = 0.4375 after one frame, where linear would
  // give 0.25; the initial -1 shows a callback that never ran.
  engine::Tweens::Float(0, 1, 1, Callback<float>::FromFunction([&](float v) { value = v; }));
  Step();
  EXPECT_NEAR(value, 0.4375f, 1e-6f);
}

TEST_F(TweenTest, ACurveEasesOverItsKeyedSpan) {
  struct Case {
    const char* name;
    engine::AnimationCurve curve;
    float afterOneFrame;
    float afterTwoFrames;
  } cases[] = {
      // Flat tangents 0 -> 1: h01(s) = -2s^3 + 3s^2 at s = 1/4 and 1/2.
      {"unit ease-in-out", engine::AnimationCurve({{0, 0, 0, 0}, {1, 1, 0, 0}}), 0.15625f, 0.5f},
      // The same shape keyed over 2..4 seconds is stretched over the tween's one second.
      {"keyed elsewhere", engine::AnimationCurve({{2, 0, 0, 0}, {4, 1, 0, 0}}), 0.15625f, 0.5f},
      {"no keys: linear", engine::AnimationCurve(), 0.25f, 0.5f},
      // 0 -> 2 over half a second, stretched over the whole second: curve(0.125), curve(0.25).
      {"a straight rise, stretched", engine::AnimationCurve::Linear(0, 0, 0.5f, 2), 0.5f, 1},
  };
  // Progress is mapped onto the span between first and last key: for keys at 2 and 4, p = 1/4
  // reads the curve at 2.5. The curve's height is used as it is, so the straight rise to 2 has
  // already reached 1 at half time.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> seen;
    // The named ease is set first to show that the curve replaces it, even a curve without keys:
    // InBounce would give 0.02734375 after one frame.
    engine::Tweens::Float(0, 1, 1, Callback<float>::FromFunction([&](float v) { seen.push_back(v); }))
        .SetEase(Ease::InBounce)
        .SetEaseCurve(c.curve);
    Step(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen[0], c.afterOneFrame, 1e-5f);
    EXPECT_NEAR(seen[1], c.afterTwoFrames, 1e-5f);
    // Half of the tween's second is still to run, and its callback refers to this iteration's
    // vector, so it has to go before the next Step.
    engine::Tweens::KillAll();
  }
}

}  // namespace
}  // namespace skiff::test
