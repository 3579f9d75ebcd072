// The rule that decides whether content must be updated: compare a candidate version with the
// one in hand. Parsing and ordering are Version's (an absent build or revision counts lower
// than 0, so "1.0" is older than "1.0.0").
#pragma once

#include <string_view>

#include "startup/definitions/Version.h"

namespace skiff {

// 2: new is newer in major or minor; 1: newer only in build or revision; 0: equal; -1: older.
// Empty text on either side stands for "1.0.0.0". Throws VersionFormatError on unparsable text.
int CheckVersion(std::string_view newVersionStr, std::string_view oldVersionStr);

}  // namespace skiff
