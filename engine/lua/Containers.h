// Host containers as Lua objects with the members game scripts expect.
//
//   std::vector<T>         "List<T>":  Count, Add, Insert, RemoveAt, Clear, Remove, Contains,
//                          IndexOf, list[i] (0-based, like the host), #list, pairs, ToTable()
//   std::deque<T>          "Queue<T>": Count, Enqueue, Dequeue, Peek, Clear, Contains, queue[i],
//                          #queue, pairs, ToTable()
//   std::map / unordered_map "Dictionary<K,V>": Count, Add, Remove, ContainsKey, TryGetValue,
//                          Clear, Keys, Values, dict[key] (nil when missing), pairs, ToTable()
//
// A container reached through a pointer, a reference or a field is the host's own (changes show
// on both sides); one returned by value is a copy owned by Lua. Where a container is expected,
// a Lua table converts as well (its sequence part for lists and queues). Classes for these are
// bound on first use in each state.
#pragma once

#include <lua.hpp>

#include <algorithm>
#include <concepts>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/lua/Usertype.h"

namespace skiff::engine::lua {

template <class T>
void EnsureClass(lua_State* L) {
  if (HasMetatable(L, TypeOf<T>())) return;
  if constexpr (AutoBind<T>::value) AutoBind<T>::Bind(LuaState::From(L));
  else throw LuaException(std::string("host type ") + TypeOf<T>().displayName() + " is not bound to Lua");
}

namespace detail {

[[noreturn]] void ThrowIndexError(lua_Integer index, std::size_t count);

// An element type as it stands before "[]": a union or a function type needs brackets.
inline std::string ElementTypeName(std::string name) {
  if (!name.empty() && name.back() == '?') name = name.substr(0, name.size() - 1) + "|nil";
  if (name.find('|') != std::string::npos || name.rfind("fun(", 0) == 0) return "(" + name + ")";
  return name;
}

inline std::size_t CheckIndex(lua_Integer i, std::size_t count, bool allowEnd = false) {
  if (i < 0 || static_cast<std::size_t>(i) > count || (!allowEnd && static_cast<std::size_t>(i) == count))
    ThrowIndexError(i, count);
  return static_cast<std::size_t>(i);
}

// Sequence containers: index, element.
template <class C>
int SequenceNext(lua_State* L) {
  return RunRaisingLuaErrors(L, [&] {
    C& c = ObjectRefAt<C>(L, 1);
    lua_Integer next = lua_isnil(L, 2) ? 0 : lua_tointeger(L, 2) + 1;
    if (next < 0 || static_cast<std::size_t>(next) >= c.size()) {
      lua_pushnil(L);
      return 1;
    }
    lua_pushinteger(L, next);
    PushResult<const typename C::value_type&>(L, c[static_cast<std::size_t>(next)]);
    return 2;
  });
}

template <class C>
Pushed SequenceToTable(lua_State* L, const C& c) {
  lua_createtable(L, static_cast<int>(c.size()), 0);
  lua_Integer i = 1;
  for (const auto& e : c) {
    PushResult<const typename C::value_type&>(L, e);
    lua_rawseti(L, -2, i++);
  }
  return Pushed{1};
}

template <class C>
C SequenceFromTable(lua_State* L, int i) {
  using T = typename C::value_type;
  if (!lua_istable(L, i)) return ObjectRefAt<C>(L, i);
  C out;
  int index = lua_absindex(L, i);
  auto n = static_cast<lua_Integer>(lua_rawlen(L, index));
  for (lua_Integer k = 1; k <= n; ++k) {
    lua_rawgeti(L, index, k);
    try {
      out.push_back(Stack<T>::Get(L, lua_gettop(L)));
    } catch (const ConversionError& e) {
      lua_pop(L, 1);
      throw ConversionError(index, "element " + std::to_string(k) + ": " + e.message());
    }
    lua_pop(L, 1);
  }
  return out;
}

template <class C, class B>
void BindSequenceCommon(B& b) {
  using T = typename C::value_type;
  b.MarkContainer();
  b.Property("Count", [](const C& c) { return static_cast<lua_Integer>(c.size()); })
      .Method("Clear", [](C& c) { c.clear(); })
      .Method("ToTable", [](lua_State* L, const C& c) { return SequenceToTable(L, c); })
      .Meta("__len", [](const C& c) { return static_cast<lua_Integer>(c.size()); })
      .Meta("__pairs",
            [](lua_State* L, const C&) {
              lua_pushcfunction(L, &SequenceNext<C>);
              lua_pushvalue(L, 1);
              lua_pushnil(L);
              return Pushed{3};
            })
      .Indexer([](const C& c, lua_Integer i) -> const T& { return c[CheckIndex(i, c.size())]; },
               [](C& c, lua_Integer i, T v) { c[CheckIndex(i, c.size())] = std::move(v); });
  if constexpr (std::equality_comparable<T>) {
    b.Method("Contains", [](const C& c, const T& v) { return std::find(c.begin(), c.end(), v) != c.end(); });
  }
}

}  // namespace detail

template <class T>
struct AutoBind<std::vector<T>> : std::true_type {
  static void Bind(LuaState& state) {
    using C = std::vector<T>;
    ClassBuilder<C> b(state, "List<" + Stack<T>::Name() + ">");
    detail::BindSequenceCommon<C>(b);
    b.Method("Add", [](C& c, T v) { c.push_back(std::move(v)); })
        .Method("Insert",
                [](C& c, lua_Integer i, T v) {
                  c.insert(c.begin() + static_cast<std::ptrdiff_t>(detail::CheckIndex(i, c.size(), true)),
                           std::move(v));
                })
        .Method("RemoveAt", [](C& c, lua_Integer i) {
          c.erase(c.begin() + static_cast<std::ptrdiff_t>(detail::CheckIndex(i, c.size())));
        });
    if constexpr (std::equality_comparable<T>) {
      b.Method("Remove", [](C& c, const T& v) {
         auto it = std::find(c.begin(), c.end(), v);
         if (it == c.end()) return false;
         c.erase(it);
         return true;
       }).Method("IndexOf", [](const C& c, const T& v) -> lua_Integer {
        auto it = std::find(c.begin(), c.end(), v);
        return it == c.end() ? -1 : static_cast<lua_Integer>(it - c.begin());
      });
    }
  }
};

template <class T>
struct AutoBind<std::deque<T>> : std::true_type {
  static void Bind(LuaState& state) {
    using C = std::deque<T>;
    ClassBuilder<C> b(state, "Queue<" + Stack<T>::Name() + ">");
    detail::BindSequenceCommon<C>(b);
    b.Method("Enqueue", [](C& c, T v) { c.push_back(std::move(v)); })
        .Method("Dequeue",
                [](C& c) {
                  if (c.empty()) throw LuaException("Dequeue: the queue is empty");
                  T v = std::move(c.front());
                  c.pop_front();
                  return v;
                })
        .Method("Peek", [](const C& c) -> const T& {
          if (c.empty()) throw LuaException("Peek: the queue is empty");
          return c.front();
        });
  }
};

template <class M>
struct MapBinding {
  using K = typename M::key_type;
  using V = typename M::mapped_type;
  static Pushed ToTable(lua_State* L, const M& m) {
    lua_createtable(L, 0, static_cast<int>(m.size()));
    for (const auto& [k, v] : m) {
      Stack<K>::Push(L, k);
      detail::PushResult<const V&>(L, v);
      lua_rawset(L, -3);
    }
    return Pushed{1};
  }
  // A map type of its own (a class derived from a standard map) may take a name of its own.
  static void Bind(LuaState& state, std::string name = {}) {
    if (name.empty()) name = "Dictionary<" + Stack<K>::Name() + "," + Stack<V>::Name() + ">";
    ClassBuilder<M> b(state, name);
    b.MarkContainer();
    b.Property("Count", [](const M& m) { return static_cast<lua_Integer>(m.size()); })
        .Method("Add",
                [](M& m, K k, V v) {
                  if (!m.emplace(std::move(k), std::move(v)).second)
                    throw LuaException("Add: an element with the same key already exists");
                })
        .Method("Remove", [](M& m, const K& k) { return m.erase(k) > 0; })
        .Method("ContainsKey", [](const M& m, const K& k) { return m.find(k) != m.end(); })
        .Method("TryGetValue",
                [](lua_State* L, const M& m, const K& k) {
                  auto it = m.find(k);
                  lua_pushboolean(L, it != m.end());
                  if (it == m.end()) lua_pushnil(L);
                  else detail::PushResult<const V&>(L, it->second);
                  return Pushed{2};
                })
        .Method("Clear", [](M& m) { m.clear(); })
        .Property("Keys",
                  [](const M& m) {
                    std::vector<K> keys;
                    for (const auto& kv : m) keys.push_back(kv.first);
                    return keys;
                  })
        .Property("Values",
                  [](const M& m) {
                    std::vector<V> values;
                    for (const auto& kv : m) values.push_back(kv.second);
                    return values;
                  })
        .Method("ToTable", &ToTable)
        .Meta("__len", [](const M& m) { return static_cast<lua_Integer>(m.size()); })
        .Meta("__pairs",
              [](lua_State* L, const M& m) {
                lua_getglobal(L, "next");
                ToTable(L, m);  // a snapshot: the loop may change the map
                lua_pushnil(L);
                return Pushed{3};
              })
        .Indexer(
            [](lua_State* L, const M& m, K k) {
              auto it = m.find(k);
              if (it == m.end()) lua_pushnil(L);
              else detail::PushResult<const V&>(L, it->second);
              return Pushed{1};
            },
            [](M& m, K k, V v) { m[std::move(k)] = std::move(v); });
  }
};

template <class K, class V>
struct AutoBind<std::map<K, V>> : std::true_type {
  static void Bind(LuaState& state) { MapBinding<std::map<K, V>>::Bind(state); }
};
template <class K, class V>
struct AutoBind<std::unordered_map<K, V>> : std::true_type {
  static void Bind(LuaState& state) { MapBinding<std::unordered_map<K, V>>::Bind(state); }
};

// Lists and queues also accept Lua tables where a copy is wanted. In annotations a list or a
// queue is its element type with "[]", a dictionary "table<K,V>", as the editor's language knows
// them; the C++ container never shows.
template <class T>
struct Stack<std::vector<T>> : ObjectStack<std::vector<T>> {
  static bool Is(lua_State* L, int i) { return lua_istable(L, i) || IsObject<std::vector<T>>(L, i); }
  static std::vector<T> Get(lua_State* L, int i) { return detail::SequenceFromTable<std::vector<T>>(L, i); }
  static std::string Name() { return detail::ElementTypeName(Stack<T>::Name()) + "[]"; }
};
template <class T>
struct Stack<std::deque<T>> : ObjectStack<std::deque<T>> {
  static bool Is(lua_State* L, int i) { return lua_istable(L, i) || IsObject<std::deque<T>>(L, i); }
  static std::deque<T> Get(lua_State* L, int i) { return detail::SequenceFromTable<std::deque<T>>(L, i); }
  static std::string Name() { return detail::ElementTypeName(Stack<T>::Name()) + "[]"; }
};
template <class K, class V>
struct Stack<std::map<K, V>> : ObjectStack<std::map<K, V>> {
  static std::string Name() { return "table<" + Stack<K>::Name() + "," + Stack<V>::Name() + ">"; }
};
template <class K, class V>
struct Stack<std::unordered_map<K, V>> : ObjectStack<std::unordered_map<K, V>> {
  static std::string Name() { return "table<" + Stack<K>::Name() + "," + Stack<V>::Name() + ">"; }
};

}  // namespace skiff::engine::lua
