// skiff-client --watch on a small project: its script and its sprite are rewritten while the game
// runs, and the game's log shows the new behaviour and the new sprite without a restart; a
// rewrite with a syntax error is refused by the content build and the old scripts run on. Every
// wait is for a log line, bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "tests/support/Support.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The entry module: the answer and the badge's width once the sprite is shown, and every 20
// frames a tick with the answer, so a log shows which scripts are running.
std::string StartUpScript(int answer) {
  return "local function Answer() return " + std::to_string(answer) +
         " end\n"
         "StartUp = {}\n"
         "function StartUp.Main()\n"
         "  local image = SceneObject.New(\"Badge\"):AddComponent(\"Image\")\n"
         "  ResourcesMgr.SetSprite(image, \"Badge\", function()\n"
         "    print(\"game: answer \" .. Answer() .. \", badge \" .. math.floor(image.sprite.rect.width) .. \" "
         "wide\")\n"
         "  end)\n"
         "  GameRoot.AddUpdateDelegate(function()\n"
         "    if Time.frameCount % 20 == 0 then print(\"game: tick \" .. Answer()) end\n"
         "  end)\n"
         "end\n"
         "function StartUp.ShutDown() end\n"
         "return StartUp\n";
}

void WritePng(const fs::path& file, int width, int height) {
  std::vector<unsigned char> rgba(static_cast<std::size_t>(width * height * 4), 200);
  fs::create_directories(file.parent_path());
  ASSERT_NE(stbi_write_png(file.string().c_str(), width, height, 4, rgba.data(), width * 4), 0) << file;
}

// Reads lines until one matches, up to the limit; every line read goes into seen.
std::string WaitForLine(LineProcess& client, const std::regex& wanted, std::string& seen,
                        std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline && !client.outputEnded()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    std::string line = client.ReadLine(std::max(left, 1ms));
    if (line.empty()) continue;
    seen += line + "\n";
    if (std::regex_search(line, wanted)) return line;
  }
  return {};
}

TEST(Watch, ASavedScriptAndSpriteReloadInTheRunningGameAndABrokenScriptLeavesTheOldOneRunning) {
  TempDir work("skiff-watch");
  const char* source = std::getenv("SKIFF_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "run through ctest";
  const fs::path project = work.path() / "game";
  const fs::path fixture = fs::path(source) / "tests/integration/lua-client/project";
  fs::create_directories(project / "ProcedureHotFixData");
  fs::copy_file(fixture / "GameConfig.json", project / "GameConfig.json");
  fs::copy_file(fixture / "ProcedureHotFixData/tips.json", project / "ProcedureHotFixData/tips.json");
  work.Write("game/Assets/GameCore/Config/AssetBundleCollectConfig.json",
             R"({"collect": [
  {"folder": "Sprites", "locked": false, "type": "PackCurDirectory", "ext": "Png"},
  {"folder": "Lua", "locked": false, "type": "PackCurDirectory", "ext": "Lua"}]})");
  const fs::path script = project / "Assets/AssetsBundleRes/Lua/StartUp.lua";
  const fs::path sprite = project / "Assets/AssetsBundleRes/Sprites/Badge.png";
  work.Write("game/Assets/AssetsBundleRes/Lua/StartUp.lua", StartUpScript(1));
  WritePng(sprite, 4, 4);

  ::setenv("SKIFF_BUILD_EXECUTABLE", SKIFF_BUILD_EXECUTABLE, 1);
  LineProcess client({SKIFF_CLIENT_EXECUTABLE, "--watch", project.string()}, {});
  std::string seen;
  ASSERT_NE(WaitForLine(client, std::regex("game: answer 1, badge 4 wide"), seen), "") << seen;

  // Both files are written whole, the sprite first: the watch may see them in one build or two.
  WritePng(sprite.string() + ".new", 8, 8);
  fs::rename(sprite.string() + ".new", sprite);
  work.Write("game/Assets/AssetsBundleRes/Lua/StartUp.lua.new", StartUpScript(2));
  fs::rename(script.string() + ".new", script);
  ASSERT_NE(WaitForLine(client, std::regex("game: answer 2, badge 8 wide"), seen), "") << seen;
  std::smatch reload;
  const std::string log = seen;
  ASSERT_TRUE(std::regex_search(log, reload, std::regex(R"(reloaded \d+ changed file\(s\), (\d+) ms after the save)")))
      << seen;
  RecordProperty("save_to_reload_ms", reload[1].str());
  std::printf("save to reload: %s ms\n", reload[1].str().c_str());
  // The old scripts' per-frame function went with their state.
  ASSERT_NE(WaitForLine(client, std::regex("game: tick 2"), seen), "") << seen;
  const std::size_t afterReload = seen.size();
  ASSERT_NE(WaitForLine(client, std::regex("game: tick 2"), seen), "") << seen;
  EXPECT_EQ(seen.find("game: tick 1", afterReload), std::string::npos) << seen;

  work.Write("game/Assets/AssetsBundleRes/Lua/StartUp.lua.new", "function StartUp.Main( end\n");
  fs::rename(script.string() + ".new", script);
  const std::string failed = WaitForLine(client, std::regex("the content build failed"), seen);
  ASSERT_NE(failed, "") << seen;
  ASSERT_NE(WaitForLine(client, std::regex(R"(StartUp\.lua:1: .*expected)"), seen), "") << seen;
  const std::size_t afterFailure = seen.size();
  ASSERT_NE(WaitForLine(client, std::regex("game: tick 2"), seen), "") << seen;
  EXPECT_EQ(seen.find("game: answer", afterFailure), std::string::npos) << "no reload after a failed build\n" << seen;

  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(30s), 0) << seen;
}

}  // namespace
}  // namespace skiff::test
