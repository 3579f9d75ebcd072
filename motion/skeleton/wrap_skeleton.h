// The Lua binding of the skeleton controllers and the engine's skeleton components.
#pragma once

namespace skiff::engine::lua {
class LuaState;
}

namespace skiff {

// Binds SCType, RendererSortingOrder, SkeletonControler, UISkeletonControler, SkeletonRenderer
// and UISkeleton. The host engine's UI classes must be bound first.
void BindSkeleton(engine::lua::LuaState& state);

}  // namespace skiff
