// The registry of bound classes writes one editor annotation file per class.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LuaFixture.h"

namespace skiff::engine::lua::testing {
namespace {

struct Panel {
  int width = 0;
  std::string Title(int n) const { return std::to_string(n); }
  static Panel* Open(const std::string&, Callback<bool>) { return nullptr; }
};
struct Dialog : Panel {};

TEST(Annotations, EveryRegisteredClassGetsAFile) {
  LuaState lua;
  BindMath(lua);
  BindClass<Panel>(lua, "Panel").Field("width", &Panel::width).Method("Title", &Panel::Title, Params{"count"}).Static("Open", &Panel::Open);
  BindClass<Dialog>(lua, "Dialog").Base<Panel>();

  auto dir = std::filesystem::temp_directory_path() / ("skiff-lua-api-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto files = lua.registry().WriteAnnotations(dir);
  EXPECT_EQ(files.size(), lua.registry().ClassNames().size());
  for (const auto& name : lua.registry().ClassNames()) {
    SCOPED_TRACE(name);
    std::ifstream in(dir / (name + ".lua"));
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("---@meta", 0), 0u);
    EXPECT_NE(text.str().find("---@class " + name), std::string::npos);
  }
  std::string panel = lua.registry().Annotation(*lua.registry().Find("Panel"));
  EXPECT_NE(panel.find("---@field width integer"), std::string::npos) << panel;
  EXPECT_NE(panel.find("---@field Title fun(self: Panel, count: integer): string"), std::string::npos) << panel;
  EXPECT_NE(panel.find("---@param p2 fun(p1: boolean)"), std::string::npos) << panel;
  EXPECT_NE(panel.find("---@return Panel|nil"), std::string::npos) << panel;
  EXPECT_NE(panel.find("function Panel.Open(p1, p2) end"), std::string::npos) << panel;  // no names given
  BindClass<Panel>(lua, "Panel").Static("Close", &Panel::Open, Params{"title", "onClosed"});
  panel = lua.registry().Annotation(*lua.registry().Find("Panel"));
  EXPECT_NE(panel.find("---@param onClosed fun(p1: boolean)"), std::string::npos) << panel;
  EXPECT_NE(panel.find("function Panel.Close(title, onClosed) end"), std::string::npos) << panel;
  EXPECT_NE(lua.registry().Annotation(*lua.registry().Find("Dialog")).find("---@class Dialog : Panel"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace skiff::engine::lua::testing
