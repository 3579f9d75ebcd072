// The Lua binding of the sound manager (wrap_sound.cpp).
#pragma once

namespace skiff::engine::lua {
class LuaState;
}

namespace skiff {

// Binds SoundManager (every member; clickSoundMap as a writable static field), SoundEvent and
// the ClickSoundType enumeration. The engine's classes and the audio sources (the host's own
// bindings) must be bound first.
void BindSound(engine::lua::LuaState& state);

}  // namespace skiff
