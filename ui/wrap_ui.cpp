// How Lua reaches the components of ui/.
#include "ui/wrap_ui.h"

#include "engine/lua/Lua.h"

namespace skiff::ui {

using namespace engine::lua;

void BindUiComponents(LuaState& state) { (void)state; }

}  // namespace skiff::ui
