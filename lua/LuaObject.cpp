#include "lua/LuaObject.h"

#include "lua/LuaManager.h"
#include "lua/ScriptFunctions.h"

namespace skiff {

LuaObject::LuaObject(std::string targetscriptName) : scriptName(std::move(targetscriptName)) { AwakeProcess(); }

void LuaObject::AwakeProcess() {
  scriptEnv = LuaManager::DoString(scriptName, {LuaParameter("this", this)},
                                   [](const engine::lua::LuaTable& env) { env.RawSet("LuaScriptEnv", env); });
}

std::optional<engine::lua::LuaValues> LuaObject::ReflectLuaMethod(const std::string& methodName,
                                                                  const engine::lua::LuaValues& param) {
  auto function = lua::FunctionIn(scriptEnv, methodName);
  if (!function.valid()) return std::nullopt;
  return function.Call(param);
}

engine::lua::LuaFunction LuaObject::GetLuaMethod(const std::string& methodName) const {
  return lua::FunctionIn(scriptEnv, methodName);
}

}  // namespace skiff
