// How host values cross the Lua stack: Stack<T>::Push, Get, Is and Name for every type the
// binding carries.
//
// Plain values map to Lua's own (bool, integers, floats, enums as integers, strings); byte arrays
// (std::vector<std::uint8_t>) are Lua strings; optionals are nil or the value; references and
// LuaValue pass as they are. Every other class type is a host object: by value it is copied into
// a Lua-owned userdata, by pointer it is shared with the host (as a weak handle for engine
// objects). Get throws ConversionError, which RunRaisingLuaErrors turns into a Lua error at the
// boundary and which host-side callers see as a LuaException.
#pragma once

#include <lua.hpp>

#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/TypeInfo.h"

namespace skiff::engine::lua {

using Bytes = std::vector<std::uint8_t>;

template <class T>
struct Stack;  // specialised below; a type without one is a compile error where it is used

[[noreturn]] void ThrowTypeError(lua_State* L, int index, std::string_view expected);
std::string TypeNameAt(lua_State* L, int index);

// Types whose class binding is made on first use (containers); see Containers.h.
template <class T>
struct AutoBind : std::false_type {};

// Pushes the metatable of a bound type; throws LuaException when the type is not bound.
void PushMetatable(lua_State* L, const TypeInfo& type);
bool HasMetatable(lua_State* L, const TypeInfo& type);
template <class T>
void EnsureClass(lua_State* L);

// ---- plain values ----

template <>
struct Stack<bool> {
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN || lua_isnoneornil(L, i); }
  static bool Get(lua_State* L, int i) {
    if (!Is(L, i)) ThrowTypeError(L, i, "boolean");
    return lua_toboolean(L, i) != 0;
  }
  static std::string Name() { return "boolean"; }
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Stack<T> {
  static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
  static bool Is(lua_State* L, int i) {
    int ok = 0;
    lua_tointegerx(L, i, &ok);
    return ok != 0 && lua_type(L, i) == LUA_TNUMBER;
  }
  static T Get(lua_State* L, int i) {
    int ok = 0;
    lua_Integer n = lua_type(L, i) == LUA_TNUMBER ? lua_tointegerx(L, i, &ok) : 0;
    if (!ok) ThrowTypeError(L, i, "integer");
    if constexpr (sizeof(T) < sizeof(lua_Integer) || std::is_unsigned_v<T>) {
      if (n < static_cast<lua_Integer>(std::numeric_limits<T>::min()) ||
          (sizeof(T) < sizeof(lua_Integer) && n > static_cast<lua_Integer>(std::numeric_limits<T>::max())))
        ThrowTypeError(L, i, "integer in range");
    }
    return static_cast<T>(n);
  }
  static std::string Name() { return "integer"; }
};

template <class T>
requires std::is_floating_point_v<T>
struct Stack<T> {
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static T Get(lua_State* L, int i) {
    if (!Is(L, i)) ThrowTypeError(L, i, "number");
    return static_cast<T>(lua_tonumber(L, i));
  }
  static std::string Name() { return "number"; }
};

template <class T>
requires std::is_enum_v<T>
struct Stack<T> {
  using U = std::underlying_type_t<T>;
  static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(static_cast<U>(v))); }
  static bool Is(lua_State* L, int i) { return Stack<U>::Is(L, i); }
  static T Get(lua_State* L, int i) { return static_cast<T>(Stack<U>::Get(L, i)); }
  static std::string Name() { return "integer"; }
};

template <>
struct Stack<std::string> {
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::string Get(lua_State* L, int i) {
    int t = lua_type(L, i);
    if (t != LUA_TSTRING && t != LUA_TNUMBER) ThrowTypeError(L, i, "string");
    lua_pushvalue(L, i);  // tolstring turns a number into a string in place: use a copy
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    std::string out(s, n);
    lua_pop(L, 1);
    return out;
  }
  static std::string Name() { return "string"; }
};

// Only valid while the Lua value stays on the stack: for arguments of bound functions.
template <>
struct Stack<std::string_view> {
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::string_view Get(lua_State* L, int i) {
    if (!Is(L, i)) ThrowTypeError(L, i, "string");
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    return {s, n};
  }
  static std::string Name() { return "string"; }
};

template <>
struct Stack<const char*> {
  static void Push(lua_State* L, const char* v) {
    if (v) lua_pushstring(L, v);
    else lua_pushnil(L);
  }
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING || lua_isnoneornil(L, i); }
  static const char* Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return nullptr;
    if (!Is(L, i)) ThrowTypeError(L, i, "string");
    return lua_tostring(L, i);
  }
  static std::string Name() { return "string"; }
};

// Byte arrays are Lua strings both ways.
template <>
struct Stack<Bytes> {
  static void Push(lua_State* L, const Bytes& v) {
    lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
  }
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static Bytes Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return {};
    if (!Is(L, i)) ThrowTypeError(L, i, "string (bytes)");
    size_t n = 0;
    const auto* s = reinterpret_cast<const std::uint8_t*>(lua_tolstring(L, i, &n));
    return Bytes(s, s + n);
  }
  static std::string Name() { return "string"; }
};

template <>
struct Stack<std::nullptr_t> {
  static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i); }
  static std::nullptr_t Get(lua_State*, int) { return nullptr; }
  static std::string Name() { return "nil"; }
};

template <class T>
struct Stack<std::optional<T>> {
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v) Stack<T>::Push(L, *v);
    else lua_pushnil(L);
  }
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Stack<T>::Is(L, i); }
  static std::optional<T> Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return std::nullopt;
    return Stack<T>::Get(L, i);
  }
  static std::string Name() {
    std::string name = Stack<T>::Name();
    return (name.rfind("fun(", 0) == 0 ? "(" + name + ")" : name) + "?";  // a missing function, not a nullable result
  }
};

// ---- references ----

template <>
struct Stack<LuaRef> {
  static void Push(lua_State* L, const LuaRef& v) { v.Push(L); }
  static bool Is(lua_State*, int) { return true; }
  static LuaRef Get(lua_State* L, int i) { return LuaRef(L, i); }
  static std::string Name() { return "any"; }
};
template <>
struct Stack<LuaTable> {
  static void Push(lua_State* L, const LuaTable& v) { v.Push(L); }
  static bool Is(lua_State* L, int i) { return lua_istable(L, i) || lua_isnoneornil(L, i); }
  static LuaTable Get(lua_State* L, int i) { return LuaTable(L, i); }
  static std::string Name() { return "table"; }
};
template <>
struct Stack<LuaFunction> {
  static void Push(lua_State* L, const LuaFunction& v) { v.Push(L); }
  static bool Is(lua_State* L, int i) { return lua_isfunction(L, i) || lua_isnoneornil(L, i); }
  static LuaFunction Get(lua_State* L, int i) { return LuaFunction(L, i); }
  static std::string Name() { return "function"; }
};
template <>
struct Stack<LuaValue> {
  static void Push(lua_State* L, const LuaValue& v) { v.Push(L); }
  static bool Is(lua_State*, int) { return true; }
  static LuaValue Get(lua_State* L, int i) { return LuaValue::FromStack(L, i); }
  static std::string Name() { return "any"; }
};

// ---- host objects ----

namespace detail {
// The userdata already made for this object, if it is still the same object; pushes it.
bool PushCachedObject(lua_State* L, void* typed, const TypeInfo& type);
void CacheObject(lua_State* L, void* typed);  // the box on top of the stack
void* ObjectPointer(lua_State* L, int index, const TypeInfo& want, bool* gone);
}  // namespace detail

// How a pointer to T is held: raw by default, as a weak handle for engine objects
// (EngineHandles.h specialises this).
template <class T>
struct HandleTraits {
  static Holder* New(lua_State* L, T*, const TypeInfo* type, void* typed) {
    return NewBox<PointerHolder>(L, 0, type, typed);
  }
};

template <class T>
void PushPointer(lua_State* L, T* p) {
  if (p == nullptr) {
    lua_pushnil(L);
    return;
  }
  using U = std::remove_const_t<T>;
  U* object = const_cast<U*>(p);
  const TypeInfo* type = &TypeOf<U>();
  void* typed = object;
  if constexpr (std::is_polymorphic_v<U>) {
    const std::type_info& dynamic = typeid(*object);
    if (dynamic != typeid(U)) {
      if (const TypeInfo* bound = LuaState::From(L).BoundType(dynamic)) {
        type = bound;
        typed = dynamic_cast<void*>(object);
      }
    }
  }
  // A cached userdata already has its class's metatable: the class is made only on a miss.
  if (detail::PushCachedObject(L, typed, *type)) return;
  if (type == &TypeOf<U>()) EnsureClass<U>(L);
  HandleTraits<U>::New(L, object, type, typed);
  PushMetatable(L, *type);
  lua_setmetatable(L, -2);
  detail::CacheObject(L, typed);
}

// The object at `index` as T: nullptr for nil and for a destroyed object (then *gone is set).
// Throws ConversionError for anything else that is not a T.
template <class T>
T* ObjectAt(lua_State* L, int index, bool* gone = nullptr) {
  return static_cast<T*>(detail::ObjectPointer(L, index, TypeOf<std::remove_const_t<T>>(), gone));
}
// Like ObjectAt, but the object must be there (a destroyed object is an error).
template <class T>
T& ObjectRefAt(lua_State* L, int index) {
  bool gone = false;
  T* p = ObjectAt<T>(L, index, &gone);
  if (p == nullptr) {
    if (gone)
      throw GoneObjectError(index,
                            std::string("the ") + ToBox(L, index)->holder->type->displayName() + " was destroyed");
    ThrowTypeError(L, index, TypeOf<std::remove_const_t<T>>().displayName());
  }
  return *p;
}

template <class T>
bool IsObject(lua_State* L, int index) {
  Box* box = ToBox(L, index);
  return box != nullptr && box->holder != nullptr && box->holder->type->DerivesFrom(TypeOf<T>());
}

// Pushes a weak view of `object`: gone for Lua once `anchor` (a member of the object) is.
template <class T>
void PushAnchored(lua_State* L, T* object, const WeakAnchor& anchor) {
  EnsureClass<T>(L);
  NewBox<AnchoredHolder>(L, 0, &TypeOf<T>(), static_cast<void*>(object), anchor.Watch());
  PushMetatable(L, TypeOf<T>());
  lua_setmetatable(L, -2);
}

template <class T>
void PushValueObject(lua_State* L, T value) {
  EnsureClass<T>(L);
  NewBox<ValueHolder<T>>(L, 0, std::move(value));
  PushMetatable(L, TypeOf<T>());
  lua_setmetatable(L, -2);
}

// Marks the host object types: by value they are copied into Lua, the rest are pointers.
template <class T>
struct ObjectStack {
  static constexpr bool kObject = true;
  static void Push(lua_State* L, const T& v) { PushValueObject<T>(L, v); }
  static void Push(lua_State* L, T&& v) { PushValueObject<T>(L, std::move(v)); }
  static bool Is(lua_State* L, int i) { return IsObject<T>(L, i); }
  static T Get(lua_State* L, int i) { return ObjectRefAt<T>(L, i); }
  static std::string Name() { return TypeOf<T>().luaName(); }
};

template <class T>
concept HostClass = std::is_class_v<T>;

template <HostClass T>
struct Stack<T> : ObjectStack<T> {};

template <HostClass T>
struct Stack<T*> {
  static void Push(lua_State* L, T* p) { PushPointer(L, p); }
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || IsObject<std::remove_const_t<T>>(L, i); }
  static T* Get(lua_State* L, int i) { return ObjectAt<T>(L, i); }
  static std::string Name() { return TypeOf<std::remove_const_t<T>>().luaName() + "?"; }
};

template <HostClass T>
struct Stack<std::shared_ptr<T>> {
  static void Push(lua_State* L, const std::shared_ptr<T>& p) {
    if (!p) {
      lua_pushnil(L);
      return;
    }
    EnsureClass<T>(L);
    NewBox<SharedHolder<T>>(L, 0, &TypeOf<T>(), p, static_cast<void*>(p.get()));
    PushMetatable(L, TypeOf<T>());
    lua_setmetatable(L, -2);
  }
  static bool Is(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return true;
    Box* box = ToBox(L, i);
    return box && box->holder && dynamic_cast<SharedHolder<T>*>(box->holder) != nullptr;
  }
  // Only an object that Lua got as a shared pointer can be handed back as one.
  static std::shared_ptr<T> Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return nullptr;
    Box* box = ToBox(L, i);
    auto* shared = box && box->holder ? dynamic_cast<SharedHolder<T>*>(box->holder) : nullptr;
    if (shared == nullptr) ThrowTypeError(L, i, std::string("shared ") + TypeOf<T>().displayName());
    return shared->pointer;
  }
  static std::string Name() { return TypeOf<T>().luaName() + "?"; }
};

// Pushes any number of values; returns how many.
template <class... A>
int PushAll([[maybe_unused]] lua_State* L, A&&... values) {
  (Stack<std::decay_t<A>>::Push(L, std::forward<A>(values)), ...);
  return static_cast<int>(sizeof...(A));
}

}  // namespace skiff::engine::lua
