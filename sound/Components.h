// Registers the sound layer's component types with the component registry ("SoundManager"), so
// scenes and Lua can add the manager by name. Registering again is harmless.
#pragma once

namespace skiff {

void RegisterSoundComponents();

}  // namespace skiff
