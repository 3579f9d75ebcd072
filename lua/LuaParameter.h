// LuaParameter: a named value handed to a script's environment before the script runs.
//
// The value is any host value the binding can carry; it is kept as a small closure that pushes
// it, because parameters are usually prepared before (or across) the state they land in.
#pragma once

#include <lua.hpp>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/lua/Lua.h"

namespace skiff {

struct LuaParameter {
  std::string name;
  std::function<void(lua_State*)> value;  // pushes the value onto the given stack

  template <class T>
  LuaParameter(std::string parameterName, T parameterValue) : name(std::move(parameterName)) {
    using V = std::decay_t<T>;
    value = [v = V(std::move(parameterValue))](lua_State* L) {
      if constexpr (std::is_same_v<V, const char*>) engine::lua::Stack<std::string>::Push(L, v);
      else engine::lua::Stack<V>::Push(L, v);
    };
  }

  // An object handed as a weak view: the script sees it gone once `anchor` (owned by the object)
  // ends, and nothing in the environment keeps the object alive.
  template <class T>
  static LuaParameter Anchored(std::string parameterName, T* object, const engine::lua::WeakAnchor& anchor) {
    LuaParameter parameter(std::move(parameterName), nullptr);
    parameter.value = [object, &anchor](lua_State* L) { engine::lua::PushAnchored(L, object, anchor); };
    return parameter;
  }
};

}  // namespace skiff
