// The timer service against the test clock: every kind of task, its cancellation, game time
// against real time, the main thread as the only place callbacks run.
#include "util/TimeTask.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/MainThread.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
namespace {

using engine::Time;

// Each test starts timers through the static TimeTask calls, moves the engine on with Step and
// then compares what the callbacks recorded. One step is 0.25 s, so Step(4) is one second of game
// time at scale 1 and due times can be compared with ==. The callbacks write into locals of the
// test by reference, so a task must not run after its test body has ended. TimeTask's keys and
// pending calls are shared by the whole process, which is why all tasks are cancelled both before
// and after each test.
class TimeTaskTest : public test::EngineTest {
 protected:
  // 0.25 s a frame: a binary fraction, so times add up exactly.
  static constexpr double kDelta = 0.25;
  TimeTaskTest() : EngineTest(kDelta) {}

  void SetUp() override {
    // The base fixture goes up first and comes down last, so both calls of StopAllTask run while
    // it is in place.
    EngineTest::SetUp();
    TimeTask::StopAllTask();
  }
  void TearDown() override {
    // The locals of the test body are already gone here, while tasks left running may still refer
    // to them. Cancel before anything else can advance a frame.
    TimeTask::StopAllTask();
    EngineTest::TearDown();
  }

  // An action that notes the game time at which it ran.
  Action Note(std::vector<double>& at) {
    // The time is read when the action runs, not when Note is called. The vector is held by
    // reference and must outlive the task.
    return Action::FromFunction([&at] { at.push_back(Time::time()); });
  }
};

TEST_F(TimeTaskTest, CountDownTicksThenEndsAndFreesItsKey) {
  std::vector<std::pair<int, double>> ticks;
  std::vector<double> ended;
  auto tick = Callback<int>::FromFunction([&](int n) { ticks.push_back({n, Time::time()}); });
  // The first tick comes after the last argument, the delay of 1.0 s, and the later ones 0.5 s
  // apart. The number is lowered before it is passed on, so a count of 3 gives 2 at 1.0, 1 at 1.5
  // and 0 at 2.0, and the end action runs in the same frame as the 0.
  TimeTask::StartCountDown("cd", 3, tick, Note(ended), 0.5f, false, 1.0f);
  TimeTask::StartCountDown("cd", 9, tick, nullptr, 0.25f, false, 0.0f);  // key taken: ignored
  EXPECT_TRUE(TimeTask::IsKeyRunning("cd"));
  // Twelve frames reach t = 3.0, a full second past the end, so a surplus tick would be recorded
  // too.
  Step(12);
  EXPECT_EQ(ticks, (std::vector<std::pair<int, double>>{{2, 1.0}, {1, 1.5}, {0, 2.0}}));
  EXPECT_EQ(ended, (std::vector<double>{2.0}));
  EXPECT_FALSE(TimeTask::IsKeyRunning("cd"));

  ticks.clear();
  // With a count of 0 the first tick passes -1, because the number is lowered before the check for
  // the end. The four frames also cover t + 1.0, where a second tick would fall.
  TimeTask::StartCountDown("cd", 0, tick, nullptr, 0.5f, false, 0.5f);  // free again; 0 ticks once
  Step(4);
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0].first, -1);
  EXPECT_FALSE(TimeTask::IsKeyRunning("cd"));
}

TEST_F(TimeTaskTest, StoppedCountDownNeitherTicksNorEnds) {
  std::vector<int> ticks;
  std::vector<double> ended;
  // The end action must stay silent as well: cancelling is not the same as finishing early.
  TimeTask::StartCountDown("cd", 5, Callback<int>::FromFunction([&](int n) { ticks.push_back(n); }), Note(ended), 1.0f,
                           false, 0.5f);
  Step(2);  // t = 0.5: first tick
  EXPECT_EQ(ticks, (std::vector<int>{4}));
  TimeTask::StopTask("cd");
  EXPECT_FALSE(TimeTask::IsKeyRunning("cd"));
  // The four ticks left would have come between 1.5 and 4.5 s; forty frames are 10 s.
  Step(40);
  EXPECT_EQ(ticks, (std::vector<int>{4}));
  EXPECT_TRUE(ended.empty());
}

TEST_F(TimeTaskTest, RepeatingCallsAfterTheDelayThenEveryInterval) {
  std::vector<double> at;
  TimeTask::InvokeRepeating("rep", Note(at), 1.0f, false, 0.5f);
  // Both starts write to the same vector, so a second task under the taken key would show up as
  // extra times.
  TimeTask::InvokeRepeating("rep", Note(at), 0.25f, false, 0.0f);  // ignored
  Step(11);                                                        // to t = 2.75
  EXPECT_EQ(at, (std::vector<double>{0.5, 1.5, 2.5}));
  TimeTask::StopTask("rep");
  // This runs to t = 4.75, past the calls that would have come at 3.5 and 4.5.
  Step(8);
  EXPECT_EQ(at.size(), 3u);
}

TEST_F(TimeTaskTest, ZeroRepeatIntervalIsOneCallAFrame) {
  int calls = 0;
  // An interval of 0 must neither loop within one frame nor stop after the first call: five frames
  // give five calls.
  TimeTask::InvokeRepeating("each frame", Action::FromFunction([&] { ++calls; }), 0.0f, false, 0.0f);
  EXPECT_EQ(calls, 0) << "nothing runs inside the start call";
  Step(5);
  EXPECT_EQ(calls, 5);
}

TEST_F(TimeTaskTest, GameTimeStandsStillAtTimeScaleZeroRealTimeDoesNot) {
  struct Kind {
    const char* name;
    // Starts one timer that is due after 1 s on the chosen clock. The counter is passed by
    // reference and belongs to the loop body below.
    std::function<void(bool realTime, int& calls)> start;
  };
  const Kind kinds[] = {
      {"DelayInvoke",
       [](bool real, int& calls) { TimeTask::DelayInvoke(1.0f, Action::FromFunction([&calls] { ++calls; }), real); }},
      {"InvokeRepeating",
       [](bool real, int& calls) {
         TimeTask::InvokeRepeating("r", Action::FromFunction([&calls] { ++calls; }), 1.0f, real, 1.0f);
       }},
      {"StartCountDown",
       [](bool real, int& calls) {
         TimeTask::StartCountDown("c", 2, Callback<int>::FromFunction([&calls](int) { ++calls; }), nullptr, 1.0f, real,
                                  1.0f);
       }},
  };
  for (const auto& kind : kinds) {
    for (bool real : {false, true}) {
      // Frees the keys "r" and "c", which would otherwise make the next start under the same key
      // be ignored.
      TimeTask::StopAllTask();
      Time::SetTimeScale(0);
      int calls = 0;
      kind.start(real, calls);
      Step(9);  // 2.25 s of real time, no game time
      // Just whether it was called matters, since the kinds differ in how often they fire within
      // 2.25 s.
      EXPECT_EQ(calls > 0, real) << kind.name << (real ? " (real time)" : " (game time)");
      Time::SetTimeScale(1);
      // The game-time tasks are still waiting here. They must go before calls leaves scope, as
      // they hold a reference to it and would come due now that the scale is 1 again.
      TimeTask::StopAllTask();
    }
  }
}

TEST_F(TimeTaskTest, OneShotsRefuseNullCallbacks) {
  // A refused start returns a null handle and lists nothing. WaitInvoke needs both its condition
  // and its action.
  EXPECT_EQ(TimeTask::DelayInvoke(1.0f, nullptr, false), nullptr);
  EXPECT_EQ(TimeTask::DelayFrameInvoke(1, nullptr), nullptr);
  EXPECT_EQ(TimeTask::WaitInvoke([] { return true; }, nullptr), nullptr);
  EXPECT_EQ(TimeTask::WaitInvoke(nullptr, Action::FromFunction([] {})), nullptr);
  EXPECT_EQ(TimeTask::PendingInvokeCount(), 0);
  // For the keyed kinds a refusal shows in the key staying free, as they return no handle that is
  // checked here.
  TimeTask::StartCountDown("k", 3, nullptr, nullptr, 1, false, 0);
  TimeTask::InvokeRepeating("k", nullptr, 1, false, 0);
  EXPECT_FALSE(TimeTask::IsKeyRunning("k"));
}

// Notes the phases of each frame, so that a callback's place in the frame shows.
class PhaseRecorder : public engine::Component {
 public:
  // Must be set before the first frame, because both phase methods use it unchecked.
  std::vector<std::string>* phases = nullptr;
  void Update() override { phases->push_back("update " + std::to_string(Time::frameCount())); }
  void LateUpdate() override { phases->push_back("late " + std::to_string(Time::frameCount())); }
};

TEST_F(TimeTaskTest, FrameDelayedCallComesAtTheEndOfTheFrame) {
  std::vector<std::string> phases;
  engine::SceneObject::Create("recorder")->AddComponent<PhaseRecorder>()->phases = &phases;
  // The inner lambda copies the pointer what, so it needs text that lives on, such as the literals
  // used below.
  auto note = [&](const char* what) {
    return Action::FromFunction(
        [&phases, what] { phases.push_back(std::string(what) + " " + std::to_string(Time::frameCount())); });
  };
  // Delays of 0 and 1 both mean the end of the first frame, and 3 means the end of frame 3. "one"
  // is started before "zero" and therefore also runs first.
  TimeTask::DelayFrameInvoke(1, note("one"));
  TimeTask::DelayFrameInvoke(0, note("zero"));
  TimeTask::DelayFrameInvoke(3, note("three"));
  auto stopped = TimeTask::DelayFrameInvoke(1, note("stopped"));
  TimeTask::StopInvoke(stopped);
  TimeTask::StopInvoke(stopped);  // twice: ignored
  EXPECT_TRUE(phases.empty()) << "nothing runs inside the start call";
  Step(3);
  const std::vector<std::string> want{"update 1", "late 1",   "one 1",  "zero 1", "update 2",
                                      "late 2",   "update 3", "late 3", "three 3"};
  EXPECT_EQ(phases, want);
  EXPECT_EQ(TimeTask::PendingInvokeCount(), 0);
}

TEST_F(TimeTaskTest, DelayedCallWithoutDelayComesAtTheNextEndOfFrame) {
  std::vector<double> at;
  auto handle = TimeTask::DelayInvoke(0.0f, Note(at), false);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(at.empty());
  EXPECT_EQ(TimeTask::PendingInvokeCount(), 1);
  Step();
  // The call comes at 0.25, the time of the first frame, and not at 0, when it was started.
  EXPECT_EQ(at, (std::vector<double>{kDelta}));
  EXPECT_EQ(TimeTask::PendingInvokeCount(), 0);
  TimeTask::StopInvoke(handle);  // already fired: ignored
}

TEST_F(TimeTaskTest, DelayedCallFiresOnceAndCanBeStopped) {
  std::vector<double> fired, stopped;
  TimeTask::DelayInvoke(1.0f, Note(fired), false);
  // This one runs on real time and the other on game time, so stopping by handle is shown not to
  // disturb a timer on the other clock.
  auto handle = TimeTask::DelayInvoke(1.0f, Note(stopped), true);
  // Half of the one-second delay has passed, so the call is still pending when it is stopped.
  Step(2);
  TimeTask::StopInvoke(handle);
  Step(6);
  EXPECT_EQ(fired, (std::vector<double>{1.0}));
  EXPECT_TRUE(stopped.empty());
}

// Frames are 0.25 s: every timer below comes due in frame 2 (t = 0.5), whatever its delay and
// kind; they must fire in the order they were started, not by delay or kind.
TEST_F(TimeTaskTest, TimersDueInTheSameFrameFireInTheOrderTheyWereStarted) {
  // The second member starts one kind of timer with the action it is given, so that a single loop
  // can start them all in either order.
  struct Start {
    const char* name;
    std::function<void(Action)> start;
  };
  const std::vector<Start> starts{
      {"delay 0.5", [](Action a) { TimeTask::DelayInvoke(0.5f, a, false); }},
      {"delay 0.3", [](Action a) { TimeTask::DelayInvoke(0.3f, a, false); }},
      {"repeating after 0.4", [](Action a) { TimeTask::InvokeRepeating("order r", a, 10, false, 0.4f); }},
      {"real delay 0.5", [](Action a) { TimeTask::DelayInvoke(0.5f, a, true); }},
      {"count-down after 0.45",
       [](Action a) {
         // A count of 1 gives one tick, and the 10 s interval of the repeating timer above keeps
         // it to one call too. Each entry thus appears once in fired.
         TimeTask::StartCountDown("order c", 1, Callback<int>::FromFunction([a](int) { a(); }), nullptr, 1, false,
                                  0.45f);
       }},
      {"delay 0.26", [](Action a) { TimeTask::DelayInvoke(0.26f, a, false); }},
  };
  // Started in turn forwards and backwards, so neither order can pass by chance.
  for (bool backwards : {false, true}) {
    // Clears the keys "order r" and "order c" for the second pass, along with tasks that refer to
    // the first pass's vector.
    TimeTask::StopAllTask();
    std::vector<std::string> fired, want;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      // With six entries, the backwards pass takes index 5 for i = 0 and index 0 for i = 5.
      const Start& s = starts[backwards ? starts.size() - 1 - i : i];
      want.push_back(s.name);
      s.start(Action::FromFunction([&fired, name = s.name] { fired.push_back(name); }));
    }
    Step();
    EXPECT_TRUE(fired.empty()) << "nothing is due in the first frame";
    Step();
    EXPECT_EQ(fired, want) << (backwards ? "started backwards" : "started forwards");
  }
}

TEST_F(TimeTaskTest, ThrowingDelayedCallIsReportedOnceAndTheOthersStillFire) {
  int calls = 0;
  // Started first, so its exception is raised before the other call has had its turn in the same
  // frame.
  TimeTask::DelayInvoke(0.25f, Action::FromFunction([] { throw std::runtime_error("delayed call failed"); }), false);
  TimeTask::DelayInvoke(0.25f, Action::FromFunction([&] { ++calls; }), false);
  // Two frames more than needed: a failed call that stayed listed would be run and reported again.
  Step(3);
  EXPECT_EQ(calls, 1);
  const auto reported = log.LinesOf(engine::LogLevel::Exception);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("delayed call failed"), std::string::npos);
  EXPECT_EQ(TimeTask::PendingInvokeCount(), 0);
}

TEST_F(TimeTaskTest, ResetDropsDelayedCallsUnfired) {
  int calls = 0;
  TimeTask::DelayInvoke(0.5f, Action::FromFunction([&] { ++calls; }), false);
  // Due at the very next end of frame, so it would fire in the first step if Reset left it listed.
  TimeTask::DelayInvoke(0.0f, Action::FromFunction([&] { ++calls; }), true);
  engine::Engine::Instance().Reset();
  EXPECT_EQ(TimeTask::PendingInvokeCount(), 0);
  Step(4);
  EXPECT_EQ(calls, 0);
}

TEST_F(TimeTaskTest, ConditionalCallOnceTheConditionHolds) {
  bool ready = false;
  int tests = 0;
  std::vector<int> calledAt;
  auto noteFrame = Action::FromFunction([&] { calledAt.push_back(Time::frameCount()); });
  TimeTask::WaitInvoke(
      [&] {
        ++tests;
        return ready;
      },
      noteFrame);
  auto stopped = TimeTask::WaitInvoke([] { return Time::frameCount() >= 2; }, noteFrame);
  // Tests made inside the start call are subtracted, so the count below covers the five frames
  // alone.
  const int testsAtStart = tests;
  Step();
  // Its condition would hold from frame 2 on; it is stopped after frame 1.
  TimeTask::StopInvoke(stopped);
  Step(4);
  EXPECT_TRUE(calledAt.empty());
  EXPECT_EQ(tests - testsAtStart, 5) << "tested once per frame";
  ready = true;
  // Frames 6 to 8 all find the condition true, yet the action runs in frame 6 alone.
  Step(3);
  EXPECT_EQ(calledAt, (std::vector<int>{6}));
  EXPECT_EQ(TimeTask::PendingInvokeCount(), 0);

  // Already true at the start: still not inside the start call.
  TimeTask::WaitInvoke([] { return true; }, noteFrame);
  EXPECT_EQ(calledAt.size(), 1u);
  Step();
  EXPECT_EQ(calledAt, (std::vector<int>{6, 9}));
}

TEST_F(TimeTaskTest, StopAllTaskCancelsEveryKind) {
  TimeTask::StopAllTask();  // nothing running: nothing happens
  int calls = 0;
  auto count = Action::FromFunction([&] { ++calls; });
  // All five tasks share one counter and would come due within the 3 s stepped below, so a single
  // survivor makes it nonzero.
  TimeTask::StartCountDown("c", 3, Callback<int>::FromFunction([&](int) { ++calls; }), count, 1, false, 1);
  TimeTask::InvokeRepeating("r", count, 1, true, 1);
  TimeTask::DelayInvoke(1, count, false);
  TimeTask::DelayFrameInvoke(2, count);
  TimeTask::WaitInvoke([] { return Time::time() > 1; }, count);
  TimeTask::StopAllTask();
  EXPECT_FALSE(TimeTask::IsKeyRunning("c"));
  EXPECT_FALSE(TimeTask::IsKeyRunning("r"));
  EXPECT_EQ(TimeTask::PendingInvokeCount(), 0);
  Step(12);
  EXPECT_EQ(calls, 0);
}

TEST_F(TimeTaskTest, StartFromAnotherThreadCallsBackOnTheMainThread) {
  const std::thread::id mainThread = std::this_thread::get_id();
  ASSERT_TRUE(engine::MainThread::IsMainThread());
  // Needs no lock as long as the callbacks run on the main thread, which is what the test checks.
  std::vector<std::thread::id> ranOn;
  auto record = Action::FromFunction([&] { ranOn.push_back(std::this_thread::get_id()); });
  TimeTask::TokenSource cancelledEarly;
  std::thread worker([&] {
    TimeTask::DelayInvoke(0.0f, record, false);
    TimeTask::DelayFrameInvoke(1, record);
    TimeTask::InvokeRepeating("from worker", record, 10, false, 0);
    cancelledEarly = TimeTask::DelayInvoke(0.0f, record, false);
    TimeTask::StopInvoke(cancelledEarly);
  });
  // Joining before the first step means that all starts and the cancellation are complete before a
  // frame can run any callback.
  worker.join();
  EXPECT_TRUE(ranOn.empty());
  Step(2);
  // Three calls: the delayed one, the frame-delayed one and the first of the repeating one, whose
  // next is 10 s away. The cancelled fourth adds none.
  ASSERT_EQ(ranOn.size(), 3u);
  for (auto id : ranOn) EXPECT_EQ(id, mainThread);
}

TEST_F(TimeTaskTest, ThrowingCallbackEndsItsTaskAndIsReportedOnce) {
  int calls = 0;
  TimeTask::InvokeRepeating("bad", Action::FromFunction([&] {
                              ++calls;
                              throw std::runtime_error("timer callback failed");
                            }),
                            0.25f, false, 0.25f);
  // Up to t = 1.5 there would be five more calls if the task had gone on after the exception.
  Step(6);
  EXPECT_EQ(calls, 1);
  const auto reported = log.LinesOf(engine::LogLevel::Exception);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("timer callback failed"), std::string::npos);
  EXPECT_TRUE(TimeTask::IsKeyRunning("bad")) << "the key stays taken until stopped";
  TimeTask::StopTask("bad");
  // Stopping the failed task frees the key. The new one fires 0.25 s later and its second call is
  // 1 s after that, so two frames bring calls from 1 to 2.
  TimeTask::InvokeRepeating("bad", Action::FromFunction([&] { ++calls; }), 1, false, 0.25f);
  Step(2);
  EXPECT_EQ(calls, 2);

  int oneShots = 0;
  // Unlike a keyed task, a one-shot that throws leaves the list by itself and needs no stop.
  TimeTask::DelayInvoke(0.25f, Action::FromFunction([&] {
                          ++oneShots;
                          throw std::runtime_error("one-shot failed");
                        }),
                        false);
  Step(3);
  EXPECT_EQ(oneShots, 1);
  EXPECT_EQ(TimeTask::PendingInvokeCount(), 0) << "a failed one-shot leaves nothing listed";
}

}  // namespace
}  // namespace skiff::test
