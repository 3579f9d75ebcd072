// Date-and-time values in Lua. A host time point (std::chrono::system_clock::time_point, the
// host's date and time) crosses as a `DateTime` object; where one is expected a plain number of
// Unix seconds (fractions allowed) converts as well, so scripts that keep times as numbers pass
// them straight in. The calendar fields read in universal time: the host member that means local
// time converts before it hands the value over.
//
//   DateTime.FromUnixSeconds(0)           1970-01-01 00:00:00
//   DateTime.New(2024, 2, 29, 12, 30, 5)  from calendar fields (hour, minute, second optional)
//   t.unixSeconds, t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, t.Millisecond, t.DayOfWeek
//   t:AddSeconds(90), t:ToString() ("2024-02-29 12:30:05"), t1 - t2 (seconds), ==, <, <=
//
// Durations (std::chrono::duration) cross as numbers of seconds.
#pragma once

#include <lua.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/lua/Usertype.h"

namespace skiff::engine::lua {

using DateTime = std::chrono::system_clock::time_point;

// A number of seconds as a duration, whole seconds apart from the fraction so that fine ticks
// stay exact far from the epoch (a double alone holds a nanosecond count only to 2^53).
template <class D>
D SecondsAs(double seconds) {
  const double whole = std::floor(seconds);
  return std::chrono::duration_cast<D>(std::chrono::seconds(static_cast<std::int64_t>(whole))) +
         std::chrono::round<D>(std::chrono::duration<double>(seconds - whole));
}

DateTime DateTimeFromUnixSeconds(double seconds);
double UnixSeconds(DateTime t);
// "yyyy-MM-dd HH:mm:ss" in universal time.
std::string DateTimeText(DateTime t);

// Binds the DateTime class into `state` (once; pushing a time point binds it too).
void BindDateTime(LuaState& state);

template <>
struct IsValueType<DateTime> : std::true_type {};
template <>
struct AutoBind<DateTime> : std::true_type {
  static void Bind(LuaState& state) { BindDateTime(state); }
};

template <>
struct Stack<DateTime> : ObjectStack<DateTime> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER || IsObject<DateTime>(L, i); }
  static DateTime Get(lua_State* L, int i) {
    if (lua_type(L, i) == LUA_TNUMBER) return DateTimeFromUnixSeconds(lua_tonumber(L, i));
    if (!IsObject<DateTime>(L, i)) ThrowTypeError(L, i, "DateTime or Unix seconds");
    return ObjectRefAt<DateTime>(L, i);
  }
  static std::string Name() { return "DateTime"; }
};

// Durations are plain numbers of seconds.
template <class Rep, class Period>
struct Stack<std::chrono::duration<Rep, Period>> {
  using D = std::chrono::duration<Rep, Period>;
  static void Push(lua_State* L, D d) { lua_pushnumber(L, std::chrono::duration<double>(d).count()); }
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static D Get(lua_State* L, int i) {
    if (!Is(L, i)) ThrowTypeError(L, i, "number (seconds)");
    return SecondsAs<D>(lua_tonumber(L, i));
  }
  static std::string Name() { return "number"; }
};

}  // namespace skiff::engine::lua
