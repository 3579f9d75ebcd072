// The engine kernel's classes in Lua: Object, SceneObject, Component, Transform and Time.
// Components reached through them arrive as their most derived bound class.
#pragma once

namespace skiff::engine::lua {

class LuaState;
void BindEngine(LuaState& state);

}  // namespace skiff::engine::lua
