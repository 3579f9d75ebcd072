// LuaConst: folder constants of the script authoring layout, built once from the packaged data
// folder and the bundle-resource folder name. Nothing in the framework reads them; tools and
// scripts may.
#pragma once

#include <string>

namespace skiff {

struct LuaConst {
  static const std::string& LuaDir();              // {data}/AssetsBundleRes/LuaScript
  static const std::string& LuaPathOfPrimitive();  // LuaDir + "/Primitives"
  static const std::string& LuaPathOfTemp();       // LuaDir + "/Temp"
};

}  // namespace skiff
