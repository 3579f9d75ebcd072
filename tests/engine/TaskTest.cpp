// Tasks and awaitables stepped on the test clock (0.1 s a frame): when each wait resumes, time
// scale 0 against game and real time, results and exceptions between tasks, cancellation,
// completions set on and off the main thread, pool work, and Reset ending pending coroutines.
#include <thread>

#include "engine/MainThread.h"
#include "engine/Task.h"
#include "engine/TaskPool.h"
#include "engine/Time.h"
#include "tests/engine/KernelTest.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

using MakeWait = std::function<detail::WaitAwaiter()>;

// The body runs at once up to its first real suspension, so a wait that is already over sets
// resumedAt before the call returns. make is taken by value and so lives in the coroutine frame,
// while resumedAt is a reference and must outlive the task. A wait that throws leaves resumedAt
// untouched.
Task<> ResumeFrameOf(MakeWait make, int& resumedAt) {
  co_await make();
  resumedAt = Time::frameCount();
}

class TaskTest : public KernelTest {};

struct WaitCase {
  const char* name;
  MakeWait make;
  int resumesInFrame;  // started between frames 0 and 1
};

class WaitTest : public TaskTest, public ::testing::WithParamInterface<WaitCase> {};

// Checks that the task is still pending before every step, then that it resumed in exactly the
// given frame. The bound of 10 frames keeps a wait that never resumes from hanging the test:
// resumedAt is then still -1 and the comparison fails.
TEST_P(WaitTest, ResumesInTheExpectedFrame) {
  int resumedAt = -1;
  auto task = ResumeFrameOf(GetParam().make, resumedAt);
  for (int frame = 1; frame <= 10 && resumedAt < 0; ++frame) {
    EXPECT_FALSE(task.IsCompleted());
    Step();
  }
  EXPECT_EQ(resumedAt, GetParam().resumesInFrame);
  EXPECT_TRUE(task.IsCompleted());
}

// At 0.1 s a frame, 0.5 s of waiting ends in frame 5 and 0.3 s in frame 3. The last argument turns
// each case's name into the test's suffix, so names must be unique and made of characters gtest
// accepts.
INSTANTIATE_TEST_SUITE_P(
    Awaitables, WaitTest,
    ::testing::Values(WaitCase{"NextFrame", [] { return NextFrame(); }, 1},
                      WaitCase{"EndOfFrame", [] { return EndOfFrame(); }, 1},
                      WaitCase{"WaitFrames3", [] { return WaitFrames(3); }, 3},
                      WaitCase{"WaitSeconds", [] { return WaitSeconds(0.5); }, 5},
                      WaitCase{"WaitRealSeconds", [] { return WaitRealSeconds(0.3); }, 3},
                      WaitCase{"WaitUntilFrame4", [] { return WaitUntil([] { return Time::frameCount() >= 4; }); }, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskTest, WaitsThatNeedNoTimeDoNotSuspend) {
  for (MakeWait make :
       std::vector<MakeWait>{[] { return WaitFrames(0); }, [] { return WaitSeconds(0); },
                             [] { return WaitRealSeconds(-1); }, [] { return WaitUntil([] { return true; }); }}) {
    int resumedAt = -1;
    auto task = ResumeFrameOf(make, resumedAt);
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_EQ(resumedAt, 0);
  }
}

// With scale 0, ten frames add 1.0 s of unscaled time and no game time, so only the real-time wait
// ends, in frame 3. Back at scale 1 the game wait still needs its full 0.3 s, three more frames,
// and ends in frame 13.
TEST_F(TaskTest, TimeScaleZeroStopsGameTimeWaitsButNotRealTimeWaits) {
  Time::SetTimeScale(0);
  int game = -1, real = -1;
  auto gameTask = ResumeFrameOf([] { return WaitSeconds(0.3); }, game);
  auto realTask = ResumeFrameOf([] { return WaitRealSeconds(0.3); }, real);
  Step(10);
  EXPECT_EQ(real, 3);
  EXPECT_EQ(game, -1);
  EXPECT_DOUBLE_EQ(Time::time(), 0.0);
  EXPECT_NEAR(Time::unscaledTime(), 1.0, 1e-9);
  Time::SetTimeScale(1);
  Step(3);
  EXPECT_EQ(game, 13);
}

Task<int> Twice(int value) {
  co_await NextFrame();
  co_return value * 2;
}

// Throws only after a suspension, so the exception has to travel through the task's stored state
// and cannot escape from the call that started it.
Task<int> Failing() {
  co_await NextFrame();
  throw std::runtime_error("inner failed");
}

// The two inner tasks run one after the other: Failing is not started until Twice has delivered
// 42. That is why the test steps two frames before it expects the combined string.
Task<std::string> AwaitBoth() {
  int a = co_await Twice(21);
  try {
    co_await Failing();
  } catch (const std::exception& e) {
    co_return std::to_string(a) + " then " + e.what();
  }
  co_return "no exception";
}

TEST_F(TaskTest, AwaitedTasksPassResultsAndExceptions) {
  auto task = AwaitBoth();
  EXPECT_THROW(task.Result(), std::logic_error);  // still running
  Step(2);
  ASSERT_TRUE(task.IsCompleted());
  EXPECT_EQ(task.Result(), "42 then inner failed");
  EXPECT_EQ(log.Count(LogLevel::Exception, "inner failed"), 0);  // handled by the awaiter
}

TEST_F(TaskTest, ExceptionIsStoredAndRethrownByResult) {
  auto task = Failing();
  Step();
  EXPECT_TRUE(task.IsFaulted());
  EXPECT_THROW(task.Result(), std::runtime_error);
}

// In the first round the token is cancelled while the wait is pending, and in the second before it
// starts, where the task must be complete without any frame. The wait of 100 s would take 1000
// frames, so it cannot end by itself here.
TEST_F(TaskTest, CancellationEndsAWaitWithTaskCanceled) {
  for (bool cancelBeforeStart : {false, true}) {
    CancellationTokenSource source;
    if (cancelBeforeStart) source.Cancel();
    int resumedAt = -1;
    auto task = ResumeFrameOf([&] { return WaitSeconds(100, source.Token()); }, resumedAt);
    EXPECT_EQ(task.IsCompleted(), cancelBeforeStart);
    Step();
    source.Cancel();
    Step();
    EXPECT_TRUE(task.IsCanceled()) << "cancel before start: " << cancelBeforeStart;
    // The wait throws out of the co_await, so the assignment after it never runs.
    EXPECT_EQ(resumedAt, -1);
    EXPECT_THROW(task.Result(), TaskCanceled);
  }
}

// co_await binds tighter than +, so this adds 1 to the result: a completion set to 1 gives 2. The
// parameter is a copy, yet it sees results set through the caller's object, because copies share
// one state.
Task<int> AwaitCompletion(Completion<int> completion) { co_return co_await completion + 1; }

// Coroutines take what they use as parameters: a lambda's captures would die with the lambda.
Task<> RecordResumingThread(Completion<int> completion, std::thread::id& resumedOn) {
  co_await completion;
  resumedOn = std::this_thread::get_id();
}

Task<int> WorkOnPool(std::thread::id& workedOn, std::thread::id& resumedOn) {
  int v = co_await RunOnPool([&workedOn] {
    workedOn = std::this_thread::get_id();
    return 5;
  });
  resumedOn = std::this_thread::get_id();
  co_return v;
}

TEST_F(TaskTest, CompletionResumesOnTheMainThreadFromEitherThread) {
  Completion<int> here;
  auto a = AwaitCompletion(here);
  EXPECT_FALSE(a.IsCompleted());
  // Set on the main thread, the result resumes the coroutine inside this call, so the task is
  // complete without a step.
  EXPECT_TRUE(here.SetResult(1));
  EXPECT_FALSE(here.SetResult(5));  // the first result wins
  EXPECT_TRUE(a.IsCompleted());
  EXPECT_EQ(a.Result(), 2);

  Completion<int> there;
  std::thread::id resumedOn;
  auto b = RecordResumingThread(there, resumedOn);
  // The lambda is mutable because SetResult is called on its captured copy. Joining first
  // guarantees that the result is already set, so the pending task below shows the hand-over to
  // the main thread and not a slow worker.
  std::thread([there]() mutable { there.SetResult(7); }).join();
  EXPECT_FALSE(b.IsCompleted());  // waits for the main thread's next frame
  Step();
  EXPECT_TRUE(b.IsCompleted());
  EXPECT_EQ(resumedOn, std::this_thread::get_id());

  Completion<int> failed;
  auto c = AwaitCompletion(failed);
  failed.SetException(std::make_exception_ptr(std::runtime_error("request failed")));
  // A pending task would throw std::logic_error here, so the expected type also shows that the
  // exception arrived without a step.
  EXPECT_THROW(c.Result(), std::runtime_error);
}

TEST_F(TaskTest, RunOnPoolWorksOffTheMainThreadAndResumesOnIt) {
  std::thread::id workedOn, resumedOn;
  auto task = WorkOnPool(workedOn, resumedOn);
  // Once the pool is idle the work has finished, so the task can only be waiting for the main
  // thread to resume it in the next frame.
  TaskPool::WaitIdle();
  EXPECT_FALSE(task.IsCompleted());
  Step();
  ASSERT_TRUE(task.IsCompleted());
  EXPECT_EQ(task.Result(), 5);
  EXPECT_NE(workedOn, std::this_thread::get_id());
  EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

TEST_F(TaskTest, ResetEndsPendingCoroutinesAndRunsTheirDestructors) {
  struct Flag {
    bool* ended;
    ~Flag() { *ended = true; }
  };
  bool ended = false, resumed = false;
  // The pointers are parameters, copied into the coroutine frame, because the lambda object itself
  // is gone after this statement. Forget leaves the test no handle, so only the engine can end
  // this coroutine.
  [](bool* e, bool* r) -> Task<> {
    Flag flag{e};
    co_await WaitSeconds(100);
    *r = true;
  }(&ended, &resumed)
                              .Forget();
  Step();
  EXPECT_FALSE(ended);
  Engine::Instance().Reset();
  EXPECT_TRUE(ended);
  // Frames after the reset would run a continuation left behind, which would set resumed.
  Step(3);
  EXPECT_FALSE(resumed);
  EXPECT_EQ(log.Count(LogLevel::Exception, ""), 0);
}

}  // namespace
}  // namespace skiff::test
