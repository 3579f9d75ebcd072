// The Lua binding of the movements (wrap_motion.cpp).
#pragma once

namespace skiff::engine::lua {
class LuaState;
}

namespace skiff {

// Binds IMovementMgr and IMovement (with its state enumeration as IMovement.iMovementState), the
// tween animations with their enumerations, TweenParameter and UITweenAnimation.
// The engine's kernel classes and the scene-object pools must be bound first.
void BindMotion(engine::lua::LuaState& state);

}  // namespace skiff
