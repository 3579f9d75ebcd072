#include "util/Components.h"

#include "engine/Reflection.h"
#include "util/CheckFrame.h"
#include "util/RuntimeDebug.h"

namespace skiff {

void RegisterUtilComponents() {
  engine::ComponentRegistry::Register<RuntimeDebug>("RuntimeDebug");
  engine::ComponentRegistry::Register<CheckFrame>("CheckFrame");
}

}  // namespace skiff
