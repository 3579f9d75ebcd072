// PlatformBridge: the shell's messages to Lua and to components, Lua's calls of the shell's
// activity methods, and the desktop shell's own methods (device information, log, quit).
#include "net/PlatformBridge.h"

#include <nlohmann/json.hpp>

#include "net/ShellInput.h"
#include "net/wrap_net.h"
#include "tests/net/BridgeFixture.h"

namespace skiff::test {
namespace {

class PlatformBridgeTest : public BridgeTest {
 protected:
  // Each recorded call has the form count:first argument. The count comes from select('#', ...),
  // which includes nils, so "1:nil" means that one nil was passed and not that the function was
  // called without arguments. The base SetUp runs first because the script needs the fixture's Lua
  // state.
  void SetUp() override {
    BridgeTest::SetUp();
    // Records how many arguments arrived and what they were.
    Run(R"(
          calls = {}
          Net = { OnNotify = function(...)
            local n = select('#', ...)
            calls[#calls + 1] = n .. ':' .. tostring((...))
          end })");
  }
};

TEST_F(PlatformBridgeTest, LuaMessagesCallTheGlobalFunctionWithExactlyOneArgument) {
  struct Case {
    std::string content, expectedCall;
  };
  // The content splits at "|" into table, function and argument. A missing third field arrives as
  // nil, but an empty one arrives as an empty string, and anything after a third "|" is dropped.
  const Case cases[] = {
      {"Net|OnNotify|abc", "1:abc"},
      {"Net|OnNotify", "1:nil"},
      {"Net|OnNotify|x|y", "1:x"},
      {"Net|OnNotify|", "1:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    Run("calls = {}");
    bridge->CallLuaFunc(c.content);
    EXPECT_EQ(LuaText("#calls"), "1");
    EXPECT_EQ(LuaText("calls[1]"), c.expectedCall);
    EXPECT_TRUE(Logged(ErrorLines(), "CallLuaFunc: " + c.content));
  }
}

TEST_F(PlatformBridgeTest, LuaMessagesThatNameNoFunctionCallNothing) {
  // "OnNotify|Net" has both names in the wrong order, so it finds no such table. The contents with
  // no "|" have too few fields to name a function at all.
  const std::string cases[] = {"Net", "", "Missing|OnNotify|a", "Net|Missing|a", "OnNotify|Net"};
  for (const auto& content : cases) {
    SCOPED_TRACE(content);
    log.Clear();
    EXPECT_NO_THROW(bridge->CallLuaFunc(content));
    EXPECT_EQ(LuaText("#calls"), "0");
    // Only content with fewer than two fields is reported as a contents error. A well-formed
    // message that names a missing table or function calls nothing and must not log that text.
    const bool tooFewFields = content.find('|') == std::string::npos;
    EXPECT_EQ(Logged(ErrorLines(), "contents error"), tooFewFields);
  }
}

// A missing function is ignored, but an error raised inside a function that does exist passes
// through CallLuaFunc as a LuaException with the Lua message kept.
TEST_F(PlatformBridgeTest, ALuaErrorInTheCalledFunctionReachesTheCaller) {
  Run("Net.Broken = function(text) error('bad notify ' .. text) end");
  try {
    bridge->CallLuaFunc("Net|Broken|zz");
    FAIL() << "no error raised";
  } catch (const engine::lua::LuaException& e) {
    EXPECT_NE(e.message().find("bad notify zz"), std::string::npos);
  }
}

TEST_F(PlatformBridgeTest, ComponentMessagesCallTheMethodOnTheBridgeObject) {
  bridge->CallComponentFunc("Take|hello");
  bridge->CallComponentFunc("Take");
  bridge->CallComponentFunc("Take|a|b");
  bridge->CallComponentFunc("Ping");
  bridge->CallComponentFunc("NoSuchMethod|x");  // ignored
  // Without an argument Take receives an empty text, and of "a|b" only the "a" arrives. The
  // unknown method leaves no entry, so five calls make four records.
  EXPECT_EQ(receiver->got, (std::vector<std::string>{"Take:hello", "Take:", "Take:a", "Ping"}));
  EXPECT_TRUE(Logged(ErrorLines(), "CallComponent:Take|hello"));
}

// CallLuaFunc is itself reachable as a component method. The split leaves it only "Net", which is
// one field too few, so it logs the error and calls nothing.
TEST_F(PlatformBridgeTest, ComponentMessagesCanReachTheLuaMessageToo) {
  bridge->CallComponentFunc("CallLuaFunc|Net");  // the argument cannot hold a second "|"
  EXPECT_TRUE(Logged(ErrorLines(), "contents error"));
  EXPECT_EQ(LuaText("#calls"), "0");
}

TEST_F(PlatformBridgeTest, PlatformCallsReachTheShellsActivityMethods) {
  NativeShell shell;
  std::vector<NativeShell::Args> seen;
  shell.Register("Vibrate", [&](const NativeShell::Args& args) { seen.push_back(args); });
  NativeShell::SetCurrent(&shell);

  // Both arguments reach the handler, though the log line checked next shows the first one. The
  // call without a list arrives as an empty Args and is logged as null.
  bridge->CallPlatformFunc("Vibrate", {"200", "strong"});
  EXPECT_TRUE(Logged(ErrorLines(), "CallJavaFunc content is:200"));
  bridge->CallPlatformFunc("Vibrate");
  EXPECT_TRUE(Logged(ErrorLines(), "CallJavaFunc args is null"));
  EXPECT_EQ(seen, (std::vector<NativeShell::Args>{{"200", "strong"}, {}}));
}

TEST_F(PlatformBridgeTest, PlatformCallFailuresAreLoggedAndGoNoFurther) {
  NativeShell shell;
  shell.Register("Known", [](const NativeShell::Args&) {});
  shell.Register("Throws", [](const NativeShell::Args&) { throw std::runtime_error("device busy"); });
  NativeShell::SetCurrent(&shell);

  EXPECT_NO_THROW(bridge->CallPlatformFunc("Unknown", {"a"}));
  EXPECT_TRUE(Logged(ErrorLines(), "No SuchMethod:Unknown"));
  // The second log line lists the registered names, which helps to find a misspelled method.
  EXPECT_TRUE(Logged(ErrorLines(), "no activity method \"Unknown\" (known: Known, Throws)"));

  // An exception from the handler is caught and logged with its text. It also gives the same "No
  // SuchMethod" line as an unknown name, so only the second line tells the two apart.
  EXPECT_NO_THROW(bridge->CallPlatformFunc("Throws"));
  EXPECT_TRUE(Logged(ErrorLines(), "No SuchMethod:Throws"));
  EXPECT_TRUE(Logged(ErrorLines(), "activity method \"Throws\" failed: device busy"));

  // Without a current shell the bridge stops before looking up the method, so "No SuchMethod" must
  // be absent. The log is cleared first because the cases above have written that text.
  NativeShell::SetCurrent(nullptr);
  log.Clear();
  EXPECT_NO_THROW(bridge->CallPlatformFunc("Known"));
  EXPECT_TRUE(Logged(ErrorLines(), "No JavaObject"));
  EXPECT_FALSE(Logged(ErrorLines(), "No SuchMethod"));
}

// The two arguments name the Lua table and function that receive the answer as JSON text. The
// script therefore defines Device.OnInfo before the request is made.
TEST_F(PlatformBridgeTest, DesktopShellAnswersDeviceInformationThroughTheLuaMessageAtTheNextFrame) {
  auto shell = NativeShell::CreateDesktop("Bridge");
  NativeShell::SetCurrent(shell.get());
  Run("Device = { OnInfo = function(text) deviceInfo = text end }");

  bridge->CallPlatformFunc("GetDeviceInfo", {"Device", "OnInfo"});
  EXPECT_EQ(LuaText("deviceInfo"), "nil");  // a shell answers later, not inside the call
  engine::Engine::Instance().Step();
  auto info = nlohmann::json::parse(LuaText("deviceInfo"));
  EXPECT_EQ(info["platform"], "Desktop");
  // The system name depends on the machine running the test, so it is compared with the shell's
  // own DeviceInfo and not with a fixed text.
  EXPECT_EQ(info["operatingSystem"], NativeShell::DeviceInfo()["operatingSystem"]);
  EXPECT_GT(info["processorCount"].get<int>(), 0);

  log.Clear();
  // With only the table named there is nowhere to send an answer. The desktop method fails, and
  // the bridge logs that failure like the failure of any other method.
  bridge->CallPlatformFunc("GetDeviceInfo", {"Device"});  // no function to answer to
  EXPECT_TRUE(Logged(ErrorLines(), "GetDeviceInfo needs the Lua module and function"));
  EXPECT_TRUE(Logged(ErrorLines(), "No SuchMethod:GetDeviceInfo"));
}

TEST_F(PlatformBridgeTest, DesktopShellLogsAndQuits) {
  auto shell = NativeShell::CreateDesktop();
  NativeShell::SetCurrent(shell.get());
  EXPECT_EQ(shell->MethodNames(), (std::vector<std::string>{"GetDeviceInfo", "Log", "Quit"}));

  bridge->CallPlatformFunc("Log", {"level", "3", "reached"});
  // The arguments are joined with single spaces after the "[shell]" prefix.
  EXPECT_TRUE(Logged(InfoLines(), "[shell] level 3 reached"));
  // Checked before the call, so the true value below can only come from Quit.
  EXPECT_FALSE(engine::Engine::Instance().QuitRequested());
  bridge->CallPlatformFunc("Quit");
  EXPECT_TRUE(engine::Engine::Instance().QuitRequested());
}

// Repeats the direct calls from a script. The Lua table becomes the argument list, and its integer
// 7 is printed as "7", not "7.0".
TEST_F(PlatformBridgeTest, LuaReachesTheBridgeThroughItsBinding) {
  engine::lua::BindEngine(Lua());
  BindNet(Lua());
  auto shell = NativeShell::CreateDesktop("Bridge");
  NativeShell::SetCurrent(shell.get());
  Run(R"(
      local bridge = PlatformBridge.Instance
      bridge:CallPlatformFunc('Log', {'from', 'lua', 7})
      bridge:CallPlatformFunc('Quit')
      bridge:CallLuaFunc('Net|OnNotify|direct')
      bridge:CallComponentFunc('Take|via lua'))");
  EXPECT_TRUE(Logged(InfoLines(), "[shell] from lua 7"));
  EXPECT_TRUE(engine::Engine::Instance().QuitRequested());
  EXPECT_EQ(LuaText("calls[1]"), "1:direct");
  EXPECT_EQ(receiver->got, (std::vector<std::string>{"Take:via lua"}));
}

// Each row is checked in both directions: Decode of the written form must give the value, and
// Encode must give back exactly the same text. Text drops the type mark, so the integer 42 and the
// string "42" look the same there but stay different values.
TEST(ShellValue, TheTextProtocolsTypedFormAndItsPlainText) {
  struct Case {
    std::string written;
    ShellValue read;
    std::string plainText;
  };
  const Case cases[] = {
      {"#i:42", ShellValue::Integer(42), "42"},
      {"#i:-7", ShellValue::Integer(-7), "-7"},
      {"#n:1.5", ShellValue::Number(1.5), "1.5"},
      {"#n:-2e-05", ShellValue::Number(-2e-05), "-2e-05"},
      {"#b:true", ShellValue::Boolean(true), "true"},
      {"#b:false", ShellValue::Boolean(false), "false"},
      {"strong", ShellValue("strong"), "strong"},
      {"", ShellValue(""), ""},
      {"42", ShellValue("42"), "42"},         // plain text stays text
      {"##tag", ShellValue("#tag"), "#tag"},  // a doubled "#" is a text's own
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(ShellValue::Decode(c.written), c.read);
    EXPECT_EQ(c.read.Encode(), c.written);
    EXPECT_EQ(c.read.Text(), c.plainText);
  }
  // Texts that only look typed read as the plain text they are.
  for (const char* plain : {"#", "#x", "#i:", "#i:4x", "#n:one", "#b:yes", "#b:", "#n:"}) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(ShellValue::Decode(plain), ShellValue(plain));
  }
}

TEST_F(PlatformBridgeTest, LuaArgumentsReachTheActivityWithTheirTypes) {
  engine::lua::BindEngine(Lua());
  BindNet(Lua());
  NativeShell shell;
  std::vector<NativeShell::Args> seen;
  shell.Register("Vibrate", [&](const NativeShell::Args& args) { seen.push_back(args); });
  NativeShell::SetCurrent(&shell);
  Run("PlatformBridge.Instance:CallPlatformFunc('Vibrate', {200, true, 1.5, 'strong', false})");
  ASSERT_EQ(seen.size(), 1u);
  // 200 must arrive as an integer and 1.5 as a number, so the Lua subtype is kept. The false at
  // the end shows that a boolean false is passed on and does not end the list.
  EXPECT_EQ(seen[0], (NativeShell::Args{ShellValue::Integer(200), ShellValue::Boolean(true), ShellValue::Number(1.5),
                                        ShellValue("strong"), ShellValue::Boolean(false)}));
  EXPECT_TRUE(Logged(ErrorLines(), "CallJavaFunc content is:200"));
}

TEST_F(PlatformBridgeTest, TheShellsTypedArgumentReachesLuaWithItsType) {
  // math.type gives "integer" or "float" for numbers and nil for other values, so the fallback to
  // type names booleans and strings.
  Run("Net.Typed = function(v) typed = math.type(v) or type(v); value = tostring(v) end");
  const struct {
    const char* content;
    const char* type;
    const char* value;
  } cases[] = {
      {"Net|Typed|#i:42", "integer", "42"},     {"Net|Typed|#n:0.25", "float", "0.25"},
      {"Net|Typed|#b:true", "boolean", "true"}, {"Net|Typed|42", "string", "42"},
      {"Net|Typed|##i:42", "string", "#i:42"},
  };
  // Plain "42" stays a string, because only the "#i:" mark makes it an integer. "##i:42" is an
  // escaped text and reaches Lua as the string "#i:42".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    bridge->CallLuaFunc(c.content);
    EXPECT_EQ(LuaText("typed"), c.type);
    EXPECT_EQ(LuaText("value"), c.value);
  }
}

}  // namespace
}  // namespace skiff::test
