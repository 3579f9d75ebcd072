// The host's life cycle, calls and values by path, environments, the maintenance tick, the leak
// watch and the per-frame event.
#include <optional>
#include <string>

#include "LuaHostFixture.h"
#include "engine/Time.h"

namespace skiff::test {
namespace {

using engine::lua::LuaException;
using engine::lua::LuaValue;

// Exercises the Lua host from start to shutdown, mostly through scripts that leave traces in the
// log or in globals. The print calls in this entry module become information lines, so counting
// them shows how often the module body, Main and ShutDown ran. Host state is static and reset by
// the fixture, and LuaManager::Update is called by hand, which lets the tests count updates
// exactly. Step is needed beforehand where game time or the frame's duration matters.
const char* kStartUp = R"(
StartUp = {}
function StartUp.Main() print("main ran") end
function StartUp.ShutDown() print("shutdown ran") end
print("module ran")
)";

using LuaManagerHost = LuaHostTest;

TEST_F(LuaManagerHost, StartUpTwiceRunsTheEntryModuleOnce) {
  Script("StartUp", kStartUp);
  LuaManager::Instance().StartUp();
  // The second call finds the host ready and does nothing; both counts below stay at 1.
  LuaManager::Instance().StartUp();
  EXPECT_TRUE(LuaManager::Instance().IsReady());
  EXPECT_EQ(InfoCount("module ran"), 1);
  EXPECT_EQ(InfoCount("main ran"), 1);
}

TEST_F(LuaManagerHost, ReStartUpShutsTheOldStateDownAndRunsAFreshOneFromTheCache) {
  Script("StartUp", kStartUp);
  LuaManager::Instance().StartUp();
  // A global left in the old state; finding it nil after the restart proves the state is fresh.
  // Comparing state pointers would not, since a new state may get the old address.
  Run("leftover = 1");
  auto* first = LuaManager::LuaState();
  RemoveScript("StartUp");  // a restart must not need the source again
  LuaManager::Instance().ReStartUp();
  EXPECT_EQ(InfoCount("shutdown ran"), 1);
  // Two runs in all, one in each state: a new state has to run the module again even though its
  // source came from the cache.
  EXPECT_EQ(InfoCount("module ran"), 2);
  EXPECT_EQ(InfoCount("main ran"), 2);
  EXPECT_TRUE(LuaManager::Instance().IsReady());
  EXPECT_NE(LuaManager::LuaState(), nullptr);
  EXPECT_TRUE(Eval("leftover").isNil());
  (void)first;
}

TEST_F(LuaManagerHost, ShutDownForGoodLeavesNoStateButKeepsDispatchingUpdateEvent) {
  Script("StartUp", kStartUp);
  LuaManager::Instance().StartUp();
  // A frame never lasts a negative time, so -1 means the listener was not called.
  float seen = -1;
  // This listener is a host function and needs no Lua state, so it can go on receiving frames
  // after the state is gone.
  LuaManager::AddUpdateEvent(Callback<float>::FromFunction([&](float dt) { seen = dt; }));
  // With true the shutdown is final: a later StartUp does nothing, and calls by path find no state
  // and return nothing.
  LuaManager::Instance().ShutDown(true);
  EXPECT_EQ(InfoCount("shutdown ran"), 1);
  EXPECT_FALSE(LuaManager::Instance().IsReady());
  EXPECT_EQ(LuaManager::LuaState(), nullptr);
  Step();
  LuaManager::Instance().Update();
  EXPECT_FLOAT_EQ(seen, 0.02f);
  LuaManager::Instance().StartUp();  // not started again
  EXPECT_EQ(InfoCount("main ran"), 1);
  EXPECT_FALSE(LuaManager::CallModuleMethod("StartUp.Main"));
}

TEST_F(LuaManagerHost, AMissingShutDownFunctionIsSkipped) {
  // ShutDown is left out of the module on purpose; closing must go on without it and still leave
  // the host not ready.
  Script("StartUp", "StartUp = { Main = function() end }");
  LuaManager::Instance().StartUp();
  EXPECT_NO_THROW(LuaManager::Instance().ShutDown(false));
  EXPECT_FALSE(LuaManager::Instance().IsReady());
}

TEST_F(LuaManagerHost, ALuaErrorInMainReachesTheCallerWithItsTracebackAndLeavesTheHostNotReady) {
  // The error is raised one function below Main, so the traceback has to name explode as well as
  // the module.
  Script("StartUp", R"(
StartUp = {}
local function explode() error("boom in main") end
function StartUp.Main() explode() end
)");
  try {
    LuaManager::Instance().StartUp();
    FAIL() << "no exception";
  } catch (const LuaException& e) {
    EXPECT_NE(e.message().find("boom in main"), std::string::npos) << e.what();
    EXPECT_NE(e.traceback().find("explode"), std::string::npos) << e.traceback();
    EXPECT_NE(e.traceback().find("StartUp"), std::string::npos) << e.traceback();
  }
  EXPECT_FALSE(LuaManager::Instance().IsReady());
  // A failed start can be tried again: the host is not ready, so Main is called once more and
  // fails the same way.
  EXPECT_THROW(LuaManager::Instance().StartUp(), LuaException);  // Main is called again
}

TEST_F(LuaManagerHost, AMissingEntryModuleIsAnError) {
  // No StartUp script was written for this test, so the loader has nothing to find.
  EXPECT_THROW(LuaManager::Instance().StartUp(), LuaException);
  EXPECT_FALSE(LuaManager::Instance().IsReady());
}

TEST_F(LuaManagerHost, CallsByPathReturnResultsOrNothingWithoutCalling) {
  // The counter shows whether a call that reports nothing really left Lua alone.
  Run(R"(
calls = 0
Net = { OnMsg = function(a, b) calls = calls + 1; return a + b, "ok" end, NotAFunction = 5 }
)");
  auto results = LuaManager::CallMethod("Net", "OnMsg", std::vector<LuaValue>{LuaValue(2), LuaValue(3)});
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 2u);
  EXPECT_EQ(results->at(0).As<int>(), 5);
  EXPECT_EQ(results->at(1).As<std::string>(), "ok");
  // These paths cover a missing field, a missing table, a value that is no function, a step
  // through a function as if it were a table, and an empty path.
  for (const char* path : {"Net.Missing", "Nope.OnMsg", "Net.NotAFunction", "Net.OnMsg.deeper", ""})
    EXPECT_FALSE(LuaManager::CallModuleMethod(path)) << path;
  EXPECT_FALSE(LuaManager::CallMethod("Missing", "OnMsg"));
  // The one call counted is the successful one above.
  EXPECT_EQ(Eval("calls").As<int>(), 1);
}

// The path is looked up on every call: what a script puts at it between two calls is what the
// second call reaches, however the host speeds the lookup up.
TEST_F(LuaManagerHost, CallsByPathSeeEveryChangeMadeAtThePathBetweenCalls) {
  struct Case {
    const char* change;
    std::optional<int> result;  // of Bench.Add(2, 3); nullopt: nothing to call
  };
  // The rows build on one another: Bench is removed, comes back with a number in Add, then with a
  // function. With the arguments 2 and 3 the results are 2 * 3 = 6, 2 - 3 = -1 and 2 + 3 + 100 =
  // 105.
  const Case cases[] = {
      {"Bench.Add = function(a, b) return a * b end", 6},
      {"Bench = nil", std::nullopt},
      {"Bench = { Add = 7 }", std::nullopt},
      {"Bench = { Add = function(a, b) return a - b end }", -1},
      {"Bench.Add = nil", std::nullopt},
      {"Bench.Add = function(a, b) return a + b + 100 end", 105},
  };
  Run("Bench = { Add = function(a, b) return a + b end }");
  const std::vector<LuaValue> args{LuaValue(2), LuaValue(3)};
  lua_State* L = LuaManager::LuaState()->get();
  // The Lua stack must return to this height after hits, misses and errors alike; a value left
  // behind by each call would pile up over a long run.
  const int top = lua_gettop(L);
  auto add = [&] { return LuaManager::CallModuleMethod("Bench.Add", args); };
  // Calling before the first change, and again just below, gives any remembered lookup a chance to
  // be in use when the changes start.
  ASSERT_TRUE(add());
  EXPECT_EQ(add()->at(0).As<int>(), 5);
  for (const Case& c : cases) {
    Run(c.change);
    auto results = add();
    ASSERT_EQ(results.has_value(), c.result.has_value()) << c.change;
    if (c.result) {
      EXPECT_EQ(results->at(0).As<int>(), *c.result) << c.change;
    }
    EXPECT_EQ(lua_gettop(L), top) << c.change;
  }
  // The same characters at the same address, then other characters there: the names follow.
  Run("Bench = { Add = function() return 1 end, Sub = function() return 2 end }");
  std::string path = "Bench.Add";
  EXPECT_EQ(LuaManager::CallModuleMethod(path)->at(0).As<int>(), 1);
  // "Bench." is six characters long, so this swaps "Add" for "Sub" in place. Address and length
  // stay the same, and a lookup remembered by those alone would still call Add and return 1.
  path.replace(6, 3, "Sub");
  EXPECT_EQ(LuaManager::CallModuleMethod(path)->at(0).As<int>(), 2);
  Run("Bench.Sub = function() error('sub failed') end");
  EXPECT_THROW(LuaManager::CallModuleMethod(path), LuaException);
  EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(LuaManagerHost, GetParamGivesTheDefaultOnAnyFailure) {
  Run(R"(Config = { level = 7, name = "hero", words = { "a", "b" }, mixed = { 1, {} } })");
  EXPECT_EQ(LuaManager::GetParam<int>("Config.level"), 7);
  EXPECT_EQ(LuaManager::GetParam<std::string>("Config.name"), "hero");
  // A missing field, a path through missing tables and a value of the wrong kind all give the
  // type's default, so a caller cannot tell them apart from a stored 0 or empty string.
  EXPECT_EQ(LuaManager::GetParam<int>("Config.missing"), 0);
  EXPECT_EQ(LuaManager::GetParam<int>("Nowhere.at.all"), 0);
  EXPECT_EQ(LuaManager::GetParam<int>("Config.words"), 0);  // a table is no number
  EXPECT_EQ(LuaManager::GetParam<std::string>("Config.missing"), "");
  EXPECT_EQ(LuaManager::GetParamList<std::string>("Config.words"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(LuaManager::GetParamList<std::string>("Config.missing").empty());
  // The level is a single number, not a table, so it yields an empty list and not a list of one.
  EXPECT_TRUE(LuaManager::GetParamList<int>("Config.level").empty());
}

TEST_F(LuaManagerHost, DoStringRunsInItsOwnEnvironmentAndLaterDuplicateParametersWin) {
  Script("Panel", R"(
seen = a
shared = sharedGlobal
function Hello() return "hi" end
)");
  Run("sharedGlobal = 'from globals'");
  // The path is reduced to the script name Panel. Of the two parameters named a the later one
  // wins, so the script sees 2.
  auto env = LuaManager::DoString("ui/Panel.lua", {LuaParameter("a", 1), LuaParameter("a", 2)});
  EXPECT_EQ(env.RawGet("seen").As<int>(), 2);
  // Reading an unknown name falls through to the globals, while the assignment to shared lands in
  // the environment itself, which is why a raw read finds it there.
  EXPECT_EQ(env.RawGet("shared").As<std::string>(), "from globals");
  EXPECT_EQ(env.RawGet("Hello").luaType(), LUA_TFUNCTION);
  // Neither the script's assignments nor its parameter leaked into the globals.
  for (const char* name : {"seen", "shared", "Hello", "a"}) EXPECT_TRUE(Eval(name).isNil()) << name;
  EXPECT_THROW(LuaManager::DoString("Absent", {}), LuaException);
}

TEST_F(LuaManagerHost, MaintenanceTickRunsOnlyAfterTheIntervalOfGameTime) {
  // Steps of one second make the game time equal to the number of frames stepped.
  engine::Engine::Instance().SetClock(std::make_unique<engine::TestClock>(1.0));
  std::vector<float> ticks;
  for (int frame = 0; frame < 8; ++frame) {
    Step();
    // A tick shows itself by moving lastGCTime. At 3 s the gap is exactly 3 and nothing runs; at 4
    // s it does. The gap is again exactly 3 at 7 s, so the next one comes at 8 s.
    float before = LuaManager::lastGCTime;
    LuaManager::Instance().Update();
    if (LuaManager::lastGCTime != before) ticks.push_back(LuaManager::lastGCTime);
  }
  // Game time 1..8: the tick runs when more than 3 s have passed since the last one.
  EXPECT_EQ(ticks, (std::vector<float>{4.f, 8.f}));
}

TEST_F(LuaManagerHost, LeakWatchChecksEvery30AndReportsEvery300Updates) {
  // The call is a switch: this one turns the watch on and writes its start line, and the same call
  // further down turns it off.
  LuaManager::StartMemoryLeakCheck();
  EXPECT_EQ(InfoCount("Start, PotentialLeakCount:"), 1);
  Run("hoard = {}");
  int linesBefore = static_cast<int>(Info().size());
  // 29 updates stay just below the first check, and the update after them triggers it.
  for (int i = 0; i < 29; ++i) LuaManager::Instance().Update();
  EXPECT_EQ(InfoCount("Update, PotentialLeakCount:"), 0);
  LuaManager::Instance().Update();
  EXPECT_EQ(InfoCount("Update, PotentialLeakCount:"), 1);
  // 269 more updates bring the total to 299. Checks fell on 30, 60 and so on up to 270, which
  // makes 9.
  for (int i = 30; i < 299; ++i) LuaManager::Instance().Update();
  EXPECT_EQ(InfoCount("Update, PotentialLeakCount:"), 9);
  int beforeReport = static_cast<int>(Info().size());
  LuaManager::Instance().Update();  // update 300: a check, then the report
  EXPECT_EQ(InfoCount("Update, PotentialLeakCount:"), 10);
  // Update 300 is a multiple of both intervals, so it adds two lines, one for the check and one
  // for the report.
  EXPECT_EQ(static_cast<int>(Info().size()), beforeReport + 2);
  EXPECT_EQ(LuaManager::Instance().tick, 300);
  EXPECT_GT(static_cast<int>(Info().size()), linesBefore);
  LuaManager::StartMemoryLeakCheck();  // off again
  EXPECT_TRUE(LuaManager::m_MemoryCheckerFinish);
  for (int i = 0; i < 60; ++i) LuaManager::Instance().Update();
  EXPECT_EQ(InfoCount("Update, PotentialLeakCount:"), 10);
  // With the watch off the counter stands still, so the 60 updates above neither advance it nor
  // cause a check.
  EXPECT_EQ(LuaManager::Instance().tick, 300);
}

TEST_F(LuaManagerHost, UpdateEventCallsLuaAndHostListenersAndRemovesThemByIdentity) {
  Run(R"(
got = {}
function onFrame(dt) got[#got + 1] = dt end
LuaManager.AddUpdateEvent(onFrame)
)");
  int hostCalls = 0;
  // Kept in a variable because removal goes by identity: the same callback must be handed back
  // later, not another one with the same body.
  auto host = Callback<float>::FromFunction([&](float) { ++hostCalls; });
  LuaManager::AddUpdateEvent(host);
  Step();
  LuaManager::Instance().Update();
  EXPECT_EQ(Eval("#got").As<int>(), 1);
  // The frame time travels as a float and is read as a double, so it is compared with a tolerance.
  EXPECT_NEAR(Eval("got[1]").As<double>(), 0.02, 1e-6);
  // Passing the same Lua function again must find the listener added from the script; the count of
  // 0 below shows that both are gone.
  Run("LuaManager.RemoveUpdateEvent(onFrame)");
  LuaManager::RemoveUpdateEvent(host);
  EXPECT_EQ(LuaManager::UpdateEventCount(), 0);
  LuaManager::Instance().Update();
  EXPECT_EQ(Eval("#got").As<int>(), 1);
  EXPECT_EQ(hostCalls, 1);
}

TEST_F(LuaManagerHost, PrintWritesAnInformationLine) {
  Run("print('hello', 3)");
  // As with Lua's own print, the values are turned into text and joined by a tab, giving one line
  // per call.
  EXPECT_EQ(InfoCount("hello\t3"), 1);
}

}  // namespace
}  // namespace skiff::test
