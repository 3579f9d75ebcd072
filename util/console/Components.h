// Registers the console with the component registry under the name scene files give it,
// "RuntimeDebug". Registering again is harmless (entries are replaced).
#pragma once

namespace skiff {

void RegisterConsoleComponents();

}  // namespace skiff
