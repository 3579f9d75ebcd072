/*
 * Runs a script in its own environment while the object is being constructed, so a missing or
 * failing script makes the constructor throw. Later calls look functions up in that environment by
 * name.
 */
#include "lua/LuaObject.h"

#include "lua/LuaManager.h"
#include "lua/ScriptFunctions.h"

namespace skiff {

LuaObject::LuaObject(std::string targetscriptName) : scriptName(std::move(targetscriptName)) { AwakeProcess(); }

void LuaObject::AwakeProcess() {
  // The callback sets LuaScriptEnv before the script runs, so its top-level code can already use
  // it.
  scriptEnv = LuaManager::DoString(scriptName, {LuaParameter::Anchored("this", this, anchor_)},
                                   [](const engine::lua::LuaTable& env) { env.RawSet("LuaScriptEnv", env); });
}

std::optional<engine::lua::LuaValues> LuaObject::ReflectLuaMethod(const std::string& methodName,
                                                                  const engine::lua::LuaValues& param) {
  return lua::CallIn(scriptEnv, methodName, param);
}

engine::lua::LuaFunction LuaObject::GetLuaMethod(const std::string& methodName) const {
  return lua::FunctionIn(scriptEnv, methodName);
}

}  // namespace skiff
