// Lua procedures, components and objects driven through their life cycles by the test clock.
#include "LuaHostFixture.h"
#include "engine/SceneObject.h"
#include "lua/LuaBehaviour.h"
#include "lua/LuaObject.h"
#include "lua/LuaVectorEx.h"
#include "lua/ProcedureLua.h"
#include "startup/definitions/ProcedureMgr.h"

namespace skiff::test {
namespace {

using engine::SceneObject;
using engine::lua::LuaException;
using engine::lua::LuaValue;

// Runs Lua scripts behind procedures, behaviours and plain Lua objects, and checks which hooks are
// called, in what order, and what is let go at the end. Scripts report through the global function
// record, which appends to a global list that Calls joins into one string for comparison. Script
// environments can read globals, so record is reachable from each script while a script's own
// plain assignments stay in its environment. Frames come from Step, whereas procedure updates are
// called by hand, which lets a test decide exactly when a script sees one.
class LuaBound : public LuaHostTest {
 protected:
  // The host's SetUp must come first, because it resets the Lua state that record is then defined
  // in.
  void SetUp() override {
    LuaHostTest::SetUp();
    ProcedureMgr::ResetForTests();
    Run("calls = {}; function record(what) calls[#calls + 1] = what end");
  }
  // Procedures go before the host does, so the Lua tables they hold are released while their state
  // still exists.
  void TearDown() override {
    ProcedureMgr::ResetForTests();
    LuaHostTest::TearDown();
  }
  // Lua lists count from 1, so the comma is added from the second entry on: {"a", "b"} gives
  // "a,b", and an empty list gives an empty string.
  std::string Calls() {
    std::string out;
    auto list = Lua().Globals().RawGet("calls").As<engine::lua::LuaTable>();
    for (lua_Integer i = 1; i <= list.Length(); ++i) out += (i > 1 ? "," : "") + list.Get(i).As<std::string>();
    return out;
  }
  // A jump completes over several frames; 20 is a limit that turns a stuck jump into a failure.
  // The ASSERT leaves this helper only, so the calling test carries on after it.
  void Jump(const std::string& name, bool initOther = false) {
    auto task = ProcedureMgr::JumpTo(name, initOther, {});
    for (int i = 0; i < 20 && !task.IsCompleted(); ++i) Step();
    ASSERT_TRUE(task.IsCompleted());
    task.Result();
  }
};

TEST_F(LuaBound, ProcedureLuaRunsItsScriptOnEveryEntryInAFreshEnvironment) {
  // The script reads marker before setting it. A second run in the same environment would
  // therefore record "run:set" instead of "run:nil".
  Script("Battle", R"(
record("run:" .. tostring(marker))
marker = "set"
function OnInit() record("OnInit:" .. this.ProcedureName) end
function OnUpdate() record("OnUpdate") end
function OnFixedUpdate() record("OnFixedUpdate") end
function OnInitOther() record("OnInitOther") end
function OnDestory() record("OnDestory") end
)");
  Script("Idle", "");
  Run("ProcedureMgr.CreateProcedureLua('Battle', 'Battle')");
  ProcedureLua::CreateProcedureLua("Idle", "Idle");
  // The procedure was created from Lua; the cast confirms that it was registered under its name as
  // a ProcedureLua.
  auto* battle = dynamic_cast<ProcedureLua*>(ProcedureMgr::GetProcedure("Battle"));
  ASSERT_NE(battle, nullptr);
  // Creating a procedure does not run its script, so there is no environment until the first
  // entry.
  EXPECT_FALSE(battle->GetLuaTable().valid());
  Jump("Battle");
  ProcedureMgr::Update();
  ProcedureMgr::FixedUpdate();
  // Holding the first table keeps it from being collected, so its address cannot be reused and the
  // comparison below stays meaningful.
  auto firstEnv = battle->GetLuaTable();
  Jump("Idle");
  Jump("Battle");
  // Leaving for Idle records OnDestory, and coming back runs the script from the top. OnInitOther
  // is absent because these jumps pass initOther as false.
  EXPECT_EQ(Calls(), "run:nil,OnInit:Battle,OnUpdate,OnFixedUpdate,OnDestory,run:nil,OnInit:Battle");
  EXPECT_FALSE(firstEnv.RawEquals(battle->GetLuaTable()));
  EXPECT_TRUE(Eval("marker").isNil());
}

TEST_F(LuaBound, ProcedureLuaEnteredWithInitOtherWaitsForTheScriptToSetInited) {
  // OnInit does not set Inited; the script does so in its first OnUpdate, which gives the test a
  // point at which it can hold the jump back.
  Script("Loading", R"(
function OnInit() record("OnInit") end
function OnInitOther() record("OnInitOther") end
function OnUpdate() if not this.Inited then this.Inited = true end end
)");
  auto* loading = ProcedureLua::CreateProcedureLua("Loading", "Loading");
  auto task = ProcedureMgr::JumpTo("Loading", true, {});
  // Stepping frames does not call the procedure's OnUpdate, so Inited stays false and OnInitOther
  // is held back however many of these frames pass.
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(Calls(), "OnInit");
  ProcedureMgr::Update();  // the script marks itself ready
  for (int i = 0; i < 5 && !task.IsCompleted(); ++i) Step();
  EXPECT_TRUE(task.IsCompleted());
  EXPECT_TRUE(loading->Inited);
  EXPECT_EQ(Calls(), "OnInit,OnInitOther");
}

// Records each hook as it is called. Awake also shows whether the level parameter was set, as
// "nil" if not, and ui.refresh gives CallFunc a function inside a table and a result to check.
const char* kEveryHook = R"(
function Awake() record("Awake:" .. this.sceneObject.name .. ":" .. tostring(level)) end
function OnEnable() record("OnEnable") end
function Start() record("Start") end
function Update() record("Update") end
function LateUpdate() record("LateUpdate") end
function FixedUpdate() record("FixedUpdate") end
function OnDisable() record("OnDisable") end
function OnDestroy() record("OnDestroy") end
function RefreshData(d) record("RefreshData:" .. d) end
ui = { refresh = function(n) record("refresh:" .. n); return n * 2 end }
)";

TEST_F(LuaBound, LuaBehaviourForwardsItsLifeCycleInOrder) {
  Script("Hero", kEveryHook);
  engine::Engine::Instance().SetClock(std::make_unique<engine::TestClock>(0.02));
  auto* object = SceneObject::Create("HeroObject");
  // On an active object AddComponent would try to bind at once, before the script name and
  // parameter are set. Keeping it inactive delays that until SetActive(true).
  object->SetActive(false);
  auto* behaviour = object->AddComponent<LuaBehaviour>();
  behaviour->scriptName = "Hero";
  behaviour->SetParameter("level", LuaValue(3));
  object->SetActive(true);  // created: bound now
  Step(2);
  behaviour->RefreshData(LuaValue("x"));
  behaviour->SetEnabled(false);
  // A second holder of the environment tells whether the component let its own go; the
  // component itself is freed once destroyed.
  const auto env = behaviour->GetLuaTable();
  // The two holders are the component and the local variable above.
  EXPECT_EQ(env.useCount(), 2);
  // Destroy takes effect during the next frame, so the Step is needed before OnDestroy can be
  // expected.
  engine::Destroy(object);
  Step();
  // Two frames give two rounds of Update and LateUpdate with one FixedUpdate between them.
  // OnDisable appears once: it was recorded by SetEnabled(false), and destroying an already
  // disabled component does not repeat it.
  EXPECT_EQ(Calls(),
            "Awake:HeroObject:3,OnEnable,Start,Update,LateUpdate,FixedUpdate,Update,LateUpdate,RefreshData:x,OnDisable,"
            "OnDestroy");
  EXPECT_EQ(env.useCount(), 1);
}

TEST_F(LuaBound, LuaBehaviourWithOnlyUpdateGetsOnlyUpdate) {
  // The script defines a single hook; the others are missing and must be skipped without an error
  // on creation, stepping and destruction.
  Script("Ticker", "function Update() record('Update') end");
  auto* object = SceneObject::Create("T");
  object->SetActive(false);
  object->AddComponent<LuaBehaviour>()->scriptName = "Ticker";
  object->SetActive(true);
  Step(2);
  engine::DestroyImmediate(object);
  EXPECT_EQ(Calls(), "Update,Update");
}

TEST_F(LuaBound, LuaBehaviourWithoutANameLogsAndBindsLaterOnce) {
  Script("Late", "record('run:' .. tostring(level)); function Awake() record('Awake') end");
  auto* object = SceneObject::Create("Nameless");
  // The object is active, so binding is attempted inside AddComponent while the script name is
  // still empty. That logs one error and leaves the component unbound but usable.
  auto* behaviour = object->AddComponent<LuaBehaviour>();
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "对象：Nameless,挂载的Lua脚本名称为空。");
  EXPECT_FALSE(behaviour->GetLuaTable().valid());
  int finished = 0;
  behaviour->SetLuaStateFinishCallbacl(Action::FromFunction([&] { ++finished; }));
  behaviour->SetParameter("level", LuaValue(3));
  behaviour->scriptName = "Late";
  // The first call binds and runs the script; the second finds it bound and does nothing, so
  // neither the script body nor the finish callback runs twice.
  behaviour->LuaInit();
  behaviour->LuaInit();
  behaviour->SetParameter("level", LuaValue(9));  // too late to reach the script
  behaviour->LuaInit();
  EXPECT_EQ(Calls(), "run:3,Awake");
  EXPECT_EQ(finished, 1);
  // The value is still 3 because the last LuaInit did not bind again, and a parameter reaches the
  // script only while binding.
  EXPECT_EQ(behaviour->GetLuaTable().RawGet("level").As<int>(), 3);
}

TEST_F(LuaBound, CallFuncFollowsADottedPathOnceAndRemembersMisses) {
  Script("Hero", kEveryHook);
  auto* behaviour = SceneObject::Create("H")->AddComponent<LuaBehaviour>();
  behaviour->scriptName = "Hero";
  behaviour->LuaInit();
  // The path is followed from the script's environment: the table ui, then its function refresh,
  // which returns 4 * 2 = 8.
  auto results = behaviour->CallFunc("ui.refresh", {LuaValue(4)});
  ASSERT_TRUE(results);
  EXPECT_EQ(results->at(0).As<int>(), 8);
  // Replacing the function in the script does not change what the cached name calls.
  behaviour->GetLuaTable().RawGet("ui").As<engine::lua::LuaTable>().RawSet("refresh", LuaValue());
  EXPECT_TRUE(behaviour->CallFunc("ui.refresh", {LuaValue(1)}));
  EXPECT_FALSE(behaviour->CallFunc("ui.missing"));
  Run("function ui_missing_later() end");
  EXPECT_FALSE(behaviour->CallFunc("ui.missing"));
  EXPECT_EQ(Calls(), "Awake:H:nil,refresh:4,refresh:1");
}

TEST_F(LuaBound, LuaObjectCallsByNameAndConverts) {
  // Echo returns two values to show that the untyped call passes all of them on. Self checks that
  // the environment holds itself as LuaScriptEnv and has this set.
  Script("Helper", R"(
function Five() return 5 end
function Echo(a, b) return a, b end
function Self() return LuaScriptEnv == _ENV and this ~= nil end
)");
  LuaObject object("Helper");
  // The typed form converts the result, so the number 5 arrives as "5". A missing method yields
  // the type's default value, 0 or an empty string.
  EXPECT_EQ(object.ReflectLuaMethod<std::string>("Five"), "5");
  EXPECT_EQ(object.ReflectLuaMethod<int>("Missing"), 0);
  EXPECT_EQ(object.ReflectLuaMethod<std::string>("Missing"), "");
  EXPECT_TRUE(object.ReflectLuaMethod<bool>("Self"));
  // Without a type there is no default to give, so a missing method is reported as an empty
  // optional.
  EXPECT_FALSE(object.ReflectLuaMethod("Missing"));
  auto echoed = object.ReflectLuaMethod("Echo", {LuaValue("a"), LuaValue(2)});
  ASSERT_TRUE(echoed);
  EXPECT_EQ(echoed->size(), 2u);
  EXPECT_TRUE(object.GetLuaMethod("Five").valid());
  EXPECT_FALSE(object.GetLuaMethod("Missing").valid());
  // Unlike a missing method, one that exists but returns something unconvertible raises an error;
  // falling back to 0 would hide the wrong type.
  EXPECT_THROW(object.ReflectLuaMethod<int>("Echo", {LuaValue("not a number")}), std::bad_cast);
}

// A closure that keeps `this` beyond its object must find the object gone, not its memory: the
// object is collected in between, from Lua (its only owner) and from the host.
TEST_F(LuaBound, ThisKeptByAClosureReadsAsGoneOnceTheObjectIsCollected) {
  // Writing through _G puts the two closures among the globals, where they outlive the script's
  // environment; a plain assignment would have stayed inside it.
  Script("Keeper", R"(
_G.probe = function() return IsNull(this) end
_G.touch = function() return this.scriptName end
)");
  // The local ends with the do block, leaving the closures' this as the remaining link. If that
  // link kept the object alive, the collection below could never free it.
  Run(R"(do local o = LuaObject.New("Keeper"); assert(not probe() and touch() == "Keeper") end)");
  Run("collectgarbage(); collectgarbage()");
  EXPECT_TRUE(Eval("probe()").As<bool>());
  try {
    Run("touch()");
    ADD_FAILURE() << "reading through a gone this did not raise";
  } catch (const LuaException& e) {
    EXPECT_NE(std::string(e.what()).find("LuaObject was destroyed"), std::string::npos) << e.what();
  }
  {
    // This object belongs to the host, and creating it runs the script again, so probe now refers
    // to the new this. It must read as gone as soon as the scope ends, with no collection needed.
    LuaObject held("Keeper");
    EXPECT_FALSE(Eval("probe()").As<bool>());
  }
  EXPECT_TRUE(Eval("probe()").As<bool>());
}

TEST_F(LuaBound, ThisOfAProcedureKeptByAClosureReadsAsGoneOnceTheProcedureIsDestroyed) {
  Script("Keeper", "_G.probe = function() return IsNull(this) end");
  {
    // Built directly, not through ProcedureMgr, so the scope owns it and destroys it. OnInit is
    // called by hand because that is what runs the script.
    ProcedureLua procedure("Temporary", "Keeper");
    procedure.OnInit();
    EXPECT_FALSE(Eval("probe()").As<bool>());
  }
  EXPECT_TRUE(Eval("probe()").As<bool>());
}

TEST_F(LuaBound, LuaVectorExGettersShareOneArrayAndAbsentSourcesChangeNothing) {
  auto* a = SceneObject::Create("A");
  auto* b = SceneObject::Create("B");
  a->transform().SetLocalPosition({1, 2, 3});
  b->transform().SetLocalPosition({4, 5, 6});
  Lua().SetGlobal("a", &a->transform());
  Lua().SetGlobal("b", &b->transform());
  // The second getter writes into the array the first one returned, so first[0] reads 4, the x of
  // b, although it was fetched from a. A script that needs both positions must copy the first
  // before asking again.
  Run(R"(
first = LuaVectorEx.GetLocalPosition(a)
second = LuaVectorEx.GetLocalPosition(b)
same = rawequal(first, second) or (first[0] == second[0])
LuaVectorEx.SetLocalPosition(a, nil)
LuaVectorEx.SetScale(a, 2, 2, 2)
)");
  EXPECT_TRUE(Eval("same").As<bool>());
  EXPECT_EQ(Eval("first[0]").As<double>(), 4.0);
  // On the host side the getter hands out a reference to that same static array, not a copy.
  EXPECT_EQ(&LuaVectorEx::GetLocalPosition(a->transform()), &LuaVectorEx::vec3Value);
  // Passing nil as the source left the position as it was.
  EXPECT_EQ(a->transform().localPosition(), (engine::Vector3{1, 2, 3}));
  EXPECT_EQ(a->transform().localScale(), (engine::Vector3{2, 2, 2}));
}

TEST_F(LuaBound, ADestroyedSceneObjectReadsAsGoneInLua) {
  auto* object = SceneObject::Create("Doomed");
  Lua().SetGlobal("doomed", object);
  engine::DestroyImmediate(object);
  // The Lua value outlives the object: IsAlive can still be asked and answers false, while reading
  // a property raises an error.
  EXPECT_FALSE(Eval("doomed:IsAlive()").As<bool>());
  EXPECT_THROW(Run("return doomed.name"), LuaException);
}

// The end step lets go of the step hooks only; enabling, disabling, refreshing and clicking keep
// theirs, as the component documents.
TEST_F(LuaBound, LuaBehaviourEndForgetsOnlyItsStepHooks) {
  // kEveryHook has no click handler, so one is added to fill that slot as well.
  Script("Keeper", std::string(kEveryHook) + "function OnPointerClick(e) record('click') end");
  auto* behaviour = SceneObject::Create("K")->AddComponent<LuaBehaviour>();
  behaviour->scriptName = "Keeper";
  behaviour->LuaInit();
  // The end step is called directly and the object stays alive, so the hook slots can be inspected
  // afterwards.
  behaviour->OnDestroy();
  EXPECT_EQ(Calls(), "Awake:K:nil,OnDestroy");
  // A pointer to member lets a row name the slot to inspect, so kept and released hooks go through
  // one check.
  const struct {
    const char* hook;
    engine::lua::LuaFunction LuaBehaviour::*slot;
    bool kept;
  } cases[] = {
      {"OnEnable", &LuaBehaviour::luaOnEnable, true},
      {"OnDisable", &LuaBehaviour::luaOnDisable, true},
      {"RefreshData", &LuaBehaviour::luaRefreshData, true},
      {"OnPointerClick", &LuaBehaviour::luaPointerClick, true},
      {"Start", &LuaBehaviour::luaStart, false},
      {"Update", &LuaBehaviour::luaUpdate, false},
      {"LateUpdate", &LuaBehaviour::luaLateUpdate, false},
      {"FixedUpdate", &LuaBehaviour::luaFixedUpdate, false},
      {"OnDestroy", &LuaBehaviour::luaOnDestroy, false},
  };
  for (const auto& c : cases) EXPECT_EQ((behaviour->*c.slot).valid(), c.kept) << c.hook;
  // The environment itself is released too, even though some functions from it are still held.
  EXPECT_FALSE(behaviour->GetLuaTable().valid());
}

TEST_F(LuaBound, LuaBehaviourEndLetsGoOfItsScriptEvenWhenOnDestroyFails) {
  Script("Failing", "function OnDestroy() error('end failed') end");
  auto* object = SceneObject::Create("F");
  auto* behaviour = object->AddComponent<LuaBehaviour>();
  behaviour->scriptName = "Failing";
  // Gives the injection list an entry, so that finding it empty later proves it was cleared.
  behaviour->InjectionList.emplace_back(&object->transform());
  behaviour->LuaInit();
  ASSERT_TRUE(behaviour->GetLuaTable().valid());
  // The script's error must reach the caller, but not before the environment and the injection
  // list are let go; otherwise one failing script would keep both alive.
  EXPECT_THROW(behaviour->OnDestroy(), LuaException);
  EXPECT_FALSE(behaviour->GetLuaTable().valid());
  EXPECT_TRUE(behaviour->InjectionList.empty());
}

}  // namespace
}  // namespace skiff::test
