// Built on first use, so the host settings must be configured before anyone asks.
#include "lua/LuaConst.h"

#include "startup/definitions/AppDefine.h"

namespace skiff {

const std::string& LuaConst::LuaDir() {
  static const std::string dir =
      AppDefine::HostSettings().packagedDataFolder.string() + "/" + AppDefine::LOCAL_ABR_PATH() + "/LuaScript";
  return dir;
}
const std::string& LuaConst::LuaPathOfPrimitive() {
  static const std::string dir = LuaDir() + "/Primitives";
  return dir;
}
const std::string& LuaConst::LuaPathOfTemp() {
  static const std::string dir = LuaDir() + "/Temp";
  return dir;
}

}  // namespace skiff
