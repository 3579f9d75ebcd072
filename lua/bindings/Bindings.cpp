/*
 * Binds the framework's classes into a Lua state and holds two helpers: one turns Lua values into
 * format arguments, the other merges members into a table that several targets share.
 * BindFramework runs the engine's own bindings first and the framework's after them. JoinMembers
 * is the last step of JoinSharedTable: it receives the table that held the name before and the
 * newly bound one, copies the new members into the older table and makes that the global again.
 */
#include "lua/bindings/Bindings.h"

#include "engine/lua/Lua.h"

namespace skiff::lua {

namespace detail {

std::vector<FormatArg> FormatArgsOf(const engine::lua::LuaValues& values) {
  using engine::lua::LuaValue;
  std::vector<FormatArg> args;
  args.reserve(values.size());
  for (const LuaValue& v : values) {
    switch (v.kind()) {
      // A nil still produces an argument, so later values keep their positions: (1, nil, 2.5)
      // becomes an integer, a null and a double.
      case LuaValue::Kind::Nil:
        args.emplace_back(nullptr);
        break;
      case LuaValue::Kind::Boolean:
        args.emplace_back(v.As<bool>());
        break;
      case LuaValue::Kind::Integer:
        args.emplace_back(v.As<std::int64_t>());
        break;
      case LuaValue::Kind::Number:
        args.emplace_back(v.As<double>());
        break;
      default:
        args.emplace_back(v);
        break;  // Lua's tostring, owned by the argument
    }
  }
  return args;
}

}  // namespace detail

void BindFramework(engine::lua::LuaState& state) {
  engine::lua::BindMath(state);
  engine::lua::BindEngine(state);
  BindCore(state);
  BindUtil(state);
  BindDefinitions(state);
  BindHotupdate(state);
  BindAssets(state);
  BindUi(state);
  BindUiWidgets(state);
  BindPhysics(state);
  BindAudio(state);
  BindLibrary(state);
  BindApplication(state);
  BindTween(state);
  BindLuaHost(state);
  BindSdkInfo(state);
  BindProcedures(state);
  BindProcedureLua(state);
  BindDebug(state);
  BindFiles(state);
  BindBundles(state);
  BindScenePools(state);
  BindLuaManager(state);
}

void detail::JoinMembers(engine::lua::LuaState& state, const std::string& name, const engine::lua::LuaValue& existing,
                         const engine::lua::LuaTable& mine) {
  if (existing.luaType() != LUA_TTABLE) return;  // the name is ours now, accessors and all
  auto shared = existing.As<engine::lua::LuaTable>();
  // When both are the same table the members are already in place, and there is nothing to move.
  if (shared.RawEquals(mine)) return;
  mine.ForEach([&](const engine::lua::LuaValue& key, const engine::lua::LuaValue& value) {
    // A member that exists in both tables takes the newer value. Keys that are not strings are
    // left behind.
    if (key.kind() == engine::lua::LuaValue::Kind::String) shared.RawSet(key.As<std::string>(), value);
  });
  // Static fields and properties are reached through the class table's metatable: they move
  // into the shared table's, which a bound class table has. A plain table has none to take them.
  if (engine::lua::LuaTable meta = mine.Metatable(); meta.valid()) {
    const engine::lua::LuaTable sharedMeta = shared.Metatable();
    for (const char* accessors : {"__getters", "__setters"}) {
      auto table = meta.RawGet<engine::lua::LuaValue>(accessors);
      if (table.luaType() != LUA_TTABLE) continue;
      table.As<engine::lua::LuaTable>().ForEach(
          [&](const engine::lua::LuaValue& key, const engine::lua::LuaValue& value) {
            // Looked up inside the loop, so a plain shared table is refused only when there really
            // is an accessor to move, and the error can name it.
            auto target =
                sharedMeta.valid() ? sharedMeta.RawGet<engine::lua::LuaValue>(accessors) : engine::lua::LuaValue();
            if (target.luaType() != LUA_TTABLE)
              throw engine::lua::LuaException("'" + name + "' is shared but not a class table: its member '" +
                                              key.ToString() + "' must be a function, not a static field or property");
            target.As<engine::lua::LuaTable>().RawSet(key.As<std::string>(), value);
          });
    }
  }
  state.SetGlobal(name, shared);
}

}  // namespace skiff::lua
