/*
 * Gives Lua scripts a date-and-time class built on system_clock time points. Values made from Unix
 * seconds and from calendar fields both go through SecondsAs, so fractions are handled alike. The
 * calendar properties and the text form split the time point afresh with CalendarOf and cache
 * nothing, while arithmetic and comparison work on the time point itself. BindDateTime registers
 * all of it and returns early when the state already has the class.
 */
#include "engine/lua/DateTime.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/lua/Lua.h"

namespace skiff::engine::lua {

namespace {
using namespace std::chrono;

struct Calendar {
  year_month_day date;
  hh_mm_ss<system_clock::duration> time;
  weekday day;
};
// Floors to the day instead of truncating toward zero, so the time of day is never negative, even
// before 1970: one second before the epoch gives 1969-12-31 and 23:59:59.
Calendar CalendarOf(DateTime t) {
  const auto midnight = floor<days>(t);
  return Calendar{year_month_day(midnight), hh_mm_ss<system_clock::duration>(t - midnight), weekday(midnight)};
}
}  // namespace

std::string DateTimeText(DateTime t) {
  const Calendar c = CalendarOf(t);
  // The longest year prints as six characters, as in -32767, which makes 21 characters plus the
  // terminator.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(c.date.year()),
                static_cast<unsigned>(c.date.month()), static_cast<unsigned>(c.date.day()),
                static_cast<int>(c.time.hours().count()), static_cast<int>(c.time.minutes().count()),
                static_cast<int>(c.time.seconds().count()));
  return text;
}

DateTime DateTimeFromUnixSeconds(double seconds) { return DateTime(SecondsAs<system_clock::duration>(seconds)); }

double UnixSeconds(DateTime t) { return duration<double>(t.time_since_epoch()).count(); }

void BindDateTime(LuaState& state) {
  if (HasMetatable(state.get(), TypeOf<DateTime>())) return;
  BindClass<DateTime>(state, "DateTime")
      .Static("FromUnixSeconds", &DateTimeFromUnixSeconds, Params{"seconds"})
      .Static(
          "New",
          [](int year, int month, int day, std::optional<int> hour, std::optional<int> minute,
             std::optional<double> second) {
            // Checked as ints first: the calendar types keep only a byte of month and day and 16 bits
            // of year, so an out-of-range number would wrap into a valid date.
            const bool inRange = year >= -32767 && year <= 32767 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
            // Out-of-range input builds 0-1-1 instead. That is a valid date, so ok() alone would
            // accept it and the test below must look at inRange too.
            const year_month_day date{std::chrono::year(inRange ? year : 0),
                                      std::chrono::month(static_cast<unsigned>(inRange ? month : 1)),
                                      std::chrono::day(static_cast<unsigned>(inRange ? day : 1))};
            // ok() catches days the month lacks, such as 2023-02-29, which pass the 1 to 31 check.
            if (!inRange || !date.ok())
              throw LuaException("DateTime.New: " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                                 std::to_string(day) + " is not a date");
            // The time fields have no range check and simply add up, so hour 25 lands at 01:00 on
            // the next day. The double factors keep large hours from overflowing int.
            const double seconds = hour.value_or(0) * 3600.0 + minute.value_or(0) * 60.0 + second.value_or(0);
            return sys_days(date) + SecondsAs<system_clock::duration>(seconds);
          },
          Params{"year", "month", "day", "hour", "minute", "second"})
      .Property("unixSeconds", &UnixSeconds)
      .Property("Year", [](DateTime t) { return static_cast<int>(CalendarOf(t).date.year()); })
      .Property("Month", [](DateTime t) { return static_cast<int>(static_cast<unsigned>(CalendarOf(t).date.month())); })
      .Property("Day", [](DateTime t) { return static_cast<int>(static_cast<unsigned>(CalendarOf(t).date.day())); })
      .Property("Hour", [](DateTime t) { return static_cast<int>(CalendarOf(t).time.hours().count()); })
      .Property("Minute", [](DateTime t) { return static_cast<int>(CalendarOf(t).time.minutes().count()); })
      .Property("Second", [](DateTime t) { return static_cast<int>(CalendarOf(t).time.seconds().count()); })
      .Property("Millisecond",
                [](DateTime t) {
                  // Truncates to whole milliseconds: 5.0019 s past midnight gives Second 5 and
                  // Millisecond 1.
                  return static_cast<int>(duration_cast<milliseconds>(CalendarOf(t).time.subseconds()).count());
                })
      // 0 for Sunday to 6 for Saturday.
      .Property("DayOfWeek", [](DateTime t) { return static_cast<int>(CalendarOf(t).day.c_encoding()); })
      .Method(
          "AddSeconds", [](DateTime t, double seconds) { return t + SecondsAs<system_clock::duration>(seconds); },
          Params{"seconds"})
      .Method("ToString", &DateTimeText)
      .Meta("__tostring", &DateTimeText)
      .Meta("__sub", [](DateTime a, DateTime b) { return duration<double>(a - b).count(); })
      .Meta("__eq", [](DateTime a, DateTime b) { return a == b; })
      .Meta("__lt", [](DateTime a, DateTime b) { return a < b; })
      .Meta("__le", [](DateTime a, DateTime b) { return a <= b; });
}

}  // namespace skiff::engine::lua
