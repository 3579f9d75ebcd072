/*
 * Binds the drawing subclass, not its RuntimeDebug base, to the scene name.
 */
#include "util/console/Components.h"

#include "engine/Reflection.h"
#include "util/console/RuntimeDebugConsole.h"

namespace skiff {

void RegisterConsoleComponents() { engine::ComponentRegistry::Register<RuntimeDebugConsole>("RuntimeDebug"); }

}  // namespace skiff
