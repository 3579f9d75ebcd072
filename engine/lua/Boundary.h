// Where host code called by Lua meets Lua's error handling.
//
// Every C function the binding registers runs its body through RunRaisingLuaErrors: a host
// exception (a std::exception of any kind) becomes a Lua error carrying its message, so a Lua
// pcall can catch it and an outer ProtectedCall reports it with the Lua traceback. Lua's own errors are C++
// throws of a non-std type and pass through untouched (no catch-all here, on purpose: catching
// them would break Lua's unwinding).
#pragma once

#include <lua.hpp>

#include <exception>
#include <string>

#include "engine/lua/LuaRef.h"

namespace skiff::engine::lua {

template <class F>
int RunRaisingLuaErrors(lua_State* L, F&& body) {
  std::string message;
  try {
    return body();
  } catch (const LuaException& e) {
    message = e.message();
  } catch (const std::exception& e) {
    message = e.what();
  }
  lua_pushlstring(L, message.data(), message.size());
  message = std::string();
  return lua_error(L);
}

}  // namespace skiff::engine::lua
