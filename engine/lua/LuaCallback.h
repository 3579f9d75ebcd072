// Lua functions where the host wants a callback, and host callbacks handed to Lua.
//
// A Lua function becomes a Callback<Args...> whose target holds a reference to the function
// (released with the last copy of the callback). Its identity is the function: two callbacks
// made from the same Lua function compare equal, so a listener added from Lua is removed from
// Lua by passing the same function again. A host callback pushed to Lua is a C closure; handed
// back, it is the same host callback again (identity kept both ways). std::function parameters
// (shapes with a result, such as (double, double) -> double or () -> bool) convert the same way,
// without identity.
#pragma once

#include <lua.hpp>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "engine/Callback.h"
#include "engine/lua/Boundary.h"
#include "engine/lua/Stack.h"

namespace skiff::engine::lua {

template <class... Args>
class LuaCallbackTarget final : public CallbackTarget<Args...> {
 public:
  explicit LuaCallbackTarget(LuaFunction function) : function_(std::move(function)) {}
  // A Lua error in the function comes out as LuaException with its traceback.
  void Invoke(Args... args) override { function_.template Invoke<void>(std::forward<Args>(args)...); }
  bool IsSameAs(const CallbackTarget<Args...>& other) const override {
    auto* lua = dynamic_cast<const LuaCallbackTarget*>(&other);
    return lua != nullptr && lua->function_.RawEquals(function_);
  }
  bool Expired() const override { return !function_.stateAlive(); }
  const LuaFunction& function() const { return function_; }

 private:
  LuaFunction function_;
};

namespace detail {

// A host function object inside a Lua userdata (the upvalue of the closure Lua calls).
template <class F>
struct HostFunctionBox {
  static const char* MetaName() { return typeid(HostFunctionBox).name(); }
  static int Gc(lua_State* L) {
    static_cast<F*>(lua_touserdata(L, 1))->~F();
    return 0;
  }
  static void PushClosure(lua_State* L, F f, lua_CFunction trampoline) {
    new (lua_newuserdatauv(L, sizeof(F), 0)) F(std::move(f));
    if (luaL_newmetatable(L, MetaName())) {
      lua_pushcfunction(L, Gc);
      lua_setfield(L, -2, "__gc");
    }
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, trampoline, 1);
  }
  static F* FromClosure(lua_State* L, int index, lua_CFunction trampoline) {
    if (lua_tocfunction(L, index) != trampoline) return nullptr;
    lua_getupvalue(L, index, 1);
    auto* f = static_cast<F*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return f;
  }
};

template <class R, class... Args>
int CallHostFunction(lua_State* L, const std::function<R(Args...)>& f) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    std::tuple<std::decay_t<Args>...> args{Stack<std::decay_t<Args>>::Get(L, static_cast<int>(I) + 1)...};
    if constexpr (std::is_void_v<R>) {
      f(std::get<I>(args)...);
      return 0;
    } else {
      Stack<std::decay_t<R>>::Push(L, f(std::get<I>(args)...));
      return 1;
    }
  }
  (std::index_sequence_for<Args...>());
}

template <class... Args>
std::string FunctionTypeName(const std::string& result) {
  std::string out = "fun(";
  int i = 0;
  // Appends piece by piece: g++ 12 misreports `"literal" + std::string` here (-Wrestrict).
  ((out.append(i ? ", p" : "p").append(std::to_string(i + 1)).append(": ").append(Stack<std::decay_t<Args>>::Name()),
    ++i),
   ...);
  out += ")";
  if (!result.empty()) out += ": " + result;
  return out;
}

}  // namespace detail

template <class... Args>
struct Stack<Callback<Args...>> {
  using CB = Callback<Args...>;
  using Box = detail::HostFunctionBox<CB>;
  static int Trampoline(lua_State* L) {
    auto* cb = static_cast<CB*>(lua_touserdata(L, lua_upvalueindex(1)));
    return RunRaisingLuaErrors(L, [&] {
      std::function<void(Args...)> f = [cb](Args... a) { (*cb)(std::forward<Args>(a)...); };
      return detail::CallHostFunction(L, f);
    });
  }
  static void Push(lua_State* L, const CB& cb) {
    if (!cb) {
      lua_pushnil(L);
      return;
    }
    if (auto* lua = dynamic_cast<LuaCallbackTarget<Args...>*>(cb.target().get())) {
      lua->function().Push(L);
      return;
    }
    Box::PushClosure(L, cb, Trampoline);
  }
  static bool Is(lua_State* L, int i) {
    if (lua_isnoneornil(L, i) || lua_isfunction(L, i)) return true;
    if (luaL_getmetafield(L, i, "__call") == LUA_TNIL) return false;
    lua_pop(L, 1);
    return true;
  }
  static CB Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return CB();
    if (CB* host = Box::FromClosure(L, i, Trampoline)) return *host;
    return CB::FromTarget(std::make_shared<LuaCallbackTarget<Args...>>(LuaFunction(L, i)));
  }
  static std::string Name() { return detail::FunctionTypeName<Args...>(""); }
};

template <class R, class... Args>
struct Stack<std::function<R(Args...)>> {
  using F = std::function<R(Args...)>;
  using Box = detail::HostFunctionBox<F>;
  static int Trampoline(lua_State* L) {
    auto* f = static_cast<F*>(lua_touserdata(L, lua_upvalueindex(1)));
    return RunRaisingLuaErrors(L, [&] { return detail::CallHostFunction(L, *f); });
  }
  static void Push(lua_State* L, const F& f) {
    if (!f) lua_pushnil(L);
    else Box::PushClosure(L, f, Trampoline);
  }
  static bool Is(lua_State* L, int i) { return Stack<Callback<>>::Is(L, i); }
  static F Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return F();
    if (F* host = Box::FromClosure(L, i, Trampoline)) return *host;
    LuaFunction lua(L, i);
    return [lua](Args... a) -> R { return lua.template Invoke<R>(std::forward<Args>(a)...); };
  }
  static std::string Name() {
    if constexpr (std::is_void_v<R>) return detail::FunctionTypeName<Args...>("");
    else return detail::FunctionTypeName<Args...>(Stack<std::decay_t<R>>::Name());
  }
};

}  // namespace skiff::engine::lua
