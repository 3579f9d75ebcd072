// Registers the UI components of this folder with the component registry, so templates place
// them by name and fill their fields. Registering again is harmless.
#pragma once

namespace skiff::ui {

void RegisterUiFrameworkComponents();

}  // namespace skiff::ui
