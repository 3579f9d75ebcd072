#include "ui/Components.h"

#include "engine/Reflection.h"

namespace skiff::ui {

void RegisterUiFrameworkComponents() {}

}  // namespace skiff::ui
