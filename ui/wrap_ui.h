// The Lua binding of this folder's UI components (wrap_ui.cpp).
#pragma once

namespace skiff::engine::lua {
class LuaState;
}

namespace skiff::ui {

// Binds the components of ui/. The host engine's UI classes must be bound first.
void BindUiComponents(engine::lua::LuaState& state);

}  // namespace skiff::ui
