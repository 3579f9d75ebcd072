// LuaObject: a plain host object bound to a Lua script, with calls into the script by name.
// The script runs once, at construction, in an environment holding "LuaScriptEnv" (the
// environment itself) and "this" (the object). The environment lives as long as the object.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "engine/lua/Lua.h"

namespace skiff {

class LuaObject {
 public:
  explicit LuaObject(std::string targetscriptName);

  engine::lua::LuaTable scriptEnv;
  std::string scriptName;

  engine::lua::LuaTable GetLuaTable() const { return scriptEnv; }
  // The function's results, or nullopt when the environment has no such function.
  std::optional<engine::lua::LuaValues> ReflectLuaMethod(const std::string& methodName,
                                                         const engine::lua::LuaValues& param = {});
  // The first result as T; T{} when there is no such function or no result. A result that does
  // not convert to T is an invalid-cast error (std::bad_cast).
  template <class T>
  T ReflectLuaMethod(const std::string& methodName, const engine::lua::LuaValues& param = {});
  // The environment's field as a function, or an empty reference.
  engine::lua::LuaFunction GetLuaMethod(const std::string& methodName) const;

 protected:
  void AwakeProcess();

 private:
  engine::lua::WeakAnchor anchor_;
};

template <class T>
T LuaObject::ReflectLuaMethod(const std::string& methodName, const engine::lua::LuaValues& param) {
  auto results = ReflectLuaMethod(methodName, param);
  if (!results || results->empty() || results->front().isNil()) return T{};
  if (auto converted = results->front().TryAs<T>()) return *converted;
  throw std::bad_cast();
}

}  // namespace skiff
