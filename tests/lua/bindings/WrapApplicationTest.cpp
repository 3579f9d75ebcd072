// Application and the game's configuration as scripts see them: the host's platform and editor
// switch, the quit request reaching the engine, and AppDefine.GameConfig (nil before boot).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/lua/Lua.h"
#include "lua/bindings/Bindings.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/GameConfig.h"

namespace skiff::test {
namespace {

using engine::lua::LuaValue;

// Both the engine and AppDefine keep their state for the whole process, so it is cleared before
// and after each test. Otherwise a quit request or configuration from one test would show in the
// next.
class WrapApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Instance().Reset();
    AppDefine::ResetForTests();
    lua::BindFramework(lua_);
  }
  void TearDown() override {
    AppDefine::ResetForTests();
    engine::Engine::Instance().Reset();
  }
  // Runs the expression as a chunk and keeps its first result, so the expression must yield at
  // least one value; nil counts as one.
  LuaValue Eval(const std::string& expression) { return lua_.DoString("return " + expression, "test").front(); }

  engine::lua::LuaState lua_;
};

struct HostCase {
  const char* platform;
  bool isEditor;
};

class WrapApplicationHosts : public WrapApplication, public ::testing::WithParamInterface<HostCase> {};

TEST_P(WrapApplicationHosts, PlatformAndEditorAreTheHostsSettings) {
  AppHostSettings host;
  host.platform = GetParam().platform;
  host.isEditor = GetParam().isEditor;
  // The bindings were made in SetUp, before this call, so the fields must read the settings when
  // asked and not when bound.
  AppDefine::Configure(host);
  EXPECT_EQ(Eval("Application.platform").As<std::string>(), GetParam().platform);
  EXPECT_EQ(Eval("Application.isEditor").As<bool>(), GetParam().isEditor);
}

INSTANTIATE_TEST_SUITE_P(Hosts, WrapApplicationHosts,
                         ::testing::Values(HostCase{"Windows", false}, HostCase{"Android", false},
                                           HostCase{"iOS", true}));

TEST_F(WrapApplication, QuitAsksTheEngineToStop) {
  // Without a clear flag at the start, the check after the script would prove nothing.
  ASSERT_FALSE(engine::Engine::Instance().QuitRequested());
  lua_.DoString("Application.Quit()", "test");
  EXPECT_TRUE(engine::Engine::Instance().QuitRequested());
}

TEST_F(WrapApplication, GameConfigIsNilUntilSetThenReadsTheLiveConfiguration) {
  // The comparison runs inside Lua, so what comes back is a boolean in either case.
  EXPECT_TRUE(Eval("AppDefine.GameConfig == nil").As<bool>());

  auto config = std::make_shared<GameConfig>();
  config->GameVersion = "1.0.7.3";
  config->gameToken = 2;
  config->Language = 2;
  config->versionCode = 41;
  AppDefine::SetGameConfig(config);
  EXPECT_EQ(Eval("AppDefine.GameConfig.GameVersion").As<std::string>(), "1.0.7.3");
  EXPECT_EQ(Eval("AppDefine.GameConfig.gameToken").As<int>(), 2);
  EXPECT_EQ(Eval("AppDefine.GameConfig.Language").As<int>(), 2);
  EXPECT_EQ(Eval("AppDefine.GameConfig.versionCode").As<int>(), 41);
  EXPECT_EQ(Eval("AppDefine.GameConfig:GetGameTokenString()").As<std::string>(), "Release");
  // The method does not return the field of nearly the same name: with gameToken at 2 it gives 1,
  // while the field reads 2.
  EXPECT_EQ(Eval("AppDefine.GameConfig:GetGameToken()").As<int>(), 1);

  // The host's object, not a copy: a later change shows.
  config->versionCode = 42;
  EXPECT_EQ(Eval("AppDefine.GameConfig.versionCode").As<int>(), 42);
}

}  // namespace
}  // namespace skiff::test
