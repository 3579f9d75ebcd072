/*
 * Lets a Lua script steer a movement by forwarding the movement's steps to functions found in the
 * script's environment. Construction only stores the script name and the values meant for it; the
 * first OnCreate runs the script and looks its functions up once. The later steps call the stored
 * function if there is one and otherwise do no more than their own state change. Host values cross
 * into Lua through one conversion, which also fills the array tables.
 */
#include "motion/IMovementLua.h"

#include "engine/lua/Lua.h"
#include "lua/LuaManager.h"
#include "motion/internal/Args.h"

namespace skiff {

using engine::lua::LuaFunction;
using engine::lua::LuaTable;
using engine::lua::LuaValue;
using motion_internal::ArgAt;

struct IMovementLua::Script {
  LuaTable scriptEnv;
  LuaFunction luaAwake, luaOnRefresh, luaReturn, luaStartMovement, luaOnUpdate;
};

namespace {

// One host value of an argument list as Lua sees it (nil for what Lua cannot hold).
LuaValue ToLua(lua_State* L, const std::any& value) {
  // any_cast matches the exact stored type and converts nothing, so a value stored as long or
  // unsigned fails these tests and ends as nil.
  if (const auto* v = std::any_cast<LuaValue>(&value)) return *v;
  if (const auto* v = std::any_cast<std::string>(&value)) return *v;
  if (const auto* v = std::any_cast<const char*>(&value)) return std::string(*v);
  if (const auto* v = std::any_cast<float>(&value)) return *v;
  if (const auto* v = std::any_cast<double>(&value)) return *v;
  if (const auto* v = std::any_cast<int>(&value)) return *v;
  if (const auto* v = std::any_cast<bool>(&value)) return *v;
  if (const auto* v = std::any_cast<engine::Transform*>(&value)) return LuaValue::Of(L, *v);
  return LuaValue();
}

LuaTable ArrayTable(engine::lua::LuaState& state, const ObjectArgs& values) {
  LuaTable table = state.NewTable();
  lua_Integer index = 1;
  // The index moves on for a nil too, so positions keep the argument order: {5, "a"} gives t[1] =
  // 5 and t[2] = "a".
  for (const auto& value : values) table.RawSet(index++, ToLua(state.get(), value));
  return table;
}

}  // namespace

IMovementLua::IMovementLua() = default;
IMovementLua::~IMovementLua() = default;

IMovementLua::IMovementLua(const ObjectArgs& args)
    : m_scriptName(ArgAt<std::string>(args, 0)), m_awakeArgs(ArgAt<ObjectArgs>(args, 1)), m_awakePending(true) {}

// The script needs "this", which exists only once the movement is shared: so it runs at the first
// hand-out, right after construction, before anything else can reach the movement.
void IMovementLua::RunScript() {
  engine::lua::LuaState* state = LuaManager::LuaState();
  if (state == nullptr) return;
  std::shared_ptr<IMovement> self = shared_from_this();  // as Lua passes movements back
  m_script = std::make_unique<Script>();
  m_script->scriptEnv = LuaManager::DoString(m_scriptName, {}, [&](const LuaTable& env) { env.Set("this", self); });
  const LuaTable& env = m_script->scriptEnv;
  auto read = [&](const char* name) { return env.Get<LuaFunction>(name); };
  m_script->luaAwake = read("Awake");
  m_script->luaOnRefresh = read("OnRefresh");
  m_script->luaReturn = read("Return");
  m_script->luaStartMovement = read("StartMovement");
  m_script->luaOnUpdate = read("OnUpdate");
  // Awake runs before IMovement::OnCreate is reached, so an assetName it sets is in place for that
  // call.
  if (m_script->luaAwake) m_script->luaAwake.Invoke<void>(ArrayTable(*state, m_awakeArgs));
}

void IMovementLua::OnRefresh(const ObjectArgs& args) {
  // Reset ahead of the early returns, so a reused movement starts from None even with no script
  // function to call.
  State = iMovementState::None;
  if (!m_script || !m_script->luaOnRefresh) return;
  engine::lua::LuaState* state = LuaManager::LuaState();
  if (state == nullptr) return;
  LuaTable pair = state->NewTable();
  pair.RawSet(1, ArgAt<std::string>(args, 0));
  pair.RawSet(2, ArrayTable(*state, ArgAt<ObjectArgs>(args, 1)));
  m_script->luaOnRefresh.Invoke<void>(pair);
}

bool IMovementLua::OnCreate() {
  if (m_awakePending) {
    // Cleared before the run, so an error thrown out of the script does not make a later OnCreate
    // run it again.
    m_awakePending = false;
    RunScript();
  }
  return IMovement::OnCreate();
}

void IMovementLua::StartMovement() {
  State = iMovementState::Active;
  if (m_script && m_script->luaStartMovement) m_script->luaStartMovement.Invoke<void>();
}

void IMovementLua::OnUpdate(float deltaTime) {
  if (m_script && m_script->luaOnUpdate) m_script->luaOnUpdate.Invoke<void>(deltaTime);
}

}  // namespace skiff
