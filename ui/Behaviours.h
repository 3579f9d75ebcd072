// The drag behaviours, click helpers, shared materials, red dots and fast activation of this
// folder: their registration for templates and their Lua binding (wrap_ui_behaviours.cpp).
#pragma once

namespace skiff::engine::lua {
class LuaState;
}

namespace skiff::ui {

// Registering again is harmless.
void RegisterUiBehaviourComponents();
void BindUiBehaviours(engine::lua::LuaState& state);

}  // namespace skiff::ui
