// The Lua binding of languages and shield words (added to every Lua state through
// LuaManager::AddBinder).
#pragma once

namespace skiff::engine::lua {
class LuaState;
}

namespace skiff {
void BindLanguage(engine::lua::LuaState& state);
}
