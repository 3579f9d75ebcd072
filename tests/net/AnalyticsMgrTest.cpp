// AnalyticsMgr driven from Lua as the game drives it, against AnalyticsCollector: the log texts,
// the automatic events Init switches on, properties built with CreateData/CreateDataArray, the
// account, and what a call before any start does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/analytics/AnalyticsSdk.h"
#include "engine/lua/Lua.h"
#include "engine/web/WebRequest.h"
#include "net/AnalyticsMgr.h"
#include "net/wrap_net.h"
#include "tests/support/Collector.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Support.h"
#include "util/RuntimeDebug.h"

namespace skiff::test {
namespace {

// Tests call the manager through Lua chunks, pump the engine with Until while the events travel
// over HTTP, then compare what the collector received. The manager's folder, settings and debug
// flag are static and so shared between tests.
class AnalyticsMgrTest : public EngineTest {
 protected:
  // The folder is new for every test, so the first Init counts as a fresh installation and reports
  // app_install. The collector's address reaches the chunks as the Lua global url.
  void SetUp() override {
    EngineTest::SetUp();
    RuntimeDebug::IsEnable = true;
    AnalyticsMgr::folderOverride = dir.path() / "Analytics";
    AnalyticsMgr::settings().jitter = 0;
    engine::lua::BindMath(lua);
    engine::lua::BindEngine(lua);
    BindNet(lua);
    lua.Globals().Set("url", collector.url());
  }
  // The base tear-down runs while the folder override is still set; only then are the statics put
  // back, as they would carry over into the next test.
  void TearDown() override {
    EngineTest::TearDown();
    AnalyticsMgr::folderOverride.clear();
    RuntimeDebug::IsEnable = false;
  }
  void Run(const std::string& chunk) { lua.DoString(chunk, "test"); }
  // Alternates between waiting for the network and stepping the engine until done holds. The limit
  // is 20 s of real time, since requests do not follow the test clock. The condition is tested
  // first, so one that already holds returns without a step.
  bool Until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine::WebRequest::WaitForNetwork(2);
      Step();
    }
    return true;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& event : collector.events()) out.push_back(event.name);
    return out;
  }
  // Needs an empty queue and no request under way; it is also false while there is no manager or
  // SDK, so waiting on it before a start would time out.
  bool Drained() const {
    auto* sdk = AnalyticsMgr::Instance() ? AnalyticsMgr::Instance()->sdk() : nullptr;
    return sdk != nullptr && sdk->queuedEvents() == 0 && !sdk->sending();
  }

  TempDir dir{"skiff-analyticsmgr"};
  AnalyticsCollector collector;
  engine::lua::LuaState lua;
};

TEST_F(AnalyticsMgrTest, LuaTracksEventsWithNestedPropertiesAndTheAccount) {
  Run(R"(
    local m = AnalyticsMgr.Instance
    m:Init("demo", url)
    local super = m:CreateData(); super.channel = "lua"
    m:SetSuperProperties(super)
    m:Login("alice")
    local d = m:CreateData()
    d.level = 3; d.ratio = 0.5; d.ok = true; d.map = { x = 1 }
    local items = m:CreateDataArray(); items[1] = "a"; items[2] = m:CreateData()
    d.items = items; d.empty = m:CreateDataArray(); d.plain = { 4, 5 }
    m:DoTrack("login", d)
    m:Logout()
    m:DoTrack("lobby", nil))");
  // Two automatic events from Init plus the two tracked ones. Waiting for the count as well as the
  // queue keeps the indexes below in range.
  ASSERT_TRUE(Until([&] { return Drained() && collector.events().size() == 4; }));
  EXPECT_EQ(Names(), (std::vector<std::string>{"app_install", "app_start", "login", "lobby"}));
  auto login = nlohmann::json::parse(collector.events()[2].json);
  EXPECT_EQ(login["account"], "alice");
  // An empty CreateData arrives as {} and an empty CreateDataArray as [], a difference a bare
  // empty Lua table could not express. The plain table {4, 5} becomes an array, and the super
  // property is merged in.
  EXPECT_EQ(login["properties"], nlohmann::json::parse(R"({"channel":"lua","level":3,"ratio":0.5,"ok":true,
      "map":{"x":1},"items":["a",{}],"empty":[],"plain":[4,5]})"));
  auto lobby = nlohmann::json::parse(collector.events()[3].json);
  // Logout clears the account but not the super properties, so "lobby" still carries the channel
  // even with nil properties.
  EXPECT_TRUE(lobby["account"].is_null());
  EXPECT_EQ(lobby["properties"], nlohmann::json::parse(R"({"channel":"lua"})"));

  const std::string initLine = "AN Init appid:demo server:" + collector.url();
  for (const std::string& text :
       {initLine, std::string("AN Login:alice"), std::string("AN Logout"), std::string("AN Do SetSuperProperties"),
        std::string("AN DoTrack Event:login"), std::string("AN DoTrack Event:lobby")})
    EXPECT_EQ(log.Count(engine::LogLevel::Error, text), 1) << text;
}

TEST_F(AnalyticsMgrTest, InitSwitchesOnStartEndAndInstallationOnly) {
  Run(R"(AnalyticsMgr.Instance:Init("demo", url))");
  // Destroying the manager's object ends the first run and records app_end.
  engine::DestroyImmediate(&AnalyticsMgr::Instance()->sceneObject());  // a clean end
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // a run killed before it ended
    AnalyticsMgr::GetOrCreate()->Init("demo", collector.url());
    // _exit skips destructors and exit handlers, so the child leaves its app_start in the shared
    // folder with no app_end after it.
    _exit(0);
  }
  int status = 0;
  // The child must be finished before this process opens the same folder again.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  Run(R"(AnalyticsMgr.Instance:Init("demo", url))");
  ASSERT_TRUE(AnalyticsMgr::Instance()->sdk()->previousRunCrashed());
  ASSERT_TRUE(Until([&] { return Drained(); }));
  // Install, start and end come from the first run, the next start from the killed child and the
  // last from the third run; the installation is reported once only.
  EXPECT_EQ(Names(), (std::vector<std::string>{"app_install", "app_start", "app_end", "app_start", "app_start"}))
      << "no crash event: Init's mask leaves it off";
}

TEST_F(AnalyticsMgrTest, StartAnalyticsPutsTheAgentOnAChildWithoutAutomaticEvents) {
  Run(R"(
    local m = AnalyticsMgr.Instance
    m:StartAnalytics("demo", url)
    m:DoTrack("only", m:CreateData()))");
  engine::SceneObject* agent = AnalyticsMgr::Instance()->sceneObject().Find("AnalyticsAgent");
  ASSERT_NE(agent, nullptr);
  EXPECT_NE(agent->GetComponent<engine::AnalyticsAgent>(), nullptr);
  EXPECT_EQ(agent->transform().localPosition(), (engine::Vector3{0, 0, 0}));
  ASSERT_TRUE(Until([&] { return Drained() && !collector.events().empty(); }));
  // Unlike Init, StartAnalytics adds no app_install or app_start, so the tracked event arrives
  // alone.
  EXPECT_EQ(Names(), (std::vector<std::string>{"only"}));
}

TEST_F(AnalyticsMgrTest, CallsBeforeAStartLogAndDoNothing) {
  Run(R"(AnalyticsMgr.Instance:DoTrack("early", nil); AnalyticsMgr.Instance:Login("bob"))");
  // One line for each of the two calls; the manager itself exists, but its SDK stays null.
  EXPECT_EQ(log.Count(engine::LogLevel::Error, "analytics not started"), 2);
  EXPECT_EQ(AnalyticsMgr::Instance()->sdk(), nullptr);
}

TEST_F(AnalyticsMgrTest, PropertiesThatAreNoTableOrHoldThemselvesAreRefused) {
  Run(R"(AnalyticsMgr.Instance:Init("demo", url))");
  EXPECT_THROW(Run(R"(AnalyticsMgr.Instance:DoTrack("bad", 5))"), engine::lua::LuaException);
  // A table that contains itself has no finite JSON form, so it has to end in a Lua error and not
  // in endless recursion.
  EXPECT_THROW(Run(R"(local t = {}; t.self = t; AnalyticsMgr.Instance:DoTrack("loop", t))"), engine::lua::LuaException);
}

}  // namespace
}  // namespace skiff::test
