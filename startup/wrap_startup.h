// Lua bindings of the start-up classes (GameRoot, Launch, DontDestory, UIRoot, UICamera).
#pragma once

namespace skiff::engine::lua {
class LuaState;
}

namespace skiff::startup {

void BindStartup(engine::lua::LuaState& state);
// wrap_startup_fields.cpp: Launch.gameConfig, UIRoot's resolutions and rotation handler, UICamera.uiCamera.
void BindStartupFields(engine::lua::LuaState& state);
// Adds BindStartup to every Lua state the host makes from now on (and the current one).
void RegisterLuaBindings();

}  // namespace skiff::startup
