// The editor annotation files cover every class bound into the host's states.
#include <fstream>
#include <sstream>

#include "LuaHostFixture.h"
#include "lua/LuaApi.h"

namespace skiff::test {
namespace {

using LuaApi = LuaHostTest;

// Writes the annotation files for the classes registered in a live Lua state into a temporary
// folder and compares the two sides. The registry supplies the class names and the writer returns
// the paths it produced, so equal counts tie one to the other. The files are then read back for
// their header and a class entry, and LuaManager's file for one known function.
TEST_F(LuaApi, EveryRegisteredClassHasAFile) {
  skiff::test::TempDir out("skiff-lua-api");
  auto files = lua::WriteLuaApi(out.path() / "api");
  const auto names = Lua().registry().ClassNames();
  EXPECT_EQ(files.size(), names.size());
  // Equal counts cannot reveal a class missing from both sides, so these names are looked up
  // directly. "UILuaWindowBase.RedDot" stands for nested classes, which are registered under a
  // dotted name.
  for (const char* expected : {"LuaManager",
                               "LuaBehaviour",
                               "ProcedureLua",
                               "LuaObject",
                               "LuaVectorEx",
                               "ResourcesMgr",
                               "UILuaWindowBase",
                               "UILuaWindowBase.RedDot",
                               "LuaWindowBindNode",
                               "AssetBundleManager",
                               "WebRequestMgr",
                               "LocalPrefs",
                               "PrefsUtility",
                               "TreeNode",
                               "Canvas",
                               "RectTransform",
                               "Text",
                               "Image",
                               "Button",
                               "Slider",
                               "EventSystem",
                               "PointerEventData",
                               "TimeTask",
                               "RuntimeDebug",
                               "SceneObject"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  for (const auto& file : files) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // Searching backwards from position 0 can match only at the very start, so the result is 0 or
    // npos. A file that could not be read gives empty text and fails here too.
    EXPECT_EQ(text.str().rfind("---@meta", 0), 0u) << file;
    EXPECT_NE(text.str().find("---@class "), std::string::npos) << file;
  }
  std::ifstream manager(out.path() / "api" / "LuaManager.lua");
  std::stringstream text;
  text << manager.rdbuf();
  // The dot shows a static function; a method called on an object would be written with a colon.
  EXPECT_NE(text.str().find("function LuaManager.CallModuleMethod("), std::string::npos) << text.str();
}

}  // namespace
}  // namespace skiff::test
