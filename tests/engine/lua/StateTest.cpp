// The state: chunks and environments, text-only loading, the loader hook, errors in both
// directions, print, and the release of references.
#include <thread>

#include "LuaFixture.h"
#include "engine/Log.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
using namespace skiff::engine;
using namespace skiff::engine::lua;
namespace {

using State = LuaTest;

TEST_F(State, EnvironmentKeepsAssignmentsAndReadsGlobals) {
  Run("shared = 10");
  LuaTable env = lua.NewEnvironment();
  env.RawSet("a", 1);
  env.RawSet("a", 2);  // a later value under the same name wins
  const std::string code = "seen = a + shared; local_only = true";
  // The chunk's global names go to env: a is 2 there, while shared is not set in env and is read
  // from the globals, so seen = 2 + 10 = 12. Both assignments stay in env, as the nil checks on
  // the globals confirm.
  lua.DoString(std::vector<std::uint8_t>(code.begin(), code.end()), "Env", &env);
  EXPECT_EQ(env.RawGet<int>("seen"), 12);
  EXPECT_TRUE(env.RawGet<bool>("local_only"));
  EXPECT_TRUE(lua.GetGlobal("seen").isNil());
  EXPECT_TRUE(lua.GetGlobal("local_only").isNil());
}

TEST_F(State, BinaryChunksAreRefused) {
  auto dumped = Eval("string.dump(function() return 1 end)").As<std::string>();
  EXPECT_THROW(lua.DoString(dumped, "bin"), LuaException);
  // With mode 't' load itself does not raise on a binary chunk but returns nil and a message;
  // calling that nil is what produces the error.
  EXPECT_NE(ErrorOf("return load(string.dump(function() end), 'b', 't')()"), "");
}

TEST_F(State, LoaderComesFirstMayRenameAndMissesFallThrough) {
  std::vector<std::string> asked;
  // The name comes by reference, so the loader can replace it; it is recorded first, as the script
  // asked for it. nullopt means "not mine" and lets the search continue.
  lua.SetLoader([&](std::string& name) -> std::optional<std::vector<std::uint8_t>> {
    asked.push_back(name);
    if (name != "Game.Main") return std::nullopt;
    name = "Game/Main";
    // The chunk reports the second argument require passes it and its own source name, so both
    // places where the new name should appear can be checked. The leading "@" is Lua's mark for a
    // chunk named after a file.
    std::string code = "return { who = select(2, ...), source = debug.getinfo(1, 'S').source }";
    return std::vector<std::uint8_t>(code.begin(), code.end());
  });
  // package.preload would serve "string"-like names first if the host loader were not first.
  Run("package.preload['Game.Main'] = function() return { who = 'preload' } end");
  EXPECT_EQ(Eval("require('Game.Main').who").As<std::string>(), "Game/Main");
  EXPECT_EQ(Eval("require('Game.Main').source").As<std::string>(), "@Game/Main");
  std::string miss = ErrorOf("require('Nowhere')");
  EXPECT_NE(miss.find("no script 'Nowhere' from the host loader"), std::string::npos) << miss;
  // "Game.Main" is listed once although it is required twice, because require keeps the loaded
  // module under the name it was asked for.
  EXPECT_EQ(asked, (std::vector<std::string>{"Game.Main", "Nowhere"}));
}

TEST_F(State, LuaErrorComesOutWithTraceback) {
  Run("function Inner() error('boom') end function Outer() Inner() end");
  try {
    lua.Globals().Get<LuaFunction>("Outer").Call();
    FAIL() << "no exception";
  } catch (const LuaException& e) {
    EXPECT_NE(e.message().find("boom"), std::string::npos);
    EXPECT_NE(e.traceback().find("Inner"), std::string::npos) << e.traceback();
    EXPECT_NE(e.traceback().find("Outer"), std::string::npos) << e.traceback();
    EXPECT_NE(std::string(e.what()).find("stack traceback"), std::string::npos);
  }
  // A failed call must leave the Lua stack as it found it, or errors would pile up values on it.
  EXPECT_EQ(lua_gettop(lua.get()), 0);
}

TEST_F(State, HostExceptionBecomesCatchableLuaError) {
  auto table = lua.Globals();
  // LuaState merely serves as a type to bind the static function on. The lambda does nothing but
  // throw, so its return type has to be written out to be int.
  BindClass<LuaState>(lua, "Host").Static("Fail", [](std::string why) -> int {
    throw std::runtime_error("host: " + why);
  });
  // pcall catches the error inside Lua, so DoString returns normally with two values, false and
  // the message.
  auto r = lua.DoString("local ok, msg = pcall(Host.Fail, 'x') return ok, msg", "t");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_FALSE(r[0].As<bool>());
  EXPECT_NE(r[1].As<std::string>().find("host: x"), std::string::npos);
  // Uncaught, it reaches the host again as LuaException.
  EXPECT_NE(ErrorOf("Host.Fail('y')").find("host: y"), std::string::npos);
}

TEST_F(State, PrintWritesOneInformationLine) {
  LogCapture log;
  // One print call makes one log line: the values are joined by tabs, and nil is spelled out, not
  // skipped.
  Run("print('hello', 42, nil, true)");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LogLevel::Info);
  EXPECT_EQ(lines[0].text, "hello\t42\tnil\ttrue");
}

TEST_F(State, ReferencesDroppedElsewhereWaitForTheTick) {
  // Counts are compared with this starting value, so the test does not depend on how many
  // references the state already has.
  long before = lua.ReferenceCount();
  LuaTable t = lua.NewTable();
  LuaTable copy = t;
  EXPECT_EQ(lua.ReferenceCount(), before + 1);  // copies share one slot
  // join() ends the other thread before the count is read. `copy` still shares the slot, so
  // dropping the first handle changes nothing.
  std::thread([moved = std::move(t)]() mutable { moved.Reset(); }).join();
  EXPECT_EQ(lua.ReferenceCount(), before + 1);
  // This was the last handle, so the count drops at once, but the slot in the Lua state is only
  // queued: another thread must not touch the state. Tick() on this thread then frees it and
  // returns how many it released.
  std::thread([moved = std::move(copy)]() mutable { moved.Reset(); }).join();
  EXPECT_EQ(lua.ReferenceCount(), before);
  EXPECT_EQ(lua.PendingReleaseCount(), 1);
  EXPECT_EQ(lua.Tick(), 1);
  EXPECT_EQ(lua.PendingReleaseCount(), 0);
}

// Uses no fixture, because the state has to be destroyed in the middle of the test while f lives
// on.
TEST(StateLifetime, ReferenceOutlivingItsStateReadsAsClosed) {
  LuaFunction f;
  {
    LuaState lua;
    f = lua.DoString("return function() return 1 end", "t")[0].As<LuaFunction>();
    EXPECT_TRUE(f.valid());
  }
  EXPECT_FALSE(f.valid());
  EXPECT_THROW(f.Call(), LuaException);
}

TEST_F(State, PathsAndValueConversions) {
  Run("cfg = { net = { port = 8080, host = 'h', ratio = 0.5 }, list = { 'a', 'b' } }");
  auto globals = lua.Globals();
  EXPECT_EQ(globals.GetPath("cfg.net.port").As<int>(), 8080);
  // A missing step gives nil for the whole path, and so does stepping into a value that is not a
  // table, such as the string 'h' on the next line.
  EXPECT_TRUE(globals.GetPath("cfg.nothing.port").isNil());
  EXPECT_TRUE(globals.GetPath("cfg.net.host.deeper").isNil());
  EXPECT_EQ(globals.GetPath("cfg.list").As<LuaTable>().ToList<std::string>(), (std::vector<std::string>{"a", "b"}));

  struct Case {
    const char* expression;
    std::optional<int> asInt;
    std::optional<std::string> asString;
  };
  // 5.0 has a whole value and converts to int, 5.5 does not; a numeric string converts too. Text
  // keeps Lua's own spelling, so 5.0 stays "5.0". A table converts to neither, and TryAs then
  // gives nullopt instead of raising.
  const Case cases[] = {
      {"5", 5, "5"},
      {"5.0", 5, "5.0"},
      {"5.5", std::nullopt, "5.5"},
      {"'12'", 12, "12"},
      {"'x'", std::nullopt, "x"},
      {"true", std::nullopt, "true"},
      {"{}", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    LuaValue v = Eval(c.expression);
    EXPECT_EQ(v.TryAs<int>(), c.asInt);
    EXPECT_EQ(v.TryAs<std::string>(), c.asString);
  }
}

}  // namespace
}  // namespace skiff::test
