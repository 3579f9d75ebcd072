/*
 * Builds versions from integers or from text, and turns them back into text. The constructors
 * chain from short to long, each checking the part it adds, while Parse checks its text and fills
 * the fields directly. TryParse wraps Parse and turns its format error into nullopt.
 */
#include "startup/definitions/Version.h"

#include <charconv>

namespace skiff {

namespace {

[[noreturn]] void Bad(std::string_view text, const char* why) {
  throw VersionFormatError("invalid version \"" + std::string(text) + "\": " + why);
}

void CheckPart(int value) {
  if (value < 0) throw VersionFormatError("version parts must be non-negative");
}

}  // namespace

Version::Version(int major, int minor) : major_(major), minor_(minor) {
  CheckPart(major);
  CheckPart(minor);
}

Version::Version(int major, int minor, int build) : Version(major, minor) {
  // Refuses -1 too, so an absent part is expressed by choosing a shorter constructor, not by
  // passing the marker value.
  CheckPart(build);
  build_ = build;
}

Version::Version(int major, int minor, int build, int revision) : Version(major, minor, build) {
  CheckPart(revision);
  revision_ = revision;
}

Version Version::Parse(std::string_view text) {
  // Parts that are not reached keep -1, the marker for absent: "2.3" ends as {2, 3, -1, -1}.
  int parts[4] = {-1, -1, -1, -1};
  int count = 0;
  size_t position = 0;
  while (true) {
    const size_t dot = text.find('.', position);
    const std::string_view part =
        text.substr(position, dot == std::string_view::npos ? std::string_view::npos : dot - position);
    // Must come before the store below, since a fifth part would be written past the end of the
    // array.
    if (count == 4) Bad(text, "more than four parts");
    // Catches empty text as well as "1..2" and "1.", where the last dot leaves an empty part.
    if (part.empty()) Bad(text, "empty part");
    for (char c : part) {
      // std::from_chars alone would accept a minus sign, so the digits are checked first.
      if (c < '0' || c > '9') Bad(text, "parts must be decimal digits");
    }
    int value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // With 32-bit int, 2147483647 is accepted and 2147483648 is refused.
    if (error != std::errc() || end != part.data() + part.size()) Bad(text, "part out of range");
    parts[count++] = value;
    if (dot == std::string_view::npos) break;
    position = dot + 1;
  }
  if (count < 2) Bad(text, "fewer than two parts");
  Version version;
  version.major_ = parts[0];
  version.minor_ = parts[1];
  version.build_ = parts[2];
  version.revision_ = parts[3];
  return version;
}

std::optional<Version> Version::TryParse(std::string_view text) {
  try {
    return Parse(text);
  } catch (const VersionFormatError&) {
    return std::nullopt;
  }
}

std::string Version::ToString() const {
  std::string text = std::to_string(major_) + "." + std::to_string(minor_);
  if (build_ >= 0) {
    text += "." + std::to_string(build_);
    if (revision_ >= 0) text += "." + std::to_string(revision_);
  }
  return text;
}

}  // namespace skiff
