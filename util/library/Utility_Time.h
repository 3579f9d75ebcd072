// The time members of Utility: time stamps counted from the origin 1970-01-01 08:00:00 (a
// calendar time of no zone, kept as a time point whose universal-time fields read so), hour
// and minute texts, and the prepared minute:second formats.
//
// A time point's calendar fields are taken as they read (universal time); the origin is first
// moved to the device's local time (localtime_r), as a time of no zone would be, so the count
// shifts by the zone's offset at the origin. The count is truncated toward zero and kept as
// unsigned 32 bits: a time before the origin wraps.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace skiff::engine {
class Text;
}

namespace skiff::Utility {

using DateTime = std::chrono::system_clock::time_point;

// 1970-01-01 08:00:00 as a calendar time.
extern const DateTime s_StartTime;
extern std::map<int, std::string> timeFormat;

DateTime UnixTimestampToDateTime(std::uint32_t timestamp);
std::uint32_t DateTimeToUnixTimestamp(DateTime time);
std::string GetTime(int count);
// Fills timeFormat; a second call throws std::logic_error, as the keys are there already.
void InitTimeFormat();
// Writes `time` seconds as minutes:seconds into the text; nothing for a null text. Needs
// InitTimeFormat first (std::out_of_range otherwise).
void TextTime(engine::Text* text, int time);

// Scratch of TextTime.
extern int quotient, mod, timeType;

}  // namespace skiff::Utility
