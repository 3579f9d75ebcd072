/*
 * Ties the text "SoundManager" to the C++ type for creation by name.
 */
#include "sound/Components.h"

#include "engine/Reflection.h"
#include "sound/SoundManager.h"

namespace skiff {

void RegisterSoundComponents() { engine::ComponentRegistry::Register<SoundManager>("SoundManager"); }

}  // namespace skiff
