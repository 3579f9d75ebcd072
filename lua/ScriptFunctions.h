// Small helpers every Lua-bound object shares: reading a function out of its environment and
// calling an optional one. A reference whose state has gone (the host restarted or shut down)
// reads as absent, so a late engine event never reaches a dead state.
#pragma once

#include <span>
#include <string_view>

#include "engine/lua/Lua.h"

namespace skiff::lua {

// The environment's field `name` (reads fall back to the globals) when it is callable, else empty.
inline engine::lua::LuaFunction FunctionIn(const engine::lua::LuaTable& env, std::string_view name) {
  if (!env.valid()) return {};
  engine::lua::LuaValue value = env.Get(name);
  if (value.luaType() != LUA_TFUNCTION) return {};
  return value.As<engine::lua::LuaFunction>();
}

// Calls the function when there is one; a Lua error reaches the caller.
template <class... A>
void CallIfPresent(const engine::lua::LuaFunction& function, A&&... args) {
  if (function.valid()) function.Invoke<void>(std::forward<A>(args)...);
}

}  // namespace skiff::lua
