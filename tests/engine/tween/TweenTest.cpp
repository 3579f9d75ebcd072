// Tweens at fixed frames of the test clock: when the start value is taken, loops and the time
// they carry over, scaled and unscaled time, kill with and without completing, the order of
// completions, destroyed targets, bad durations, rotations the shortest way, the frame phase and
// the pool's reuse of records.
#include <gtest/gtest.h>

#include <limits>

#include "engine/Component.h"
#include "engine/ui/Graphic.h"
#include "tests/engine/tween/TweenFixture.h"

namespace skiff::test {
namespace {

// Runs tweens frame by frame and compares what they write with values worked out by hand.
// Callbacks made by Into collect the updates of a number tween, Note collects completions in
// order, and Step moves the clock by a quarter second unless SetFrame has changed it. Both kinds
// of callback hold references to local vectors, so a tween must not be stepped after its vector is
// gone; loops over cases let their tweens end or kill them first. Where plain fractions of the
// time are expected, the ease is set to linear, because the default is OutQuad.
Callback<float> Into(std::vector<float>& seen) {
  return Callback<float>::FromFunction([&seen](float v) { seen.push_back(v); });
}

// The size check guards the indexing and also pins the number of updates. ASSERT returns only from
// this helper, so the calling test goes on after a mismatch.
void ExpectValues(const std::vector<float>& seen, const std::vector<float>& expected) {
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], expected[i], 1e-5f) << "update " << i;
}

TEST_F(TweenTest, TheStartIsTakenAtTheFirstUpdateAfterTheDelay) {
  Tweens::Move(&transform(), {4, 0, 0}, 1).SetEase(Ease::Linear).SetDelay(0.5f);
  Step();
  EXPECT_EQ(transform().position().x, 0);  // nothing written while waiting
  transform().SetPosition({2, 0, 0});      // moved by someone else meanwhile
  Step();                                  // the delay ends: start = 2, progress 0
  EXPECT_FLOAT_EQ(transform().position().x, 2);
  Step();
  // A quarter of the way from 2 to 4. A start taken when the tween was made would be 0 and give 1
  // here.
  EXPECT_FLOAT_EQ(transform().position().x, 2.5f);
  Step(3);
  EXPECT_FLOAT_EQ(transform().position().x, 4);
  EXPECT_EQ(Tweens::TotalPlaying(), 0);
}

TEST_F(TweenTest, TimeLeftWhenTheDelayEndsRunsIntoTheFirstLoop) {
  std::vector<float> seen;
  Tweens::Float(0, 1, 1, Into(seen)).SetEase(Ease::Linear).SetDelay(0.4f);
  Step(3);
  // The frames end at 0.25, 0.5 and 0.75. The first lies inside the delay and writes nothing; the
  // second is 0.1 past it, the third 0.35.
  ExpectValues(seen, {0.1f, 0.35f});
}

TEST_F(TweenTest, LoopsCarryTheirLeftoverTime) {
  // Frames of 0.4 do not divide the one-second loop, so a loop usually ends inside a frame and the
  // remainder has to show in the next value.
  SetFrame(0.4);
  struct Case {
    const char* name;
    int loops;
    LoopType type;
    // Expected value after each frame. On the yoyo, 1.2 seconds is 0.2 into the loop that runs
    // back, hence 0.8.
    std::vector<float> values;
    int completions;
  } cases[] = {
      // 0.4 0.8 | 1.2 1.6 | 2.0 2.4 2.8 | 3.2: ended after three loops, on the end value.
      {"restart", 3, LoopType::Restart, {0.4f, 0.8f, 0.2f, 0.6f, 0, 0.4f, 0.8f, 1}, 1},
      // The second loop runs back; two loops end on the start.
      {"yoyo", 2, LoopType::Yoyo, {0.4f, 0.8f, 0.8f, 0.4f, 0}, 1},
      {"yoyo, odd count ends on the end", 3, LoopType::Yoyo, {0.4f, 0.8f, 0.8f, 0.4f, 0, 0.4f, 0.8f, 1}, 1},
      {"infinite restart", -1, LoopType::Restart, {0.4f, 0.8f, 0.2f, 0.6f, 0, 0.4f, 0.8f, 0.2f, 0.6f}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> seen;
    int completions = 0;
    engine::Tween t = Tweens::Float(0, 1, 1, Into(seen))
                          .SetEase(Ease::Linear)
                          .SetLoops(c.loops, c.type)
                          .OnComplete(Callback<>::FromFunction([&] { ++completions; }));
    // Two frames more than there are values, so a finite tween that kept writing after its end
    // would be caught by the size check.
    Step(static_cast<int>(c.values.size()) + 2);
    ASSERT_GE(seen.size(), c.values.size());
    if (c.loops > 0) {
      EXPECT_EQ(seen.size(), c.values.size());  // nothing after the end
    }
    // The endless tween has written two values more than listed; they are cut off before
    // comparing.
    seen.resize(c.values.size());
    ExpectValues(seen, c.values);
    EXPECT_EQ(completions, c.completions);
    EXPECT_EQ(t.IsActive(), c.loops < 0);
    // The endless tween still holds references to this case's locals, so it must not reach the
    // next case's frames.
    Tweens::KillAll();
  }
}

// Hours of an endless yoyo read what the closed form gives for the true time: the library
// keeps its clock short without changing a value or the direction.
TEST_F(TweenTest, AnEndlessYoyoFollowsTheClosedFormOverManyLoops) {
  SetFrame(0.3);
  float value = -1;
  Tweens::Float(0, 1, 1, Callback<float>::FromFunction([&](float v) { value = v; }))
      .SetEase(Ease::Linear)
      .SetLoops(-1, LoopType::Yoyo);
  // 400 frames of 0.3 make 120 seconds, or 120 loops. Frame 4, for example, is at 1.2: loop 1, p =
  // 0.2, turned round to 0.8.
  for (int frame = 1; frame <= 400; ++frame) {
    Step();
    const double t = 0.3 * frame;
    const double loop = std::floor(t);
    double p = t - loop;
    // Odd loops run back. The curve has no jump where the direction turns, so rounding a whole
    // second into either neighbouring loop gives nearly the same value and stays within the
    // tolerance.
    if (static_cast<long long>(loop) % 2 != 0) p = 1 - p;
    ASSERT_NEAR(value, p, 1e-4) << "frame " << frame;
  }
}

TEST_F(TweenTest, UnscaledTweensMoveWhileTheTimeScaleIsZero) {
  std::vector<float> scaled, unscaled;
  Tweens::Float(0, 1, 1, Into(scaled)).SetEase(Ease::Linear);
  Tweens::Float(0, 1, 1, Into(unscaled)).SetEase(Ease::Linear).SetUpdate(true);
  engine::Time::SetTimeScale(0);
  Step(2);
  // A frame of zero length still calls the setter, so the scaled tween writes its start value
  // twice.
  ExpectValues(scaled, {0, 0});
  ExpectValues(unscaled, {0.25f, 0.5f});
  // A frame now counts 0.5 for the scaled tween and still 0.25 for the other. TearDown sets the
  // scale back to 1 for the next test.
  engine::Time::SetTimeScale(2);
  Step();
  ExpectValues(scaled, {0, 0, 0.5f});
  ExpectValues(unscaled, {0.25f, 0.5f, 0.75f});
}

TEST_F(TweenTest, KillWithAndWithoutCompleting) {
  std::vector<std::string> log;
  auto* other = engine::SceneObject::Create("Other");
  engine::Tween left = Tweens::Move(&transform(), {4, 0, 0}, 1).SetEase(Ease::Linear).OnComplete(Note(log, "left"));
  Tweens::Scale(&transform(), {3, 3, 3}, 1).SetEase(Ease::Linear).OnComplete(Note(log, "scale"));
  Tweens::Move(&other->transform(), {0, 8, 0}, 1).SetLoops(-1).OnComplete(Note(log, "other"));
  Step();
  // Killed at a quarter of the way to 4. Kill without an argument writes no end value and runs no
  // completion.
  left.Kill();
  EXPECT_FLOAT_EQ(transform().position().x, 1);  // stays where it was
  EXPECT_FALSE(left.IsActive());
  EXPECT_TRUE(log.empty());
  // The object finds the tweens of its transform; completing writes the end first.
  EXPECT_TRUE(Tweens::IsTweening(object));
  // Only the scale tween is counted: the move on the same object is already gone, and the endless
  // one belongs to another object.
  EXPECT_EQ(Tweens::Kill(object, true), 1);
  EXPECT_EQ(transform().localScale(), (Vector3{3, 3, 3}));
  EXPECT_EQ(log, (std::vector<std::string>{"scale"}));
  // An endless tween completed lands on its end value.
  EXPECT_EQ(Tweens::Kill(&other->transform(), true), 1);
  EXPECT_EQ(other->transform().position(), (Vector3{0, 8, 0}));
  EXPECT_EQ(log, (std::vector<std::string>{"scale", "other"}));
  EXPECT_EQ(Tweens::Kill(object), 0);
  // Enough frames for any of the one-second tweens to finish, had one survived its kill.
  Step(4);
  EXPECT_FLOAT_EQ(transform().position().x, 1);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(TweenTest, KillingBeforeTheStartCompletesFromTheCurrentValue) {
  transform().SetLocalPosition({1, 1, 1});
  // No frame is stepped in this test: Complete passes over the three-second delay and writes the
  // end value at once.
  Tweens::LocalMove(&transform(), {5, 5, 5}, 1).SetDelay(3).Complete();
  EXPECT_EQ(transform().localPosition(), (Vector3{5, 5, 5}));
}

TEST_F(TweenTest, CompletionsRunInTheOrderTheTweensWereMade) {
  std::vector<std::string> log;
  // a, b and c end in the same frame, at 0.5, 0.3 and 0.4 seconds. Sorted by end time they would
  // run b, c, a; the expected order is that of creation.
  Tweens::Delay(0.5f).OnComplete(Note(log, "a"));
  Tweens::Float(0, 1, 0.3f, nullptr).OnComplete(Note(log, "b"));
  Tweens::Move(&transform(), {1, 0, 0}, 0.4f).OnComplete(Note(log, "c"));
  Tweens::Delay(0.25f).OnComplete(Callback<>::FromFunction([&] {
    log.push_back("d");
    // Made during the pass: first advances next frame.
    Tweens::Delay(0.25f).OnComplete(Note(log, "e"));
  }));
  Step();
  EXPECT_EQ(log, (std::vector<std::string>{"d"}));
  Step();
  // e was made during the first frame's pass, so its quarter second is used up by the second
  // frame, and as the newest tween it comes last.
  EXPECT_EQ(log, (std::vector<std::string>{"d", "a", "b", "c", "e"}));
  EXPECT_FLOAT_EQ(transform().position().x, 1);  // written before its completion ran
}

TEST_F(TweenTest, ATweenWhoseTargetIsDestroyedEndsQuietly) {
  std::vector<std::string> log;
  auto* image = object->AddComponent<engine::Image>();
  auto* holder = engine::SceneObject::Create("Holder");
  std::vector<float> seen;
  Tweens::Move(&transform(), {4, 0, 0}, 1).OnComplete(Note(log, "move"));
  Tweens::Color(image, engine::Color::red(), 1).OnComplete(Note(log, "colour"));
  // A number tween has no object of its own; SetTarget ties its life to the holder. The tween
  // named free has no such tie and has to complete.
  Tweens::Float(0, 1, 1, Into(seen)).SetTarget(holder).OnComplete(Note(log, "float"));
  engine::Tween free = Tweens::Float(0, 1, 0.5f, nullptr).OnComplete(Note(log, "free"));
  Step();
  // The fixture's object must not be used from here on; TearDown does not touch it.
  engine::DestroyImmediate(object);
  engine::DestroyImmediate(holder);
  Step(4);
  // The single value comes from the frame before the holder was destroyed.
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"free"}));
  EXPECT_EQ(Tweens::TotalPlaying(), 0);
  EXPECT_FALSE(free.IsActive());
}

TEST_F(TweenTest, ZeroNegativeAndNaNDurationsFinishAtTheFirstUpdate) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float duration : {0.0f, -1.0f, nan}) {
    SCOPED_TRACE(duration);
    std::vector<std::string> log;
    transform().SetPosition({0, 0, 0});
    // Endless yoyo loops are asked for on purpose: with such a duration the tween still ends after
    // one update, on the end value and with one completion.
    Tweens::Move(&transform(), {2, 3, 4}, duration).SetLoops(-1, LoopType::Yoyo).OnComplete(Note(log, "done"));
    std::vector<float> seen;
    // A NaN delay holds nothing back: the end value 5 is written in the first frame.
    Tweens::Float(1, 5, duration, Into(seen)).SetDelay(nan);
    Step();
    EXPECT_EQ(transform().position(), (Vector3{2, 3, 4}));
    EXPECT_EQ(log, (std::vector<std::string>{"done"}));
    ExpectValues(seen, {5});
    EXPECT_EQ(Tweens::TotalPlaying(), 0);
  }
}

TEST_F(TweenTest, AnInfiniteDurationStaysAtTheStart) {
  transform().SetPosition({1, 2, 3});
  engine::Tween t = Tweens::Move(&transform(), {9, 9, 9}, std::numeric_limits<float>::infinity());
  // Elapsed time over an infinite duration is 0, so two seconds of frames leave the position as it
  // was and the tween running.
  Step(8);
  EXPECT_EQ(transform().position(), (Vector3{1, 2, 3}));
  EXPECT_TRUE(t.IsActive());
}

TEST_F(TweenTest, RotationsTurnTheShortestWay) {
  struct Case {
    const char* name;
    Vector3 from;
    Vector3 to;
    // Half of the shorter turn: 0 to 270 is -90, so -45; 350 to 10 is +20, so 360, which is 0.
    // Interpolating the plain numbers would give 135 and 180.
    float halfwayZ;  // about z, degrees
  } cases[] = {
      {"0 to 270 turns back by 90", {0, 0, 0}, {0, 0, 270}, -45},
      {"350 to 10 crosses 0", {0, 0, 350}, {0, 0, 10}, 0},
      {"a plain quarter turn", {0, 0, 0}, {0, 0, 90}, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    transform().SetLocalEulerAngles(c.from);
    Tweens::LocalRotate(&transform(), c.to, 1).SetEase(Ease::Linear);
    auto* world = engine::SceneObject::Create("World");
    world->transform().SetEulerAngles(c.from);
    Tweens::Rotate(&world->transform(), c.to, 1).SetEase(Ease::Linear);
    Step(2);
    // Rotations are compared by the angle between them, since -45 and 315 degrees are the same
    // rotation with different Euler numbers.
    const auto expected = engine::Quaternion::Euler(0, 0, c.halfwayZ);
    EXPECT_LT(engine::Quaternion::Angle(transform().localRotation(), expected), 0.01f);
    EXPECT_LT(engine::Quaternion::Angle(world->transform().rotation(), expected), 0.01f);
    // Completes both tweens, so neither is left to turn the transform in the next case.
    Step(2);
    EXPECT_LT(engine::Quaternion::Angle(transform().localRotation(), engine::Quaternion::Euler(c.to)), 0.01f);
    engine::DestroyImmediate(world);
  }
}

TEST_F(TweenTest, StartValuesGivenAndColours) {
  auto* image = object->AddComponent<engine::Image>();
  Tweens::Color(image, {0, 0, 1, 0}, 1).SetFromColor({1, 0, 0, 1}).SetEase(Ease::Linear);
  Tweens::Scale(&transform(), {2, 2, 2}, 1).SetFrom({0, 0, 0}).SetEase(Ease::Linear);
  std::vector<engine::Color> colours;
  Tweens::ColorTo({0, 0, 0, 0}, {1, 1, 1, 1}, 0.5f,
                  Callback<engine::Color>::FromFunction([&](engine::Color c) { colours.push_back(c); }))
      .SetEase(Ease::Linear);
  Step();
  // A quarter of the way from opaque red to transparent blue: red 1 - 0.25, blue 0.25, alpha 1 -
  // 0.25. The image's own colour plays no part, because SetFromColor gave the start.
  EXPECT_EQ(image->color, (engine::Color{0.75f, 0, 0.25f, 0.75f}));
  EXPECT_EQ(transform().localScale(), (Vector3{0.5f, 0.5f, 0.5f}));
  ASSERT_EQ(colours.size(), 1u);
  // This tween lasts half a second, so the same frame is half of its way.
  EXPECT_EQ(colours[0], (engine::Color{0.5f, 0.5f, 0.5f, 0.5f}));
}

TEST_F(TweenTest, PausedTweensKeepTheirTime) {
  std::vector<float> seen;
  engine::Tween t = Tweens::Float(0, 1, 1, Into(seen)).SetEase(Ease::Linear);
  Step();
  t.Pause();
  EXPECT_FALSE(t.IsPlaying());
  Step(3);
  t.Play();
  Step();
  // The three paused frames add neither time nor updates. Had they counted, their 0.75 seconds
  // would have ended the tween.
  ExpectValues(seen, {0.25f, 0.5f});
}

// Tweens advance after every Update and before LateUpdate: a component that writes in Update is
// overwritten, one that reads in LateUpdate sees this frame's value.
class PhaseProbe : public engine::Component {
 public:
  // -100 lies outside the tween's path from 0 to 4, so a frame in which the tween did not write
  // after Update would stand out.
  void Update() override { transform().SetPosition({-100, 0, 0}); }
  void LateUpdate() override { seen.push_back(transform().position().x); }
  std::vector<float> seen;
};

TEST_F(TweenTest, TweensAdvanceBetweenUpdateAndLateUpdate) {
  auto* probe = object->AddComponent<PhaseProbe>();
  // The start has to be given: read from the transform at the first update, it would be the -100
  // that Update has just written.
  Tweens::Move(&transform(), {4, 0, 0}, 1).SetEase(Ease::Linear).SetFrom({0, 0, 0});
  Step(2);
  ExpectValues(probe->seen, {1, 2});
}

TEST_F(TweenTest, RecordsAreReusedAndOldHandlesReachNothing) {
  std::vector<engine::Tween> first;
  for (int i = 0; i < 50; ++i) first.push_back(Tweens::Float(0, 1, 0.25f, nullptr));
  // Measured while all 50 tweens hold a record, then compared with the size after a second batch
  // of 50.
  const int size = Tweens::PoolSize();
  Step();
  for (const auto& t : first) EXPECT_FALSE(t.IsActive());
  std::vector<float> seen;
  for (int i = 0; i < 50; ++i) Tweens::Float(0, 1, 1, i == 0 ? Into(seen) : nullptr).SetEase(Ease::Linear);
  EXPECT_EQ(Tweens::PoolSize(), size);
  // A handle of a finished tween changes nothing of the tween now in its record.
  for (const auto& t : first) t.SetEase(Ease::InBack).SetLoops(5).Kill(true);
  EXPECT_EQ(Tweens::TotalPlaying(), 50);
  Step();
  // Linear at a quarter. Had an old handle reached the new tween, InBack would have made this
  // negative, or Kill(true) would have written the end value 1.
  ExpectValues(seen, {0.25f});
}

TEST_F(TweenTest, ASetterThatThrowsEndsItsTweenAndThePassGoesOn) {
  LogCapture logs;
  std::vector<float> seen;
  engine::Tween bad =
      Tweens::Float(0, 1, 1, Callback<float>::FromFunction([](float) { throw std::runtime_error("setter broke"); }));
  // Made after the throwing tween, so its two values show that the pass continues past the
  // exception.
  Tweens::Float(0, 1, 1, Into(seen)).SetEase(Ease::Linear);
  Step(2);
  EXPECT_FALSE(bad.IsActive());
  ExpectValues(seen, {0.25f, 0.5f});
  // One error over two frames: the tween is ended at its first throw and its setter is not called
  // again.
  EXPECT_EQ(logs.Count(engine::LogLevel::Error, "setter broke"), 1);
}

}  // namespace
}  // namespace skiff::test
