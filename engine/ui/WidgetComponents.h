// Registers the widget and layout component types (toggles, scroll rects and bars, layout
// groups and elements, fitters, event triggers) with the component registry, so scene and
// template files can place them. Enumerations are stored as their numbers, a RectOffset as
// {"left", "right", "top", "bottom"}. An event trigger's entries hold callbacks, which files
// cannot: code adds them. Registering again is harmless.
#pragma once

namespace skiff::engine {

void RegisterWidgetComponents();

}  // namespace skiff::engine
