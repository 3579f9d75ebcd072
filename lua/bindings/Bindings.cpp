#include "lua/bindings/Bindings.h"

#include "engine/lua/Lua.h"

namespace skiff::lua {

void BindFramework(engine::lua::LuaState& state) {
  engine::lua::BindMath(state);
  engine::lua::BindEngine(state);
  BindCore(state);
  BindUtil(state);
  BindDefinitions(state);
  BindHotupdate(state);
  BindAssets(state);
  BindUi(state);
  BindLibrary(state);
  BindApplication(state);
  BindLuaHost(state);
  BindSdkInfo(state);
  BindProcedures(state);
  BindDebug(state);
  BindFiles(state);
  BindBundles(state);
  BindLuaManager(state);
}

void JoinSharedTable(engine::lua::LuaState& state, const std::string& name, const engine::lua::LuaValue& existing,
                     const engine::lua::LuaTable& mine) {
  if (existing.luaType() != LUA_TTABLE) return;
  auto shared = existing.As<engine::lua::LuaTable>();
  if (shared.RawEquals(mine)) return;
  mine.ForEach([&](const engine::lua::LuaValue& key, const engine::lua::LuaValue& value) {
    if (key.kind() == engine::lua::LuaValue::Kind::String) shared.RawSet(key.As<std::string>(), value);
  });
  state.SetGlobal(name, shared);
}

}  // namespace skiff::lua
