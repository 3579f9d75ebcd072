// What every Lua-bound object shares for reaching its script: reading a function out of its
// environment, calling an optional one, and hook tables.
//
// A hook table names, once, the functions a binding looks for in its script and the member that
// keeps each one (`ScriptHook`): reading the table fills every member at bind time, and a
// forwarder is then one CallIfPresent of its member. A reference whose state has gone (the host
// restarted or shut down) reads as absent, so a late engine event never reaches a dead state.
#pragma once

#include <cstddef>
#include <optional>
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

// Calls a binding's last hook (it has let go of its hook members already); `release` runs after
// it, also when the hook fails, so an end step never keeps its environment.
template <class Release>
void CallLastHook(const engine::lua::LuaFunction& hook, Release&& release) {
  struct AtExit {
    Release& release;
    ~AtExit() { release(); }
  } atExit{release};
  CallIfPresent(hook);
}

// Calls the environment's function `name` with `args`: its results, or nullopt when there is no
// environment or no such function.
inline std::optional<engine::lua::LuaValues> CallIn(const engine::lua::LuaTable& env, std::string_view name,
                                                    const engine::lua::LuaValues& args) {
  engine::lua::LuaFunction function = FunctionIn(env, name);
  if (!function.valid()) return std::nullopt;
  return function.Call(args);
}

// One row of a hook table: the function a script may define and the member of `Owner` that
// keeps it between the engine's calls.
template <class Owner>
struct ScriptHook {
  std::string_view function;
  engine::lua::LuaFunction Owner::*slot;
};

// Fills every member of the table from the environment; a function the script lacks leaves its
// member empty, so its forwarder does nothing.
template <class Owner, std::size_t N>
void ReadHooks(Owner& owner, const engine::lua::LuaTable& env, const ScriptHook<Owner> (&hooks)[N]) {
  for (const ScriptHook<Owner>& hook : hooks) owner.*hook.slot = FunctionIn(env, hook.function);
}

// Empties every member of the table: later forwarders find nothing to call.
template <class Owner, std::size_t N>
void ForgetHooks(Owner& owner, const ScriptHook<Owner> (&hooks)[N]) {
  for (const ScriptHook<Owner>& hook : hooks) (owner.*hook.slot).Reset();
}

}  // namespace skiff::lua
