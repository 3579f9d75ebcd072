// CheckVersion: empty texts become the default version, then the two are ordered part by part.
#include "hotupdate/flow/VersionCheck.h"

namespace skiff {

int CheckVersion(std::string_view newVersionStr, std::string_view oldVersionStr) {
  constexpr std::string_view kDefault = "1.0.0.0";
  const Version newer = Version::Parse(newVersionStr.empty() ? kDefault : newVersionStr);
  const Version older = Version::Parse(oldVersionStr.empty() ? kDefault : oldVersionStr);
  if (older < newer) {
    if (older.Major() < newer.Major() || older.Minor() < newer.Minor()) return 2;
    return 1;
  }
  return older == newer ? 0 : -1;
}

}  // namespace skiff
