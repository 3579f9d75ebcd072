// Registers the assets layer's component types with the component registry, so scene files can
// carry them: "ImageAtlas" (its sprite a field written as the sprite's record key). Registering
// again is harmless (entries are replaced).
#pragma once

namespace skiff {

void RegisterAssetComponents();

}  // namespace skiff
