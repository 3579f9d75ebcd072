// Version: an application or content version of two to four dot-separated non-negative
// integers (major.minor[.build[.revision]]). Absent build and revision parts are kept as
// "absent" (-1) rather than 0, so that "1.0" compares lower than "1.0.0": an absent part
// counts lower than any present one. Parsing is strict (digits only, no sign, no spaces)
// so that a malformed text is reported instead of being read as something else.
#pragma once

#include <compare>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace skiff {

class VersionFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Version {
 public:
  // 0.0 with build and revision absent.
  Version() = default;
  Version(int major, int minor);
  Version(int major, int minor, int build);
  Version(int major, int minor, int build, int revision);

  // Throws VersionFormatError for anything but two to four non-negative decimal integers.
  static Version Parse(std::string_view text);
  static std::optional<Version> TryParse(std::string_view text);

  int Major() const { return major_; }
  int Minor() const { return minor_; }
  // -1 when absent.
  int Build() const { return build_; }
  int Revision() const { return revision_; }

  // "2.3", "1.0.0.0": only the parts that are present.
  std::string ToString() const;

  // Part by part; an absent part is lower than 0.
  std::strong_ordering operator<=>(const Version&) const = default;
  bool operator==(const Version&) const = default;

 private:
  int major_ = 0;
  int minor_ = 0;
  int build_ = -1;
  int revision_ = -1;
};

}  // namespace skiff
