// Calling host functions from Lua.
//
// A bound function is a Callable kept by the state; Lua holds a C closure whose upvalue points at
// it. Member function pointers take the object from argument 1 (the colon call); free functions
// and lambdas take their parameters from argument 1 on, so a wrap file can bind
// `[](Transform& t, float x) {...}` as a method. Parameters convert by Stack; a parameter that is a
// reference to a host object must be a live object; a trailing VarArgs takes the rest; a
// lua_State* parameter receives the state and consumes no argument. A non-const reference to a
// plain value (`int& residue`, the host's ref and out parameters) takes an optional argument (its
// starting value; nil for an out parameter) and comes back as an extra result after the
// function's own, in parameter order. A function that returns LuaValues returns them as multiple
// results. Functions registered twice under one name form an
// overload set tried in order by argument count and types.
#pragma once

#include <lua.hpp>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/lua/Boundary.h"
#include "engine/lua/Stack.h"

namespace skiff::engine::lua {

struct Callable {
  virtual ~Callable() = default;
  virtual int Call(lua_State* L) = 0;
  // Would these arguments convert? (for choosing among overloads)
  virtual bool Accepts(lua_State* L) const = 0;
  // For annotations: parameter types (Lua names) and the result type ("" for none).
  virtual std::vector<std::string> ParameterTypes() const = 0;
  virtual std::string ResultType() const = 0;
  std::string name;
  // For annotations: the parameters' names as the documentation gives them (without self);
  // empty when the binding named none.
  std::vector<std::string> parameterNames;
};

int CallableEntry(lua_State* L);
// Pushes a C closure calling `callable` (kept alive by the state).
void PushCallable(lua_State* L, Callable* callable);

template <class M>
struct CallOperatorTraits;
template <class R, class C, class... A>
struct CallOperatorTraits<R (C::*)(A...)> {
  using Result = R;
  using Params = std::tuple<A...>;
};
template <class R, class C, class... A>
struct CallOperatorTraits<R (C::*)(A...) const> : CallOperatorTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct CallOperatorTraits<R (C::*)(A...) noexcept> : CallOperatorTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct CallOperatorTraits<R (C::*)(A...) const noexcept> : CallOperatorTraits<R (C::*)(A...)> {};

// Lambdas and other function objects.
template <class F>
struct FunctionTraits : CallOperatorTraits<decltype(&F::operator())> {
  static constexpr bool kMember = false;
};
template <class R, class... A>
struct FunctionTraits<R (*)(A...)> {
  using Result = R;
  using Params = std::tuple<A...>;
  static constexpr bool kMember = false;
};
template <class R, class... A>
struct FunctionTraits<R (*)(A...) noexcept> : FunctionTraits<R (*)(A...)> {};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...)> {
  using Result = R;
  using Params = std::tuple<C&, A...>;
  static constexpr bool kMember = true;
};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) const> {
  using Result = R;
  using Params = std::tuple<const C&, A...>;
  static constexpr bool kMember = true;
};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) noexcept> : FunctionTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) const noexcept> : FunctionTraits<R (C::*)(A...) const> {};

// Result of a bound function that pushed its own results.
struct Pushed {
  int count;
};

// Types that copy when read from a field (set for the math types).
template <class T>
struct IsValueType : std::false_type {};

namespace detail {

template <class T>
concept ObjectType = requires {
  Stack<std::remove_cvref_t<T>>::kObject;
};

// A ref or out parameter: a non-const reference to a plain value.
template <class P>
concept ResultParameter = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>> &&
                          !ObjectType<P> && !std::is_same_v<std::remove_cvref_t<P>, VarArgs>;

// One parameter: how many Lua arguments it takes and how it is read.
template <class P>
struct Arg {
  using D = std::remove_cvref_t<P>;
  static constexpr int kWidth = 1;
  using Stored = std::conditional_t<std::is_lvalue_reference_v<P> && ObjectType<D>, D*, D>;
  static Stored Read(lua_State* L, int i) {
    if constexpr (std::is_lvalue_reference_v<P> && ObjectType<D>) {
      return &ObjectRefAt<D>(L, i);
    } else {
      static_assert(!std::is_lvalue_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>,
                    "a non-const reference parameter must be a host object");
      return Stack<D>::Get(L, i);
    }
  }
  static P Pass(Stored& s) {
    if constexpr (std::is_lvalue_reference_v<P> && ObjectType<D>) return *s;
    else if constexpr (std::is_rvalue_reference_v<P>) return std::move(s);
    else return s;
  }
  static bool Accepts(lua_State* L, int i) { return Stack<D>::Is(L, i); }
  static std::string Name() { return Stack<D>::Name(); }
};
template <ResultParameter P>
struct Arg<P> {
  using D = std::remove_cvref_t<P>;
  static constexpr int kWidth = 1;
  using Stored = D;
  static Stored Read(lua_State* L, int i) { return lua_isnoneornil(L, i) ? D{} : Stack<D>::Get(L, i); }
  static P Pass(Stored& s) { return s; }
  static bool Accepts(lua_State* L, int i) { return lua_isnoneornil(L, i) || Stack<D>::Is(L, i); }
  static std::string Name() { return Stack<D>::Name() + "?"; }
};
template <class P, class S>
int PushIfResultParameter([[maybe_unused]] lua_State* L, [[maybe_unused]] S& stored) {
  if constexpr (ResultParameter<P>) {
    Stack<std::remove_cvref_t<P>>::Push(L, stored);
    return 1;
  } else {
    return 0;
  }
}

template <class P>
void AppendResultParameterName([[maybe_unused]] std::string& names) {
  if constexpr (ResultParameter<P>) names += (names.empty() ? "" : ", ") + Stack<std::remove_cvref_t<P>>::Name();
}

template <>
struct Arg<lua_State*> {
  static constexpr int kWidth = 0;
  using Stored = lua_State*;
  static Stored Read(lua_State* L, int) { return L; }
  static lua_State* Pass(Stored& s) { return s; }
  static bool Accepts(lua_State*, int) { return true; }
  static std::string Name() { return ""; }
};
template <class P>
requires std::is_same_v<std::remove_cvref_t<P>, VarArgs>
struct Arg<P> {
  static constexpr int kWidth = 0;  // takes whatever is left
  using Stored = VarArgs;
  static Stored Read(lua_State* L, int i) {
    VarArgs rest;
    for (int n = lua_gettop(L); i <= n; ++i) rest.values.push_back(LuaValue::FromStack(L, i));
    return rest;
  }
  static P Pass(Stored& s) { return s; }
  static bool Accepts(lua_State*, int) { return true; }
  static std::string Name() { return "..."; }
};

template <class R>
int PushResult(lua_State* L, R&& r) {
  using D = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<D, Pushed>) {
    return r.count;
  } else if constexpr (std::is_same_v<D, LuaValues>) {
    luaL_checkstack(L, static_cast<int>(r.size()) + 1, "too many results");
    for (const auto& v : r) v.Push(L);
    return static_cast<int>(r.size());
  } else if constexpr (std::is_lvalue_reference_v<R> && ObjectType<D> && !std::is_const_v<std::remove_reference_t<R>>) {
    PushPointer(L, &r);  // a reference into the host: shared, not copied
    return 1;
  } else {
    Stack<std::decay_t<R>>::Push(L, std::forward<R>(r));
    return 1;
  }
}

template <class F, class Params>
struct Invoker;
template <class F, class... P>
struct Invoker<F, std::tuple<P...>> {
  template <std::size_t... I>
  static int Call(lua_State* L, F& f, std::index_sequence<I...>) {
    constexpr int widths[] = {Arg<P>::kWidth..., 0};
    int positions[sizeof...(P) + 1] = {};
    int at = 1;
    for (std::size_t k = 0; k < sizeof...(P); ++k) {
      positions[k] = at;
      at += widths[k];
    }
    (void)positions;
    std::tuple<typename Arg<P>::Stored...> args{Arg<P>::Read(L, positions[I])...};
    using R = std::invoke_result_t<F&, P...>;
    int results = 0;
    if constexpr (std::is_void_v<R>) std::invoke(f, Arg<P>::Pass(std::get<I>(args))...);
    else results = PushResult<R>(L, std::invoke(f, Arg<P>::Pass(std::get<I>(args))...));
    // A comma fold: the extra results go on the stack in parameter order.
    if constexpr ((ResultParameter<P> || ...)) ((results += PushIfResultParameter<P>(L, std::get<I>(args))), ...);
    return results;
  }
  static bool Accepts(lua_State* L) {
    int count = 0;
    bool rest = false;
    ((count += Arg<P>::kWidth, rest = rest || std::is_same_v<std::remove_cvref_t<P>, VarArgs>), ...);
    int given = lua_gettop(L);
    if (given > count && !rest) return false;
    int at = 1;
    bool ok = true;
    ((ok = ok && (Arg<P>::kWidth == 0 || Arg<P>::Accepts(L, at)), at += Arg<P>::kWidth), ...);
    (void)at;
    return ok;
  }
  // The function's own result, then the ref and out parameters: "integer, string".
  static std::string ResultNames(std::string own) {
    (AppendResultParameterName<P>(own), ...);
    return own;
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> out;
    ((Arg<P>::kWidth != 0 || std::is_same_v<std::remove_cvref_t<P>, VarArgs> ? out.push_back(Arg<P>::Name()) : void()),
     ...);
    return out;
  }
};

template <class R>
std::string ResultName() {
  using D = std::remove_cvref_t<R>;
  if constexpr (std::is_void_v<D>) return "";
  else if constexpr (std::is_same_v<D, LuaValues> || std::is_same_v<D, Pushed>) return "any";
  else return Stack<std::decay_t<R>>::Name();
}

}  // namespace detail

template <class F>
class BoundFunction final : public Callable {
 public:
  using Traits = FunctionTraits<F>;
  using Params = typename Traits::Params;
  using I = detail::Invoker<F, Params>;

  explicit BoundFunction(F f) : f_(std::move(f)) {}
  int Call(lua_State* L) override {
    try {
      return I::Call(L, f_, std::make_index_sequence<std::tuple_size_v<Params>>());
    } catch (const GoneObjectError& e) {
      throw LuaException(e.message() + " (using '" + name + "')");
    } catch (const ConversionError& e) {
      throw LuaException("bad argument #" + std::to_string(e.index()) + " to '" + name + "' (" + e.message() + ")");
    }
  }
  bool Accepts(lua_State* L) const override { return I::Accepts(L); }
  std::vector<std::string> ParameterTypes() const override { return I::Names(); }
  std::string ResultType() const override { return I::ResultNames(detail::ResultName<typename Traits::Result>()); }

 private:
  F f_;
};

// A raw C function, for the few members that handle the stack themselves.
class RawFunction final : public Callable {
 public:
  explicit RawFunction(lua_CFunction f) : f_(f) {}
  int Call(lua_State* L) override { return f_(L); }
  bool Accepts(lua_State*) const override { return true; }
  std::vector<std::string> ParameterTypes() const override { return {"..."}; }
  std::string ResultType() const override { return "any"; }

 private:
  lua_CFunction f_;
};

// Functions registered under one name: the first whose arguments fit is called.
class OverloadSet final : public Callable {
 public:
  void Add(Callable* c) { candidates_.push_back(c); }
  int Call(lua_State* L) override;
  bool Accepts(lua_State* L) const override;
  std::vector<std::string> ParameterTypes() const override { return candidates_.front()->ParameterTypes(); }
  std::string ResultType() const override { return candidates_.front()->ResultType(); }
  const std::vector<Callable*>& candidates() const { return candidates_; }

 private:
  std::vector<Callable*> candidates_;
};

template <class F>
std::unique_ptr<Callable> MakeCallable(std::string name, F f) {
  std::unique_ptr<Callable> c;
  if constexpr (std::is_same_v<std::decay_t<F>, lua_CFunction>) c = std::make_unique<RawFunction>(f);
  else c = std::make_unique<BoundFunction<std::decay_t<F>>>(std::move(f));
  c->name = std::move(name);
  return c;
}

}  // namespace skiff::engine::lua
