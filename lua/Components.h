// Registers the Lua host's component types with the component registry, so scene and template
// files can carry them: "LuaBehaviour", "LuaCell", "UILuaWindowBase", "LuaWindowAnimationEvent".
// Registering again is harmless (entries are replaced).
#pragma once

namespace skiff::lua {

void RegisterLuaComponents();

}  // namespace skiff::lua
