// Template members of the reference types (needs Stack.h).
#pragma once

#include <cerrno>
#include <cstdlib>

namespace skiff::engine::lua {

namespace detail {
// Puts the stack back to the height it had when made, however the scope is left.
struct StackTopRestore {
  lua_State* L;
  int top;
  explicit StackTopRestore(lua_State* s) : L(s), top(lua_gettop(s)) {}
  ~StackTopRestore() { lua_settop(L, top); }
};

inline lua_State* StateOf(const LuaRef& ref, const char* what) { return ref.stateForUse(what); }

// Room for a call's handler, function and arguments; a host error rather than a Lua one, which
// would have no protected call to land in.
inline void EnsureCallRoom(lua_State* L, std::size_t nargs) {
  if (!lua_checkstack(L, static_cast<int>(nargs) + 3)) [[unlikely]]
    throw LuaException("Lua call: no stack room for " + std::to_string(nargs) + " arguments");
}

// Calls the function on top of the stack, the handler at `handler` below it (anything between
// the two stays), with `args`; returns the results (the caller restores the stack).
LuaValues CallOnStack(lua_State* L, int handler, std::span<const LuaValue> args);
}  // namespace detail

template <class T>
T LuaTable::Get(std::string_view key) const {
  lua_State* L = detail::StateOf(*this, "table read");
  LuaValue v;
  Protected(L, [&](lua_State* S) {
    Push(S);
    lua_pushlstring(S, key.data(), key.size());
    lua_gettable(S, -2);
    v = LuaValue::FromStack(S, -1);
    lua_pop(S, 2);
  });
  return v.As<T>();
}

template <class T>
T LuaTable::Get(lua_Integer key) const {
  lua_State* L = detail::StateOf(*this, "table read");
  LuaValue v;
  Protected(L, [&](lua_State* S) {
    Push(S);
    lua_geti(S, -1, key);
    v = LuaValue::FromStack(S, -1);
    lua_pop(S, 2);
  });
  return v.As<T>();
}

template <class T>
T LuaTable::RawGet(std::string_view key) const {
  lua_State* L = detail::StateOf(*this, "table read");
  detail::StackTopRestore restore(L);
  Push(L);
  lua_pushlstring(L, key.data(), key.size());
  lua_rawget(L, -2);
  if constexpr (std::is_same_v<T, LuaValue>) return LuaValue::FromStack(L, -1);
  else return LuaValue::FromStack(L, -1).As<T>();
}

template <class T>
void LuaTable::Set(std::string_view key, T&& value) const {
  lua_State* L = detail::StateOf(*this, "table write");
  Protected(L, [&](lua_State* S) {
    Push(S);
    lua_pushlstring(S, key.data(), key.size());
    Stack<std::decay_t<T>>::Push(S, std::forward<T>(value));
    lua_settable(S, -3);
    lua_pop(S, 1);
  });
}

template <class T>
void LuaTable::Set(lua_Integer key, T&& value) const {
  lua_State* L = detail::StateOf(*this, "table write");
  Protected(L, [&](lua_State* S) {
    Push(S);
    Stack<std::decay_t<T>>::Push(S, std::forward<T>(value));
    lua_seti(S, -2, key);
    lua_pop(S, 1);
  });
}

template <class T>
void LuaTable::RawSet(std::string_view key, T&& value) const {
  lua_State* L = detail::StateOf(*this, "table write");
  detail::StackTopRestore restore(L);
  Push(L);
  lua_pushlstring(L, key.data(), key.size());
  Stack<std::decay_t<T>>::Push(L, std::forward<T>(value));
  lua_rawset(L, -3);
}

template <class T>
void LuaTable::RawSet(lua_Integer key, T&& value) const {
  lua_State* L = detail::StateOf(*this, "table write");
  detail::StackTopRestore restore(L);
  Push(L);
  Stack<std::decay_t<T>>::Push(L, std::forward<T>(value));
  lua_rawseti(L, -2, key);
}

template <class T>
std::vector<T> LuaTable::ToList() const {
  lua_State* L = detail::StateOf(*this, "table read");
  std::vector<T> out;
  lua_Integer n = Length();
  out.reserve(static_cast<size_t>(n));
  for (lua_Integer i = 1; i <= n; ++i) {
    detail::StackTopRestore restore(L);
    Push(L);
    lua_rawgeti(L, -1, i);
    out.push_back(LuaValue::FromStack(L, -1).As<T>());
  }
  return out;
}

template <class R, class... A>
R LuaFunction::Invoke(A&&... args) const {
  lua_State* L = stateForCall();
  detail::StackTopRestore restore(L);
  detail::EnsureCallRoom(L, sizeof...(A));
  PushMessageHandler(L);
  const int handler = lua_gettop(L);
  PushOwn(L);
  PushAll(L, std::forward<A>(args)...);
  if constexpr (std::is_void_v<R>) {
    CallAboveHandler(L, handler, static_cast<int>(sizeof...(A)), 0);
  } else {
    CallAboveHandler(L, handler, static_cast<int>(sizeof...(A)), 1);
    if constexpr (std::is_same_v<R, bool>) return lua_toboolean(L, -1) != 0;  // Lua truth
    else if constexpr (std::is_same_v<R, LuaValue>) return LuaValue::FromStack(L, -1);
    else return LuaValue::FromStack(L, -1).As<R>();
  }
}

template <class T>
LuaValue LuaValue::Of(lua_State* L, T&& value) {
  detail::StackTopRestore restore(L);
  Stack<std::decay_t<T>>::Push(L, std::forward<T>(value));
  return FromStack(L, -1);
}

namespace detail {
template <class T>
struct NilIsEmpty : std::bool_constant<std::is_pointer_v<T> || std::is_same_v<T, LuaTable> ||
                                       std::is_same_v<T, LuaFunction> || std::is_same_v<T, LuaRef>> {};
template <class... A>
struct NilIsEmpty<Callback<A...>> : std::true_type {};
template <class F>
struct NilIsEmpty<std::function<F>> : std::true_type {};
template <class T>
struct NilIsEmpty<engine::Ref<T>> : std::true_type {};
template <class T>
struct NilIsEmpty<std::shared_ptr<T>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A number written as text, read the way Lua coerces strings ("0x10", " 5 ", "1e3").
inline std::optional<LuaValue> ParseNumber(const std::string& text) {
  const char* begin = text.c_str();
  while (*begin == ' ' || *begin == '\t' || *begin == '\n') ++begin;
  if (*begin == '\0') return std::nullopt;
  auto rest = [](const char* end) {
    while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
    return *end == '\0';
  };
  char* end = nullptr;
  errno = 0;
  long long i = std::strtoll(begin, &end, 0);
  if (errno == 0 && end != begin && rest(end)) return LuaValue(static_cast<lua_Integer>(i));
  double d = std::strtod(begin, &end);
  if (end != begin && rest(end)) return LuaValue(d);
  return std::nullopt;
}
}  // namespace detail

template <class T>
T LuaValue::As() const {
  using D = std::remove_cvref_t<T>;
  static_assert(!std::is_same_v<D, std::string_view> && !std::is_same_v<D, const char*>,
                "a view would outlive the Lua value; convert to std::string");
  auto fail = [&](const char* want) -> LuaException {
    return LuaException(std::string("cannot convert ") + lua_typename(nullptr, luaType()) + " to " + want);
  };
  if constexpr (std::is_same_v<D, LuaValue>) {
    return *this;
  } else if constexpr (detail::IsOptional<D>::value) {
    if (isNil()) return D{};
    return As<typename D::value_type>();
  } else if constexpr (std::is_same_v<D, bool>) {
    if (kind() == Kind::Nil) return false;
    if (kind() == Kind::Boolean) return std::get<bool>(data_);
    throw fail("boolean");
  } else if constexpr (std::is_arithmetic_v<D> || std::is_enum_v<D>) {
    if (kind() == Kind::String) {
      auto parsed = detail::ParseNumber(std::get<std::string>(data_));
      if (!parsed) throw fail("number");
      return parsed->As<D>();
    }
    if constexpr (std::is_floating_point_v<D>) {
      if (kind() == Kind::Integer) return static_cast<D>(std::get<lua_Integer>(data_));
      if (kind() == Kind::Number) return static_cast<D>(std::get<lua_Number>(data_));
      throw fail("number");
    } else {
      if (kind() == Kind::Integer) return static_cast<D>(std::get<lua_Integer>(data_));
      if (kind() == Kind::Number) {
        lua_Number n = std::get<lua_Number>(data_);
        if (n == static_cast<lua_Number>(static_cast<lua_Integer>(n)))
          return static_cast<D>(static_cast<lua_Integer>(n));
        throw fail("integer (the number has a fraction)");
      }
      throw fail("integer");
    }
  } else if constexpr (std::is_same_v<D, std::string>) {
    switch (kind()) {
      case Kind::String:
      case Kind::Integer:
      case Kind::Number:
      case Kind::Boolean:
        return ToString();
      default:
        throw fail("string");
    }
  } else if constexpr (std::is_same_v<D, Bytes>) {
    if (kind() == Kind::String) {
      const auto& s = std::get<std::string>(data_);
      return Bytes(s.begin(), s.end());
    }
    if (kind() == Kind::Nil) return Bytes{};
    throw fail("bytes");
  } else {
    if (kind() == Kind::Reference) {
      const LuaRef& ref = std::get<LuaRef>(data_);
      lua_State* L = detail::StateOf(ref, "conversion");
      detail::StackTopRestore restore(L);
      ref.Push(L);
      return Stack<D>::Get(L, -1);
    }
    if constexpr (detail::NilIsEmpty<D>::value) {
      if (isNil()) return D{};  // an absent function or object: the empty callback, reference or pointer
    }
    throw fail(Stack<D>::Name().c_str());
  }
}

template <class T>
std::optional<T> LuaValue::TryAs() const {
  try {
    return As<T>();
  } catch (const LuaException&) {
    return std::nullopt;
  }
}

}  // namespace skiff::engine::lua
