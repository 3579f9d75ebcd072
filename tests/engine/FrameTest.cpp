// The frame's phase order, the fixed-step accumulator, and a failing fire-and-forget chain:
// reported once with its message, the rest of the loop unaffected.
#include "engine/MainThread.h"
#include "engine/Task.h"
#include "engine/Time.h"
#include "tests/engine/KernelTest.h"

namespace skiff::engine {
// The immediate GUI lives elsewhere; the kernel only passes the reference through.
class Gui {};
}  // namespace skiff::engine

namespace skiff::test {
using namespace skiff::engine;
namespace {

using Strings = std::vector<std::string>;

class RecordingGui : public GuiDriver {
 public:
  void BeginFrame() override { Events().push_back("gui.Begin"); }
  Gui& gui() override { return gui_; }
  void EndFrame() override { Events().push_back("gui.End"); }

 private:
  Gui gui_;
};

class GuiProbe : public Probe {
 public:
  void OnGUI(Gui&) override { Record("OnGUI"); }
};

class FrameTest : public KernelTest {
 protected:
  void TearDown() override {
    Engine::Instance().SetGuiDriver(nullptr);
    KernelTest::TearDown();
  }
};

TEST_F(FrameTest, PhasesRunInOrder) {
  RecordingGui gui;
  Engine::Instance().SetGuiDriver(&gui);
  clock().SetDelta(0.02);  // exactly one fixed step a frame
  int poller = Engine::Instance().AddPoller([] { Events().push_back("poller"); });
  int updateHook = Engine::Instance().AddUpdateHook([] { Events().push_back("updateHook"); });
  auto* o = SceneObject::Create("o");
  o->AddComponent<GuiProbe>()->tag = "c";
  Step();  // Start happens here; the fixed step of this frame precedes it
  TakeEvents();

  MainThread::Post([] { Events().push_back("posted"); });
  auto next = []() -> Task<> {
    co_await NextFrame();
    Events().push_back("task.NextFrame");
  }();
  auto end = []() -> Task<> {
    co_await EndOfFrame();
    Events().push_back("task.EndOfFrame");
  }();
  Destroy(o);
  Step();
  EXPECT_EQ(TakeEvents(),
            (Strings{"poller", "posted", "c.FixedUpdate", "c.Update", "task.NextFrame", "updateHook", "c.LateUpdate",
                     "gui.Begin", "c.OnGUI", "gui.End", "task.EndOfFrame", "c.OnDisable", "c.OnDestroy"}));
  Engine::Instance().RemovePoller(poller);
  Engine::Instance().RemovePoller(updateHook);
  Step();  // the object, the poller and the hook are gone; the GUI frame itself still runs
  EXPECT_EQ(TakeEvents(), (Strings{"gui.Begin", "gui.End"}));
}

struct FixedCase {
  double frameDelta;
  double fixedDelta;
  double timeScale;
  int frames;
  int expectedFixedSteps;
};

class FixedStepTest : public FrameTest, public ::testing::WithParamInterface<FixedCase> {};

class FixedCounter : public Component {
 public:
  int count = 0;
  double lastDelta = 0;
  void FixedUpdate() override {
    ++count;
    lastDelta = Time::deltaTime();
  }
};

TEST_P(FixedStepTest, AccumulatorRunsWholeStepsOfGameTime) {
  const auto& c = GetParam();
  clock().SetDelta(c.frameDelta);
  Time::SetFixedDeltaTime(c.fixedDelta);
  Time::SetTimeScale(c.timeScale);
  auto* counter = SceneObject::Create("o")->AddComponent<FixedCounter>();
  Step();  // starts the component; its fixed steps begin next frame
  counter->count = 0;
  Step(c.frames);
  EXPECT_EQ(counter->count, c.expectedFixedSteps);
  if (counter->count > 0) {
    EXPECT_DOUBLE_EQ(counter->lastDelta, c.fixedDelta);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FixedStepTest,
                         ::testing::Values(FixedCase{0.1, 0.02, 1, 3, 15},     // five a frame
                                           FixedCase{0.02, 0.02, 1, 10, 10},   // one a frame, no drift
                                           FixedCase{0.01, 0.02, 1, 10, 5},    // every other frame
                                           FixedCase{0.1, 0.03, 1, 3, 10},     // remainders carry over
                                           FixedCase{0.1, 0.02, 0, 5, 0},      // paused
                                           FixedCase{0.1, 0.02, 0.5, 2, 5}));  // half speed

Task<> FailsLater() {
  co_await WaitFrames(2);
  throw std::runtime_error("boom in the chain");
}

Task<> Chain(bool& continued) {
  co_await FailsLater();
  continued = true;
}

Task<> Counter(int& frames) {
  for (;;) {
    co_await NextFrame();
    ++frames;
  }
}

TEST_F(FrameTest, FireAndForgetFailureIsReportedOnceAndOnlyThatChainEnds) {
  bool continued = false;
  int frames = 0;
  Chain(continued).Forget();
  Counter(frames).Forget();
  auto* updates = SceneObject::Create("o")->AddComponent<Probe>();
  updates->tag = "alive";
  Step(6);
  EXPECT_FALSE(continued);
  EXPECT_EQ(frames, 6);
  EXPECT_EQ(log.Count(LogLevel::Exception, "boom in the chain"), 1);
  auto events = TakeEvents();
  EXPECT_EQ(std::count(events.begin(), events.end(), "alive.Update"), 6);
}

TEST_F(FrameTest, DroppedTaskHandleCountsAsFireAndForget) {
  { auto dropped = FailsLater(); }
  Step(3);
  EXPECT_EQ(log.Count(LogLevel::Exception, "boom in the chain"), 1);
}

TEST_F(FrameTest, RunStopsWhenAskedOrOnQuit) {
  int polled = 0;
  int id = Engine::Instance().AddPoller([&] {
    if (++polled == 4) Engine::Instance().RequestQuit();
  });
  Engine::Instance().Run();
  EXPECT_EQ(polled, 4);
  EXPECT_TRUE(Engine::Instance().QuitRequested());
  Engine::Instance().Reset();
  Engine::Instance().Run([] { return Time::frameCount() < 7; });
  EXPECT_EQ(Time::frameCount(), 7);
  Engine::Instance().RemovePoller(id);
}

// A hook that adds hooks grows the list it is called from, which may move the list's storage;
// the running hook must still read its own captures afterwards (one reference, small enough to
// live inside the list's storage), and the added ones run from the next frame.
TEST_F(FrameTest, HooksAddedFromInsideAHookLeaveTheRunningOneIntact) {
  using Add = int (Engine::*)(std::function<void()>);
  struct Hooks {
    Add add;
    Strings seen;
    std::vector<int> ids;
  };
  const std::pair<const char*, Add> adders[] = {{"poller", &Engine::AddPoller},
                                                {"end-of-frame hook", &Engine::AddEndOfFrameHook}};
  for (const auto& adder : adders) {
    Hooks hooks{adder.second, {}, {}};
    hooks.ids.push_back((Engine::Instance().*hooks.add)([&hooks] {
      if (hooks.ids.size() > 1) return;
      for (int i = 0; i < 16; ++i)
        hooks.ids.push_back((Engine::Instance().*hooks.add)([&hooks] { hooks.seen.push_back("added"); }));
      hooks.seen.push_back("adder");
    }));
    Step();
    EXPECT_EQ(hooks.seen, Strings{"adder"}) << adder.first;
    Step();
    EXPECT_EQ(hooks.seen.size(), 17u) << adder.first;
    for (int id : hooks.ids) Engine::Instance().RemovePoller(id);
  }
}

TEST_F(FrameTest, TimeAdvancesByTheClockAndTheScale) {
  Time::SetTimeScale(2);
  Step(3);
  EXPECT_EQ(Time::frameCount(), 3);
  EXPECT_NEAR(Time::time(), 0.6, 1e-9);
  EXPECT_NEAR(Time::deltaTime(), 0.2, 1e-9);
  EXPECT_NEAR(Time::unscaledTime(), 0.3, 1e-9);
  EXPECT_NEAR(Time::realtimeSinceStartup(), 0.3, 1e-9);
  Time::SetTimeScale(-1);  // refused
  EXPECT_EQ(Time::timeScale(), 2);
  EXPECT_EQ(log.Count(LogLevel::Error, "Time scale"), 1);
}

}  // namespace
}  // namespace skiff::test
