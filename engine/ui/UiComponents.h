// Registers the UI component types and their stored fields with the component registry, so
// scene and template files can build UI ("Canvas", "RectTransform", "Button", ...). Enumerations
// are stored as their numbers. Registering again is harmless (entries are replaced).
#pragma once

namespace skiff::engine {

void RegisterUiComponents();

}  // namespace skiff::engine
