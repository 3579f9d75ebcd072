// Registers the net layer's component types with the component registry: "PlatformBridge" with
// its shell-callable methods, which the shell reaches by name. Registering again is harmless
// (entries are replaced).
#pragma once

namespace skiff {

void RegisterNetComponents();

}  // namespace skiff
