/*
 * Logs a skipped step, either on every call or once per step name.
 */
#include "startup/Placeholder.h"

#include <mutex>
#include <set>
#include <string>

#include "engine/Log.h"

namespace skiff::startup {

void Placeholder(std::string_view step) { engine::Log::Info(std::string(step) + ": not in this build yet, skipped"); }

void PlaceholderOnce(std::string_view step) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> said;
  {
    std::lock_guard lock(mutex);
    // The insertion fails for a name already in the set, which marks a repeat.
    if (!said.emplace(step).second) return;
  }
  Placeholder(step);
}

}  // namespace skiff::startup
