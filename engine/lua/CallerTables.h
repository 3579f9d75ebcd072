// A dictionary or list the host keeps "as the caller's object": a Lua table handed in stays the
// script's own. The host holds a reference to the table, not a copy, and looks into the live
// table at each use, so what the script adds, changes or removes later is seen. Reads go through
// the table's metatable like a script's own reads. A table of a state that has since closed, or
// none at all (nil), reads as empty. Lookups run Lua, so they belong on the state's thread (the
// main thread), as every call into Lua does.
//
//   CallerMap<int>             { [1001] = true, ... }   Contains(1001), Find(1001), Count()
//   CallerMap<std::string, V>  { hp = 3, ... }          Find("hp") as a V
//   CallerList<T>              { "a", "b", ... }        Count(), At(0) (0-based, as host lists)
//
// Host containers (List<T>, Dictionary<K,V> objects) already are the host's own and live; these
// wrappers are for members whose callers pass a plain table and keep changing it.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/lua/LuaRef.h"
#include "engine/lua/Stack.h"

namespace skiff::engine::lua {

namespace detail {
class CallerTable {
 public:
  CallerTable() = default;
  explicit CallerTable(LuaTable table) : table_(std::move(table)) {}
  // False for nil or for a table whose state has closed: then everything reads as empty.
  bool valid() const { return table_.valid(); }
  const LuaTable& table() const { return table_; }

 protected:
  template <class K>
  LuaValue Lookup(const K& key) const {
    if (!valid()) return {};
    if constexpr (std::is_integral_v<K>) return table_.Get(static_cast<lua_Integer>(key));
    else return table_.Get(std::string_view(key));
  }
  template <class V>
  static std::optional<V> Convert(const LuaValue& value) {
    if (value.isNil()) return std::nullopt;
    if constexpr (std::is_same_v<V, LuaValue>) return value;
    else return value.As<V>();  // a value of another type is an error naming what was wanted
  }

  LuaTable table_;
};
}  // namespace detail

template <class K, class V = LuaValue>
class CallerMap : public detail::CallerTable {
 public:
  using CallerTable::CallerTable;
  // A key whose value is not nil.
  bool Contains(const K& key) const { return !Lookup(key).isNil(); }
  std::optional<V> Find(const K& key) const { return Convert<V>(Lookup(key)); }
  // The number of keys now in the table.
  std::size_t Count() const {
    std::size_t n = 0;
    if (valid()) table_.ForEach([&](const LuaValue&, const LuaValue&) { ++n; });
    return n;
  }
  void ForEach(const std::function<void(const K&, const V&)>& visit) const {
    if (!valid()) return;
    table_.ForEach([&](const LuaValue& k, const LuaValue& v) { visit(k.As<K>(), *Convert<V>(v)); });
  }
};

template <class T>
class CallerList : public detail::CallerTable {
 public:
  using CallerTable::CallerTable;
  // The length of the table's sequence part now.
  std::size_t Count() const { return valid() ? static_cast<std::size_t>(table_.Length()) : 0; }
  // The element at a 0-based index; nullopt past the end.
  std::optional<T> At(std::size_t index) const { return Convert<T>(Lookup(static_cast<lua_Integer>(index) + 1)); }
};

template <class C>
struct CallerTableStack {
  static void Push(lua_State* L, const C& c) {
    if (c.valid()) c.table().Push(L);  // the caller's own table again
    else lua_pushnil(L);
  }
  static bool Is(lua_State* L, int i) { return lua_istable(L, i) || lua_isnoneornil(L, i); }
  static C Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return C();
    if (!lua_istable(L, i)) ThrowTypeError(L, i, "table");
    return C(LuaTable(L, i));
  }
};

template <class K, class V>
struct Stack<CallerMap<K, V>> : CallerTableStack<CallerMap<K, V>> {
  static std::string Name() { return "table<" + Stack<K>::Name() + "," + Stack<V>::Name() + ">"; }
};
template <class T>
struct Stack<CallerList<T>> : CallerTableStack<CallerList<T>> {
  static std::string Name() { return Stack<T>::Name() + "[]"; }
};

}  // namespace skiff::engine::lua
