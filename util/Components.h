// Registers the utility layer's component types with the component registry, so scene files can
// carry them: "RuntimeDebug", "CheckFrame". Registering again is harmless (entries are replaced).
#pragma once

namespace skiff {

void RegisterUtilComponents();

}  // namespace skiff
