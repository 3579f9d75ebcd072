// Assert for development checks: a false condition writes the message as an engine error
// (not to the console) and execution goes on.
#pragma once

#include <string_view>

namespace skiff {

struct DebugHelper {
  static void Assert(bool bInCondition, std::string_view InErrorMessage);
};

}  // namespace skiff
