// The rest of LuaManager in Lua: the life cycle (a script's restart or shutdown waits for the
// next frame, see LuaManager), the per-frame call, values by dotted path (any Lua value; a list
// of them, a Lua sequence, for GetParamList) and DoString with a list of LuaParameter objects, whose values are
// any Lua values.
#include "engine/lua/Lua.h"
#include "lua/LuaManager.h"
#include "lua/LuaParameter.h"
#include "lua/bindings/Bindings.h"

namespace skiff::lua {

using namespace engine::lua;

void BindLuaManager(LuaState& s) {
  BindClass<LuaParameter>(s, "LuaParameter")
      .Constructor<std::string, LuaValue>(Params{"name", "value"})
      .Field("name", &LuaParameter::name)
      .Property("value", [](lua_State* L, const LuaParameter& p) {
        p.value(L);
        LuaValue value = LuaValue::FromStack(L, -1);
        lua_pop(L, 1);
        return value;
      });

  BindClass<LuaManager>(s, "LuaManager")
      .Method("StartUp", &LuaManager::StartUp)
      .Method("ReStartUp", &LuaManager::ReStartUpFromScript)
      .Method("ShutDown", &LuaManager::ShutDownFromScript, Params{"isDestory"})
      .Method("Update", &LuaManager::Update)
      .Static("GetParam", [](std::string paramPath) { return LuaManager::GetParam<LuaValue>(paramPath); }, Params{"paramPath"})
      // A sequence (1-based, as Lua lists are); empty when the path names no table.
      .Static("GetParamList", [](lua_State* L, std::string paramPath) {
        LuaTable list = LuaState::From(L).NewTable();
        lua_Integer i = 0;
        for (const LuaValue& v : LuaManager::GetParamList<LuaValue>(paramPath)) list.RawSet(++i, v);
        return list;
      }, Params{"paramPath"})
      .Static("DoString", [](std::string filename, std::optional<std::vector<LuaParameter>> parameters) {
        return LuaManager::DoString(filename, parameters.value_or(std::vector<LuaParameter>{}));
      }, Params{"filename", "parameters"});
}

}  // namespace skiff::lua
