// Registers the components a boot scene names ("Launch", "DontDestory", "GameRoot", "SDKInfo",
// "RuntimeDebug", ...) with the engine's component registry. Safe to call more than once.
#pragma once

namespace skiff::startup {

void RegisterComponents();

}  // namespace skiff::startup
