// The window game of tests/integration/lua-client/project, completed with the in-process sample
// game's window template and its window and banner scripts (tests/integration/lua/sample), through
// the real binaries: skiff-build content packs them into bundles, skiff-client boots it
// headless (first run: the shipped package is installed, then the game root starts Lua).
// StartUp.lua creates and enters a Lua procedure that opens the login window through
// ResourcesMgr.InstantiateSceneObjectAsync; a per-frame hook clicks the banner and then the OK
// button through the event system at fixed frames after the opening; the OK button closes the
// window and the game quits. Every step prints "game: WHAT @FRAME", read back from the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Support.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

struct Step {
  std::string what;
  int frame = 0;
};

std::vector<Step> GameSteps(const std::string& log) {
  static const std::regex line(R"(^\[info\] game: (.*) @(\d+)$)");
  std::vector<Step> steps;
  std::istringstream in(log);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (std::regex_match(text, m, line)) steps.push_back({m[1].str(), std::stoi(m[2].str())});
  }
  return steps;
}

TEST(LuaClient, TheProcedureOpensTheWindowWhoseInjectedClicksReachLuaAndCloseIt) {
  skiff::test::TempDir work("skiff-lua-client");
  const char* source = std::getenv("SKIFF_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "run through ctest";
  const fs::path project = work.path() / "project";
  const fs::path sample = fs::path(source) / "tests/integration/lua/sample";
  fs::copy(fs::path(source) / "tests/integration/lua-client/project", project, fs::copy_options::recursive);
  fs::create_directories(project / "Assets/AssetsBundleRes/UI/Login");
  fs::copy_file(sample / "LoginWindow.json", project / "Assets/AssetsBundleRes/UI/Login/LoginWindow.prefab");
  for (const char* script : {"LoginWindow.lua", "Banner.lua"})
    fs::copy_file(sample / script, project / "Assets/AssetsBundleRes/Lua" / script);
  const fs::path built = work.path() / "built";
  const auto content =
      skiff::test::RunProcess(SKIFF_BUILD_EXECUTABLE, {"content", project.string(), "--out", built.string()});
  ASSERT_EQ(content.exitCode, 0) << content.output;

  const std::string info = work.Write("info.json", R"([{"token": "Version", "content": "1.0.0.1"}])");
  const std::string logFile = work / "client.log";
  const int frameLimit = 2000;
  const auto run = skiff::test::RunProcess(
      SKIFF_CLIENT_EXECUTABLE, {"--game", built.string(), "--data", work / "data", "--info", info, "--log", logFile,
                                "--frames", std::to_string(frameLimit)});
  ASSERT_FALSE(run.timedOut) << run.output;
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string log = skiff::test::ReadFile(logFile);
  const std::vector<Step> steps = GameSteps(log);

  std::vector<std::string> order;
  for (const auto& step : steps) order.push_back(step.what);
  const std::vector<std::string> expected{"StartUp.Main",
                                          "procedure Main OnInit, current Main",
                                          "window:Awake:LoginWindow",
                                          "window:Start",
                                          "window open",
                                          "clicked Root/Banner",
                                          "banner:click:960,740",
                                          "clicked Root/OkButton",
                                          "window:OnOk",
                                          "window:closed",
                                          "window:OnDestroy",
                                          "quitting",
                                          "shutdown"};
  ASSERT_EQ(order, expected) << log;

  // Frames count from the opening: the clicks go in at +5 and +10, and the event system hands
  // each to its target during the next frame.
  const int opened = steps[4].frame;
  EXPECT_EQ(steps[5].frame, opened + 5);
  EXPECT_EQ(steps[6].frame, opened + 6);
  EXPECT_EQ(steps[7].frame, opened + 10);
  EXPECT_EQ(steps[8].frame, opened + 11);
  for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_GE(steps[i].frame, steps[i - 1].frame) << steps[i].what;

  // The game ended the run itself, well before the frame limit.
  std::smatch frames;
  ASSERT_TRUE(std::regex_search(log, frames, std::regex(R"(skiff-client: (\d+) frames in)"))) << log;
  EXPECT_LT(std::stoi(frames[1].str()), frameLimit);
  EXPECT_EQ(log.find("[exception]"), std::string::npos) << log;
}

}  // namespace
}  // namespace skiff::test
