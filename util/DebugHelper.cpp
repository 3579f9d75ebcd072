/*
 * Logs a failed condition and throws nothing, so the caller must handle the failure itself.
 */
#include "util/DebugHelper.h"

#include "engine/Log.h"

namespace skiff {

void DebugHelper::Assert(bool bInCondition, std::string_view InErrorMessage) {
  if (!bInCondition) engine::Log::Error(InErrorMessage);
}

}  // namespace skiff
