// Time stamps and time texts of Utility; see Utility_Time.h. localtime_r and timegm give the
// zone's offset at the origin (the C++ library here has no zone database).
#include "util/library/Utility_Time.h"

#include <ctime>
#include <stdexcept>

#include "core/StringExtensions.h"
#include "engine/ui/Graphic.h"
#include "files/Utility_Archive.h"

namespace skiff::Utility {

namespace {
constexpr std::int64_t kOriginSeconds = 8 * 3600;  // 1970-01-01 08:00:00 read as universal time

// The origin moved to local time, as seconds whose universal-time fields read so.
std::int64_t LocalOriginSeconds() {
  const std::time_t origin = static_cast<std::time_t>(kOriginSeconds);
  std::tm local{};
  if (localtime_r(&origin, &local) == nullptr) return kOriginSeconds;
  return static_cast<std::int64_t>(timegm(&local));
}
}  // namespace

const DateTime s_StartTime{std::chrono::seconds(kOriginSeconds)};
std::map<int, std::string> timeFormat;
int quotient = 0, mod = 0, timeType = 0;

DateTime UnixTimestampToDateTime(std::uint32_t timestamp) { return s_StartTime + std::chrono::seconds(timestamp); }

std::uint32_t DateTimeToUnixTimestamp(DateTime time) {
  using namespace std::chrono;
  const auto since = time.time_since_epoch() - duration_cast<system_clock::duration>(seconds(LocalOriginSeconds()));
  const std::int64_t whole = duration_cast<seconds>(since).count();  // truncates toward zero
  return static_cast<std::uint32_t>(whole);                          // modulo 2^32
}

std::string GetTime(int count) {
  tempString = StringExtensions::Format("{0:D2}:{1:D2}:{2:D2}", count / 3600, count % 3600 / 60, count % 60);
  return tempString;
}

void InitTimeFormat() {
  const std::pair<int, const char*> formats[] = {{0, "0{0}:0{1}"}, {1, "0{0}:{1}"}, {10, "{0}:0{1}"}, {11, "{0}:{1}"}};
  for (const auto& [key, format] : formats)
    if (timeFormat.contains(key))
      throw std::logic_error("Utility.InitTimeFormat: the time format " + std::to_string(key) + " is there already");
  for (const auto& [key, format] : formats) timeFormat.emplace(key, format);
}

void TextTime(engine::Text* text, int time) {
  if (text == nullptr) return;
  quotient = time / 60;
  mod = time % 60;
  timeType = (quotient >= 10 ? 10 : 0) + (mod > 9 ? 1 : 0);
  text->text = StringExtensions::Format(timeFormat.at(timeType), quotient, mod);
}

}  // namespace skiff::Utility
