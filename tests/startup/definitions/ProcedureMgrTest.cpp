// Procedure jumps against the engine's test clock: the two end-of-frame waits before OnInit,
// the refused repeated jump and its message, an unregistered name, initOther waiting for
// Inited, replacement by name, and the profiler samples around the per-frame calls.
#include "startup/definitions/ProcedureMgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Profiler.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "startup/definitions/AppDefine.h"
#include "tests/support/EngineTest.h"
#include "util/RuntimeDebug.h"

namespace skiff::test {
namespace {

// What the procedures did, as "Name.Operation@frame".
std::vector<std::string> gCalls;

// Writes one entry to gCalls for each operation the manager calls, for example "Game.OnInit@2", so
// a test can check order and frame together. The two flags let a test hold back Inited or make the
// entry fail.
class RecordingProcedure : public ProcedureBase {
 public:
  explicit RecordingProcedure(std::string name) : ProcedureBase(std::move(name)) {}

  // When false, the test has to set Inited itself; a jump with initOther stays pending until then.
  bool setInitedInOnInit = true;
  bool throwInOnInit = false;

  void OnInit() override {
    Record("OnInit");
    // Thrown after the entry is recorded and before Inited is set, so a failed OnInit still shows
    // up once in gCalls.
    if (throwInOnInit) throw std::runtime_error("OnInit failed");
    if (setInitedInOnInit) Inited = true;
  }
  void OnInitOther() override { Record("OnInitOther"); }
  void OnUpdate() override { Record("OnUpdate"); }
  void OnFixedUpdate() override { Record("OnFixedUpdate"); }
  void OnDestory() override { Record("OnDestory"); }

  using ProcedureBase::JumpTo;

 private:
  void Record(const char* operation) {
    gCalls.push_back(ProcedureName() + "." + operation + "@" + std::to_string(engine::Time::frameCount()));
  }
};

class ProcedureMgrTest : public test::EngineTest {
 protected:
  // RuntimeDebug switched on, so its lines reach the engine log too.
  void SetUp() override {
    RuntimeDebug::IsEnable = true;
    EngineTest::SetUp();
    // The manager's registrations and gCalls are static and would otherwise carry over from the
    // test before.
    ProcedureMgr::ResetForTests();
    gCalls.clear();
  }
  void TearDown() override {
    EngineTest::TearDown();
    ProcedureMgr::ResetForTests();
    // The profiler test changes a static AppDefine switch, so it is put back here for the tests
    // that follow.
    AppDefine::ResetForTests();
    RuntimeDebug::IsEnable = false;
  }
  // Registers name and completes a jump to it.
  static RecordingProcedure* Enter(const std::string& name) {
    // A registered procedure is reused, because creating it again would replace it in the manager.
    // The cast holds only for names registered with a RecordingProcedure, so do not pass the name
    // of another procedure type.
    auto* procedure = ProcedureMgr::GetProcedure(name) != nullptr
                          ? static_cast<RecordingProcedure*>(ProcedureMgr::GetProcedure(name))
                          : ProcedureMgr::CreateProcedure<RecordingProcedure>(name);
    auto jump = ProcedureMgr::JumpTo(name, false, nullptr);
    // Two frames cover the two end-of-frame waits. With initOther false the jump does not wait for
    // Inited, so it is complete afterwards.
    Step(2);
    EXPECT_TRUE(jump.IsCompleted());
    return procedure;
  }
};

// The jump starts between frames, so the first Step passes the first wait and the second Step runs
// OnInit. From frame 0 that gives "HotFix.OnInit@2". The current name changes at once, but the
// current procedure only when the target starts.
TEST_F(ProcedureMgrTest, OnInitWaitsForTheSecondEndOfFrame) {
  ProcedureMgr::CreateProcedure<RecordingProcedure>("HotFix");
  const int startFrame = engine::Time::frameCount();
  auto jump = ProcedureMgr::JumpTo("HotFix", false, nullptr);
  EXPECT_EQ(ProcedureMgr::CurProcedureName(), "HotFix");  // named at once
  EXPECT_EQ(ProcedureMgr::CurrentProcedure(), nullptr);
  Step(1);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_FALSE(jump.IsCompleted());
  Step(1);
  EXPECT_EQ(gCalls, std::vector<std::string>{"HotFix.OnInit@" + std::to_string(startFrame + 2)});
  EXPECT_TRUE(jump.IsCompleted());
  EXPECT_EQ(ProcedureMgr::CurrentProcedure(), ProcedureMgr::GetProcedure("HotFix"));
}

// A jump started inside a frame counts that frame's end as its first end-of-frame point.
class JumpFromUpdate : public engine::Component {
 public:
  void Update() override {
    if (!started) jump = ProcedureMgr::JumpTo("Game", false, nullptr);
    started = true;
    // Overwritten on each Update, not just the one that jumps.
    frameStarted = engine::Time::frameCount();
  }
  bool started = false;
  int frameStarted = 0;
  engine::Task<void> jump;
};

// Started during frame N, the jump uses N's own end as its first wait and N+1's end as its second.
// OnInit therefore lands on N+1, whereas a jump made between frames at count N lands on N+2.
TEST_F(ProcedureMgrTest, JumpStartedInsideAFrameInitsAtTheNextFramesEnd) {
  ProcedureMgr::CreateProcedure<RecordingProcedure>("Game");
  auto* starter = engine::SceneObject::Create("starter")->AddComponent<JumpFromUpdate>();
  Step(1);
  ASSERT_TRUE(starter->started);
  EXPECT_TRUE(gCalls.empty());
  // Copied before the next Step, whose Update moves frameStarted on by one.
  const int first = starter->frameStarted;
  Step(1);
  EXPECT_EQ(gCalls, std::vector<std::string>{"Game.OnInit@" + std::to_string(first + 1)});
}

TEST_F(ProcedureMgrTest, FirstJumpEndsNothingLaterJumpsEndTheCurrentAtOnce) {
  Enter("Launch");
  EXPECT_EQ(gCalls.size(), 1u);  // only Launch.OnInit: no OnDestory before the first jump
  ProcedureMgr::CreateProcedure<RecordingProcedure>("HotFix");
  // Taken before the jump: OnDestory runs inside the JumpTo call itself, so its entry carries this
  // same frame number.
  const std::string frame = std::to_string(engine::Time::frameCount());
  auto jump = ProcedureMgr::JumpTo("HotFix", false, nullptr);
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[1], "Launch.OnDestory@" + frame);
  // Until the target starts, the ended procedure is still the one that gets frames.
  ProcedureMgr::Update();
  EXPECT_EQ(gCalls.back(), "Launch.OnUpdate@" + frame);
  Step(2);
  EXPECT_EQ(ProcedureMgr::CurrentProcedure()->ProcedureName(), "HotFix");
}

TEST_F(ProcedureMgrTest, RepeatedJumpIsRefusedWithItsMessage) {
  struct Case {
    const char* name;
    bool whileJumping;  // second jump before the first has started its target
  };
  // The first case repeats a jump that has settled, the second one that is still waiting. Both are
  // refused because the requested name already is the current name.
  for (const Case& c : {Case{"HotFix", false}, Case{"Game", true}}) {
    SCOPED_TRACE(c.name);
    if (ProcedureMgr::GetProcedure(c.name) == nullptr) ProcedureMgr::CreateProcedure<RecordingProcedure>(c.name);
    auto first = ProcedureMgr::JumpTo(c.name, false, nullptr);
    if (!c.whileJumping) Step(2);
    // Drops what the first jump has recorded so far: HotFix's OnInit in the first case, HotFix's
    // OnDestory in the second.
    gCalls.clear();
    log.Clear();
    auto second = ProcedureMgr::JumpTo(c.name, false, nullptr);
    // A refused jump returns a finished task without an exception, so only the log line tells it
    // from a completed one.
    EXPECT_TRUE(second.IsCompleted());
    EXPECT_EQ(second.Exception(), nullptr);
    EXPECT_TRUE(log.Contains(std::string("已经在跳转") + c.name + "过程中，请勿重复跳转"));
    // In the pending case a jump made at frame F runs OnInit at F+2. Three steps bring the count
    // to F+3, hence the frameCount() - 1 in the expected entry.
    Step(3);
    // Only the first jump's own OnInit (when it was still pending): nothing from the second.
    const std::vector<std::string> expected =
        c.whileJumping ? std::vector<std::string>{std::string(c.name) + ".OnInit@" +
                                                  std::to_string(engine::Time::frameCount() - 1)}
                       : std::vector<std::string>{};
    EXPECT_EQ(gCalls, expected);
    EXPECT_EQ(ProcedureMgr::CurProcedureName(), c.name);
  }
}

// The manager ends the current procedure and takes the new name before it looks the target up.
// When the lookup finds nothing after the two waits, the name becomes empty but Game stays
// current, and it goes on receiving Update and FixedUpdate although its OnDestory has run.
TEST_F(ProcedureMgrTest, UnregisteredNameEndsTheCurrentButKeepsItCurrent) {
  RecordingProcedure* game = Enter("Game");
  gCalls.clear();
  auto jump = ProcedureMgr::JumpTo("Nowhere", false, nullptr);
  EXPECT_EQ(ProcedureMgr::CurProcedureName(), "Nowhere");
  Step(2);
  EXPECT_TRUE(jump.IsCompleted());
  EXPECT_EQ(ProcedureMgr::CurProcedureName(), "");
  EXPECT_EQ(ProcedureMgr::CurrentProcedure(), game);
  ProcedureMgr::Update();
  ProcedureMgr::FixedUpdate();
  ASSERT_EQ(gCalls.size(), 3u);
  EXPECT_EQ(gCalls[0].substr(0, gCalls[0].find('@')), "Game.OnDestory");
  EXPECT_EQ(gCalls[1].substr(0, gCalls[1].find('@')), "Game.OnUpdate");
  EXPECT_EQ(gCalls[2].substr(0, gCalls[2].find('@')), "Game.OnFixedUpdate");

  // The name is empty, so even the previous procedure can be entered again.
  log.Clear();
  Enter("Game");
  // The repeat check compares names, not procedures, so Game passes it even though it is still the
  // current procedure.
  EXPECT_FALSE(log.Contains("请勿重复跳转"));
  EXPECT_EQ(ProcedureMgr::CurProcedureName(), "Game");
}

TEST_F(ProcedureMgrTest, InitOtherWaitsForInitedAndStoresTheCallback) {
  auto* lua = ProcedureMgr::CreateProcedure<RecordingProcedure>("Lua");
  // Keeps the jump waiting after OnInit, so the test decides when OnInitOther may come.
  lua->setInitedInOnInit = false;
  int callbackCalls = 0;
  const Action callback = Action::FromFunction([&] { ++callbackCalls; });
  auto jump = ProcedureMgr::JumpTo("Lua", true, callback);
  Step(2);
  ASSERT_EQ(gCalls.size(), 1u);  // OnInit only
  Step(5);
  EXPECT_EQ(gCalls.size(), 1u);  // never Inited: OnInitOther never comes
  EXPECT_FALSE(jump.IsCompleted());

  lua->Inited = true;
  // Inited is set between frames, so the waiting jump sees it in the next one: set at frame 7,
  // OnInitOther is recorded at 8.
  const int setAt = engine::Time::frameCount();
  Step(1);
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[1], "Lua.OnInitOther@" + std::to_string(setAt + 1));
  EXPECT_TRUE(jump.IsCompleted());
  // JumpTo hands the callback to the procedure, and calling it is left to the procedure.
  EXPECT_TRUE(lua->callback == callback);
  EXPECT_EQ(callbackCalls, 0);  // stored, never called by the manager
}

TEST_F(ProcedureMgrTest, InitOtherRightAfterAnOnInitThatSetsInited) {
  ProcedureMgr::CreateProcedure<RecordingProcedure>("Game");
  auto jump = ProcedureMgr::JumpTo("Game", true, nullptr);
  // Two frames reach OnInit; the third leaves room for an Inited check that comes one frame later.
  Step(3);
  ASSERT_EQ(gCalls.size(), 2u);
  // Reads the number after the '@', so "Game.OnInitOther@3" gives 3.
  const auto frameOf = [](const std::string& call) { return std::stoi(call.substr(call.find('@') + 1)); };
  EXPECT_EQ(gCalls[1].substr(0, gCalls[1].find('@')), "Game.OnInitOther");
  EXPECT_LE(frameOf(gCalls[1]) - frameOf(gCalls[0]), 1);  // same frame or the next test
  EXPECT_TRUE(jump.IsCompleted());
}

TEST_F(ProcedureMgrTest, SecondRegistrationUnderANameReplacesTheFirst) {
  RecordingProcedure* first = Enter("Game");
  // Replacing changes only what the name leads to. The first procedure has to stay alive, because
  // the manager still calls it as the current one, as the Update below shows.
  auto* second = ProcedureMgr::CreateProcedure<RecordingProcedure>("Game");
  EXPECT_EQ(ProcedureMgr::GetProcedure("Game"), second);
  EXPECT_EQ(ProcedureMgr::CurrentProcedure(), first);  // replaced, still current
  gCalls.clear();
  ProcedureMgr::Update();
  EXPECT_EQ(gCalls.size(), 1u);

  RecordingProcedure other("Other");  // owned by the test: registers itself, and leaves
  // The key need not match ProcedureName(): the same object is now found under "Other" and
  // "Alias".
  ProcedureMgr::AddProcedureToQueue("Alias", &other);
  EXPECT_EQ(ProcedureMgr::GetProcedure("Alias"), &other);
}

TEST_F(ProcedureMgrTest, DestroyedProcedureLeavesTheManager) {
  // Constructing a procedure is enough to register it under its own name; CreateProcedure is not
  // needed.
  auto owned = std::make_unique<RecordingProcedure>("Temp");
  EXPECT_EQ(ProcedureMgr::GetProcedure("Temp"), owned.get());
  auto jump = ProcedureMgr::JumpTo("Temp", false, nullptr);
  Step(2);
  EXPECT_EQ(ProcedureMgr::CurrentProcedure(), owned.get());
  // Destruction has to clear both the registration and the current pointer, or the next Update
  // would call a dead object.
  owned.reset();
  EXPECT_EQ(ProcedureMgr::GetProcedure("Temp"), nullptr);
  EXPECT_EQ(ProcedureMgr::CurrentProcedure(), nullptr);
  ProcedureMgr::Update();  // nothing to call, nothing dangling
}

// The exception does not escape from Step. It ends the jump and is kept in the task, where the
// caller has to look for it.
TEST_F(ProcedureMgrTest, ExceptionFromOnInitEndsTheJumpInItsTask) {
  auto* bad = ProcedureMgr::CreateProcedure<RecordingProcedure>("Bad");
  bad->throwInOnInit = true;
  auto jump = ProcedureMgr::JumpTo("Bad", true, nullptr);
  Step(3);
  ASSERT_TRUE(jump.IsCompleted());
  ASSERT_NE(jump.Exception(), nullptr);
  EXPECT_THROW(std::rethrow_exception(jump.Exception()), std::runtime_error);
  EXPECT_EQ(gCalls.size(), 1u);  // no OnInitOther after the failure
}

TEST_F(ProcedureMgrTest, ProtectedJumpToGoesThroughTheManager) {
  RecordingProcedure* launch = Enter("Launch");
  ProcedureMgr::CreateProcedure<RecordingProcedure>("HotFix");
  // The single-argument form that procedures use themselves, reachable from here through the
  // using-declaration in RecordingProcedure.
  auto jump = launch->JumpTo("HotFix");
  Step(2);
  EXPECT_TRUE(jump.IsCompleted());
  EXPECT_EQ(ProcedureMgr::CurrentProcedure()->ProcedureName(), "HotFix");
}

TEST_F(ProcedureMgrTest, PerFrameCallsAreProfiledOnlyWithTheProfilerSwitch) {
  Enter("Game");
  for (bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    // On in both passes, so a difference in the samples can come only from the AppDefine switch.
    engine::Profiler::SetEnabled(true);
    engine::Profiler::Clear();
    AppDefine::SetENABLE_PROFILER(enabled);
    ProcedureMgr::Update();
    ProcedureMgr::FixedUpdate();
    ProcedureMgr::FixedUpdate();
    const auto samples = engine::Profiler::Samples();
    const auto count = [&](const char* name) {
      const auto it = samples.find(name);
      // A name that was never sampled is absent from the map and counts as zero.
      return it == samples.end() ? 0LL : it->second.count;
    };
    EXPECT_EQ(count("Procedure Update"), enabled ? 1 : 0);
    EXPECT_EQ(count("Procedure FixedUpdate"), enabled ? 2 : 0);
  }
  // This switch is static as well, so it is turned off by hand for later tests.
  engine::Profiler::SetEnabled(false);
}

// A procedure needs only its entry: the other four operations do nothing by default.
class EntryOnlyProcedure : public ProcedureBase {
 public:
  using ProcedureBase::ProcedureBase;
  // Counted here because this class writes nothing to gCalls.
  int entries = 0;
  void OnInit() override {
    ++entries;
    Inited = true;
  }
};

TEST_F(ProcedureMgrTest, AProcedureWithOnlyAnEntryGoesThroughEveryStep) {
  auto* splash = ProcedureMgr::CreateProcedure<EntryOnlyProcedure>("Splash");
  auto jump = ProcedureMgr::JumpTo("Splash", true, nullptr);  // initOther: entry, then OnInitOther
  Step(3);
  EXPECT_TRUE(jump.IsCompleted());
  EXPECT_EQ(splash->entries, 1);
  ProcedureMgr::Update();
  ProcedureMgr::FixedUpdate();
  EXPECT_EQ(ProcedureMgr::CurrentProcedure(), splash);
  Enter("Game");  // leaving Splash is its OnDestory
  EXPECT_EQ(ProcedureMgr::CurProcedureName(), "Game");
  EXPECT_EQ(splash->entries, 1);
  // Splash leaves no trace in gCalls, so Game's entry is the only one even though Splash was ended
  // by the jump.
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].substr(0, gCalls[0].find('@')), "Game.OnInit");
}

}  // namespace
}  // namespace skiff::test
