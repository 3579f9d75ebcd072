/*
 * Ties the name "CheckFrame" to its type in the component registry.
 */
#include "util/Components.h"

#include "engine/Reflection.h"
#include "util/CheckFrame.h"

namespace skiff {

void RegisterUtilComponents() { engine::ComponentRegistry::Register<CheckFrame>("CheckFrame"); }

}  // namespace skiff
