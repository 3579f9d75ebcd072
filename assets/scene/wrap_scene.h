// The Lua binding of the backdrop scene's components and records.
#pragma once

namespace skiff::engine::lua {
class LuaState;
}

namespace skiff {

// Binds SceneBackLayer, SceneSlot, SceneBackMgr, SceneControl and SceneInfo. The host engine's
// classes (Transform, SpriteRenderer) must be bound first.
void BindScene(engine::lua::LuaState& state);

}  // namespace skiff
