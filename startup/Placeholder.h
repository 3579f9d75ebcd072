// Steps of the start chain and the frame whose system is not part of this build yet. Each says
// so in the engine log and does nothing else: never a fake result.
#pragma once

#include <string_view>

namespace skiff::startup {

// A one-off step: one log line each time it runs.
void Placeholder(std::string_view step);
// A per-frame step: one log line for the whole run.
void PlaceholderOnce(std::string_view step);

}  // namespace skiff::startup
