#include "lua/bindings/Bindings.h"

#include "engine/lua/Lua.h"

namespace skiff::lua {

void BindFramework(engine::lua::LuaState& state) {
  engine::lua::BindMath(state);
  engine::lua::BindEngine(state);
  BindCore(state);
  BindUtil(state);
  BindDefinitions(state);
  BindHotupdate(state);
  BindAssets(state);
  BindUi(state);
  BindLibrary(state);
  BindApplication(state);
  BindLuaHost(state);
}

}  // namespace skiff::lua
