// Application in Lua: what the host runs on (platform, editor) and the quit a game asks for, which
// the engine honours at the end of the current frame.
#include "engine/Engine.h"
#include "engine/lua/Lua.h"
#include "lua/bindings/Bindings.h"
#include "startup/definitions/AppDefine.h"

namespace skiff::lua {

using namespace engine::lua;

void BindApplication(LuaState& s) {
  struct ApplicationTag {};
  BindClass<ApplicationTag>(s, "Application")
      .StaticProperty("platform", [] { return AppDefine::HostSettings().platform; })
      .StaticProperty("isEditor", [] { return AppDefine::isEditor(); })
      .Static("Quit", [] { engine::Engine::Instance().RequestQuit(); });
}

}  // namespace skiff::lua
