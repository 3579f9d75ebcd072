// The game's own asset wins over a built-in resource of the same path.
//
// The override looks the path up in the asset record table with the extensions the kind is
// recorded under ("Template/WebViewHost" -> "Template/WebViewHost.prefab"; a texture or sprite
// ".png", ".jpg", ".jpeg" then ".tga"; without a kind every kind in the built-in order) and loads it through the
// bundle manager: the first load of a record counts one reference on its bundle and keeps it,
// as a template loaded through the resources facade does, and later loads of the same path give
// the kept asset without counting again. Before the manager is ready nothing is overridden.
#pragma once

namespace skiff {

// Installs the lookup in engine::BuiltinResources; the bundle manager's start-up calls it.
void InstallBuiltinResourceOverride();

}  // namespace skiff
