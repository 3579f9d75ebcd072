// Sequences on quarter-second frames: placing by append, join, insert and intervals; callbacks
// as the time passes them; loops that rewind or play backwards; kill; and what is refused.
#include <gtest/gtest.h>

#include "tests/engine/tween/TweenFixture.h"

namespace skiff::test {
namespace {

TEST_F(TweenTest, AppendJoinInsertAndCallbacksOnOneTimeLine) {
  std::vector<std::string> log;
  std::vector<float> joined;
  engine::Sequence s = Tweens::MakeSequence();
  s.Append(Tweens::LocalMove(&transform(), {1, 0, 0}, 0.5f).SetEase(Ease::Linear).OnComplete(Note(log, "right")))
      .Join(Tweens::Float(0, 10, 0.5f, Callback<float>::FromFunction([&](float v) { joined.push_back(v); }))
                .SetEase(Ease::Linear))
      .AppendInterval(0.25f)
      .AppendCallback(Note(log, "pause over"))
      .Append(Tweens::LocalMove(&transform(), {1, 2, 0}, 0.5f).SetEase(Ease::Linear))
      .InsertCallback(0.25f, Note(log, "quarter"));
  s.OnComplete(Note(log, "sequence"));
  EXPECT_FLOAT_EQ(s.Duration(), 1.25f);
  EXPECT_EQ(Tweens::TotalPlaying(), 1);  // the children are the sequence's

  Step();  // 0.25
  EXPECT_EQ(transform().localPosition(), (Vector3{0.5f, 0, 0}));
  EXPECT_EQ(log, (std::vector<std::string>{"quarter"}));
  Step();  // 0.5: the first move ends
  EXPECT_EQ(transform().localPosition(), (Vector3{1, 0, 0}));
  EXPECT_EQ(log, (std::vector<std::string>{"quarter", "right"}));
  Step();  // 0.75: the interval ends, the second move starts from where the first left it
  EXPECT_EQ(log, (std::vector<std::string>{"quarter", "right", "pause over"}));
  EXPECT_EQ(transform().localPosition(), (Vector3{1, 0, 0}));
  Step();  // 1.0
  EXPECT_EQ(transform().localPosition(), (Vector3{1, 1, 0}));
  Step();  // 1.25: the end
  EXPECT_EQ(transform().localPosition(), (Vector3{1, 2, 0}));
  EXPECT_EQ(log, (std::vector<std::string>{"quarter", "right", "pause over", "sequence"}));
  EXPECT_FALSE(s.IsActive());
  ASSERT_GE(joined.size(), 2u);
  EXPECT_FLOAT_EQ(joined[0], 5);
  EXPECT_FLOAT_EQ(joined.back(), 10);
}

// Grow and shrink on one transform: the second step starts from the first one's end, and a
// restarted loop rewinds to the first one's start.
TEST_F(TweenTest, ASequenceLoopsByRewindingOrPlayingBackwards) {
  struct Case {
    const char* name;
    LoopType type;
    std::vector<float> scales;  // x of the scale after each frame
  } cases[] = {
      {"restart", LoopType::Restart, {1.5f, 2, 1.5f, 1, 1.5f, 2, 1.5f, 1}},
      {"yoyo", LoopType::Yoyo, {1.5f, 2, 1.5f, 1, 1.5f, 2, 1.5f, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    transform().SetLocalScale({1, 1, 1});
    engine::Sequence s = Tweens::MakeSequence();
    s.Append(Tweens::Scale(&transform(), {2, 2, 2}, 0.5f).SetEase(Ease::Linear))
        .Append(Tweens::Scale(&transform(), {1, 1, 1}, 0.5f).SetEase(Ease::Linear))
        .AppendCallback(Note(log, "end of loop"));
    s.SetLoops(2, c.type).OnComplete(Note(log, "done"));
    std::vector<float> scales;
    for (std::size_t i = 0; i < c.scales.size(); ++i) {
      Step();
      scales.push_back(transform().localScale().x);
    }
    ASSERT_EQ(scales.size(), c.scales.size());
    for (std::size_t i = 0; i < scales.size(); ++i) EXPECT_NEAR(scales[i], c.scales[i], 1e-5f) << "frame " << i;
    // Callbacks fire going forward only: a yoyo's way back passes none.
    const std::vector<std::string> expected = c.type == LoopType::Restart
                                                  ? std::vector<std::string>{"end of loop", "end of loop", "done"}
                                                  : std::vector<std::string>{"end of loop", "done"};
    EXPECT_EQ(log, expected);
    Tweens::KillAll();
  }
}

TEST_F(TweenTest, KillingASequenceTakesItsChildrenAlong) {
  std::vector<std::string> log;
  engine::Tween child = Tweens::Move(&transform(), {4, 0, 0}, 1).SetEase(Ease::Linear).OnComplete(Note(log, "child"));
  engine::Sequence s = Tweens::MakeSequence();
  s.Append(child).SetTarget(object).OnComplete(Note(log, "sequence"));
  Step();
  EXPECT_FLOAT_EQ(transform().position().x, 1);
  // A child is not found by its target alone; the sequence is, by its own.
  EXPECT_EQ(Tweens::Kill(&transform()), 0);
  EXPECT_EQ(Tweens::Kill(object, true), 1);
  EXPECT_FLOAT_EQ(transform().position().x, 4);
  EXPECT_EQ(log, (std::vector<std::string>{"child", "sequence"}));
  EXPECT_FALSE(child.IsActive());
  EXPECT_FALSE(s.IsActive());
}

TEST_F(TweenTest, ASequenceRefusesTweensItCannotOwn) {
  LogCapture logs;
  engine::Tween running = Tweens::Float(0, 1, 1, nullptr);
  Step();
  engine::Sequence s = Tweens::MakeSequence();
  s.Append(running);
  EXPECT_EQ(s.Duration(), 0);
  engine::Tween fresh = Tweens::Delay(1);
  s.Append(fresh);
  engine::Sequence other = Tweens::MakeSequence();
  other.Append(fresh);
  EXPECT_EQ(other.Duration(), 0);
  EXPECT_EQ(s.Duration(), 1);
  EXPECT_EQ(logs.Count(engine::LogLevel::Error, "cannot be added"), 2);
  Step();
  s.Append(Tweens::Delay(1));
  EXPECT_EQ(s.Duration(), 1);
  EXPECT_EQ(logs.Count(engine::LogLevel::Error, "takes no more tweens"), 1);
}

TEST_F(TweenTest, AChildWhoseTargetDiesStopsAndTheSequenceGoesOn) {
  std::vector<std::string> log;
  auto* doomed = engine::SceneObject::Create("Doomed");
  engine::Sequence s = Tweens::MakeSequence();
  s.Append(Tweens::Move(&doomed->transform(), {4, 0, 0}, 0.5f))
      .Join(Tweens::Move(&transform(), {0, 4, 0}, 0.5f).SetEase(Ease::Linear))
      .OnComplete(Note(log, "done"));
  Step();
  engine::DestroyImmediate(doomed);
  Step();
  EXPECT_FLOAT_EQ(transform().position().y, 4);
  EXPECT_EQ(log, (std::vector<std::string>{"done"}));
}

}  // namespace
}  // namespace skiff::test
