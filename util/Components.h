// Registers the utility layer's component types with the component registry, so scene files can
// carry them: "CheckFrame" (the console, "RuntimeDebug", is util/console's). Registering again is harmless (entries are
// replaced).
#pragma once

namespace skiff {

void RegisterUtilComponents();

}  // namespace skiff
