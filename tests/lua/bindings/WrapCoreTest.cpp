// StringExtensions.Format from Lua: numbers reach the formatter as numbers (integers as
// integers), so number formats apply; up to seven values are taken, more are refused by name.
#include <gtest/gtest.h>

#include "engine/lua/Lua.h"
#include "lua/bindings/Bindings.h"

namespace skiff::test {
namespace {

TEST(WrapCore, FormatTakesLuaValuesWithTheirOwnKinds) {
  struct Case {
    const char* call;  // Lua expression
    const char* text;  // its result, or the error text it must raise
    bool raises = false;
  };
  const Case cases[] = {
      {R"(StringExtensions.Format("{0:D2}", 5))", "05"},
      {R"(StringExtensions.Format("{0:X4}", 255))", "00FF"},
      {R"(StringExtensions.Format("{0,4}|{1,-3}|", 7, 8))", "   7|8  |"},
      {R"(StringExtensions.Format("{0:F2}", 2.5))", "2.50"},
      {R"(StringExtensions.Format("{0}", 3.0))", "3"},
      {R"(StringExtensions.Format("{0}", 0.1))", "0.1"},
      {R"(StringExtensions.Format("{0:N0}", 1234567))", "1,234,567"},
      {R"(StringExtensions.Format("{0} {1} [{2}]", true, "text", nil))", "True text []"},
      {R"(StringExtensions.Format("{0}{1}{2}{3}{4}{5}{6}", 1, 2, 3, 4, 5, 6, 7))", "1234567"},
      {R"(StringExtensions.Format("{6}-{4}", 1, 2, 3, 4, 5, 6, 7))", "7-5"},
      {R"(StringExtensions.Format("{0}{1}{2}{3}{4}{5}{6}{7}", 1, 2, 3, 4, 5, 6, 7, 8))", "at most 7 values", true},
      {R"(StringExtensions.Format("{1}", 1))", "", true},
  };
  engine::lua::LuaState lua;
  lua::BindFramework(lua);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    if (c.raises) {
      try {
        lua.DoString(std::string("return ") + c.call, "test");
        ADD_FAILURE() << "no error";
      } catch (const engine::lua::LuaException& e) {
        EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
      }
      continue;
    }
    EXPECT_EQ(lua.DoString(std::string("return ") + c.call, "test").front().As<std::string>(), c.text);
  }
}

struct FirstMembers {};
struct SecondMembers {};

// Two targets add to one shared table, in either order of binding: one global holds both sets.
TEST(SharedTable, MembersOfEveryTargetJoinOneTableInEitherOrder) {
  using engine::lua::Params;
  const auto first = [](engine::lua::LuaState& s) {
    lua::JoinSharedTable<FirstMembers>(s, "Utility", [](auto& t) { t.Static("One", [] { return 1; }); });
  };
  const auto second = [](engine::lua::LuaState& s) {
    lua::JoinSharedTable<SecondMembers>(s, "Utility", [](auto& t) {
      t.Static(
          "Two", [](int x) { return x * 2; }, Params{"x"});
    });
  };
  for (bool firstBindsFirst : {true, false}) {
    SCOPED_TRACE(firstBindsFirst);
    engine::lua::LuaState lua;
    if (firstBindsFirst) {
      first(lua);
      second(lua);
    } else {
      second(lua);
      first(lua);
    }
    EXPECT_EQ(lua.DoString("return Utility.One() + Utility.Two(5)", "test").at(0).As<int>(), 11);
  }
}

// A static field joins the shared table as the functions do, read and written through it,
// whichever target binds first.
TEST(SharedTable, AStaticFieldJoinsTheSharedTableInEitherOrder) {
  static int counter = 0;
  for (bool fieldBindsFirst : {true, false}) {
    SCOPED_TRACE(fieldBindsFirst);
    counter = 3;
    engine::lua::LuaState lua;
    const auto functions = [&] {
      lua::JoinSharedTable<FirstMembers>(lua, "Utility", [](auto& t) { t.Static("One", [] { return 1; }); });
    };
    if (!fieldBindsFirst) functions();
    lua::JoinSharedTable<SecondMembers>(lua, "Utility", [](auto& t) { t.StaticField("Counter", &counter); });
    if (fieldBindsFirst) functions();
    EXPECT_EQ(lua.DoString("Utility.Counter = Utility.Counter + Utility.One(); return Utility.Counter", "test")
                  .at(0)
                  .As<int>(),
              4);
    EXPECT_EQ(counter, 4);
  }
}

// A global of the shared name that is no bound class (a script's own table) has no place for a
// static field: refused by name.
TEST(SharedTable, AStaticFieldIsRefusedByNameOnAPlainTable) {
  static int counter = 0;
  engine::lua::LuaState lua;
  lua.DoString("Utility = {}", "test");
  try {
    lua::JoinSharedTable<SecondMembers>(lua, "Utility", [](auto& t) { t.StaticField("Counter", &counter); });
    ADD_FAILURE() << "no error";
  } catch (const engine::lua::LuaException& e) {
    EXPECT_NE(std::string(e.what()).find("'Counter' must be a function"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace skiff::test
