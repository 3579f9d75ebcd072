// The registry of bound classes writes one editor annotation file per class.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "LuaFixture.h"

namespace skiff::test {
using namespace skiff::engine;
using namespace skiff::engine::lua;
namespace {

// Host class whose members give the generators an integer field, a const method, and a static that
// takes a callback and returns a pointer. The tests only bind and describe these members, so the
// bodies do next to nothing.
struct Panel {
  int width = 0;
  std::string Title(int n) const { return std::to_string(n); }
  static Panel* Open(const std::string&, Callback<bool>) { return nullptr; }
};
// Adds no members; it exists to be bound with Panel as its base, so the output has an inheritance
// link to show.
struct Dialog : Panel {};

TEST(Annotations, EveryRegisteredClassGetsAFile) {
  LuaState lua;
  BindMath(lua);
  // Title gets a parameter name and Open gets none, so one binding shows both the given names and
  // the generated p1, p2.
  BindClass<Panel>(lua, "Panel")
      .Field("width", &Panel::width)
      .Method("Title", &Panel::Title, Params{"count"})
      .Static("Open", &Panel::Open);
  BindClass<Dialog>(lua, "Dialog").Base<Panel>();

  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  auto dir = std::filesystem::temp_directory_path() / ("skiff-lua-api-" + std::to_string(::getpid()));
  // A failed ASSERT returns before the cleanup at the end, so a directory from an earlier run with
  // the same id may still be here.
  std::filesystem::remove_all(dir);
  auto files = lua.registry().WriteAnnotations(dir);
  EXPECT_EQ(files.size(), lua.registry().ClassNames().size());
  for (const auto& name : lua.registry().ClassNames()) {
    SCOPED_TRACE(name);
    std::ifstream in(dir / (name + ".lua"));
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // file begins with the marker.
    EXPECT_EQ(text.str().rfind("---@meta", 0), 0u);
    EXPECT_NE(text.str().find("---@class " + name), std::string::npos);
  }
  std::string panel = lua.registry().Annotation(*lua.registry().Find("Panel"));
  EXPECT_NE(panel.find("---@field width integer"), std::string::npos) << panel;
  // A method is written as a field of function type with self added in front, since Lua passes the
  // object as the first argument.
  EXPECT_NE(panel.find("---@field Title fun(self: Panel, count: integer): string"), std::string::npos) << panel;
  // The callback's own argument is numbered from p1 again, independent of the parameter p2 that
  // holds it.
  EXPECT_NE(panel.find("---@param p2 fun(p1: boolean)"), std::string::npos) << panel;
  // A pointer result may be null, which Lua sees as nil, so the type has to admit both.
  EXPECT_NE(panel.find("---@return Panel|nil"), std::string::npos) << panel;
  EXPECT_NE(panel.find("function Panel.Open(p1, p2) end"), std::string::npos) << panel;  // no names given
  // Close is bound to the same C++ function as Open, so the difference in the printed parameters
  // comes from Params alone. The annotation must be generated again, because panel is text made
  // before this binding.
  BindClass<Panel>(lua, "Panel").Static("Close", &Panel::Open, Params{"title", "onClosed"});
  panel = lua.registry().Annotation(*lua.registry().Find("Panel"));
  EXPECT_NE(panel.find("---@param onClosed fun(p1: boolean)"), std::string::npos) << panel;
  EXPECT_NE(panel.find("function Panel.Close(title, onClosed) end"), std::string::npos) << panel;
  EXPECT_NE(lua.registry().Annotation(*lua.registry().Find("Dialog")).find("---@class Dialog : Panel"),
            std::string::npos);
  std::filesystem::remove_all(dir);
}

// Containers are named after their elements, never by their C++ or host-class names; a type
// that was never bound reads as userdata; every form of an overloaded function is shown.
TEST(Annotations, TypesAreNamedAsLuaSeesThem) {
  // Left unbound on purpose: Keep takes a pointer to it, and the annotation must fall back to
  // userdata without leaking the C++ name.
  struct Unbound {};
  struct Board {
    static void Fill(std::vector<int>, std::map<std::string, double>) {}
    static std::vector<std::optional<std::string>> Names() { return {}; }
    static void Keep(Unbound*) {}
  };
  LuaState lua;
  // Move is bound twice under one name with different parameter counts, which makes it an
  // overloaded function with two forms to print.
  BindClass<Board>(lua, "Board")
      .Static("Fill", &Board::Fill, Params{"cells", "weights"})
      .Static("Names", &Board::Names)
      .Static("Keep", &Board::Keep, Params{"thing"})
      .Static(
          "Move", [](int x) { return x; }, Params{"x"})
      .Static(
          "Move", [](int x, int y) { return x + y; }, Params{"x", "y"});
  // The call has to come before the annotation is read and the files are written. Without it there
  // would be no list class in the registry, and the checks below that none is named or given a
  // file would prove less.
  lua.DoString("Board.Names()", "test");  // binds a list class on the way
  const std::string board = lua.registry().Annotation(*lua.registry().Find("Board"));
  EXPECT_NE(board.find("---@param cells integer[]"), std::string::npos) << board;
  EXPECT_NE(board.find("---@param weights table<string,number>"), std::string::npos) << board;
  // The parentheses matter: without them the type would read as a string or an array of nil, not
  // an array whose elements may be nil.
  EXPECT_NE(board.find("---@return (string|nil)[]"), std::string::npos) << board;
  EXPECT_NE(board.find("---@param thing userdata|nil"), std::string::npos) << board;
  // The first form bound becomes the function line and the later one an overload line. The newline
  // inside the searched text also demands that the overload stands directly above its function.
  EXPECT_NE(board.find("---@overload fun(x: integer, y: integer): integer\nfunction Board.Move(x) end"),
            std::string::npos)
      << board;
  for (const char* cxx : {"List<", "Dictionary<", "std", "Unbound"})
    EXPECT_EQ(board.find(cxx), std::string::npos) << cxx;
  auto dir = std::filesystem::temp_directory_path() / ("skiff-lua-types-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  for (const auto& file : lua.registry().WriteAnnotations(dir))
    EXPECT_EQ(file.filename().string().find("List"), std::string::npos) << file;  // containers get no file
  std::filesystem::remove_all(dir);
}

// The Markdown reference shows each member as Lua calls it, links bases and lists every class.
TEST(Annotations, TheMarkdownReferenceShowsMembersAsLuaCallsThem) {
  LuaState lua;
  BindClass<Panel>(lua, "Panel")
      .Field("width", &Panel::width)
      .Method("Title", &Panel::Title, Params{"count"})
      .Static("Open", &Panel::Open, Params{"title", "onOpened"});
  BindClass<Dialog>(lua, "Dialog").Base<Panel>();
  const std::string panel = lua.registry().Markdown(*lua.registry().Find("Panel"));
  EXPECT_TRUE(panel.starts_with("# Panel\n")) << panel;
  EXPECT_NE(panel.find("| `width` | `integer` | read/write |"), std::string::npos) << panel;
  // An instance method is shown with a colon and without self, while the static below uses the
  // class name and a dot, matching how each is called.
  EXPECT_NE(panel.find("- `obj:Title(count: integer): string`"), std::string::npos) << panel;
  EXPECT_NE(panel.find("- `Panel.Open(title: string, onOpened: fun(p1: boolean)): Panel|nil`"), std::string::npos)
      << panel;
  const std::string dialog = lua.registry().Markdown(*lua.registry().Find("Dialog"));
  EXPECT_NE(dialog.find("Based on: [`Panel`](Panel.md)"), std::string::npos) << dialog;

  auto dir = std::filesystem::temp_directory_path() / ("skiff-lua-doc-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const auto files = lua.registry().WriteMarkdown(dir);
  // One file per class plus index.md.
  EXPECT_EQ(files.size(), lua.registry().ClassNames().size() + 1);
  std::ifstream in(dir / "index.md");
  std::stringstream index;
  index << in.rdbuf();
  for (const auto& name : lua.registry().ClassNames())
    EXPECT_NE(index.str().find("- [" + name + "](" + name + ".md)"), std::string::npos) << index.str();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace skiff::test
