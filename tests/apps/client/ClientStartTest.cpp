// How the client starts a game and how a start that cannot go on ends a headless run.
//
// A tiny game (the lua-client project's configuration, screens and collection rules, with an
// entry module that quits at once) is built by skiff-build content and installed by one client
// run; each failure case then breaks one thing (the information block, the game folder, the
// installed records, the Lua bundle, StartUp.Main) and runs the client again. A broken start
// must end the run by itself with a non-zero exit and one line naming the cause; the time
// limit given to the client is far above what a run takes, and the test's own limit is below
// it, so a client that idles on is caught by its limit, not by a clock in the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Support.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

const std::string kClient = SKIFF_CLIENT_EXECUTABLE;
const std::string kBuild = SKIFF_BUILD_EXECUTABLE;

constexpr auto kRunLimit = std::chrono::seconds(20);
const std::string kClientSeconds = "40";  // beyond kRunLimit: reaching it is a failure

const char* kQuittingMain = R"(StartUp = {}
function StartUp.Main()
  print("game: started")
  PlatformBridge.Instance:CallPlatformFunc("Quit", {})
end
function StartUp.ShutDown() end
return StartUp
)";

const char* kFailingMain = R"(StartUp = {}
function StartUp.Main()
  local settings = nil
  print(settings.volume)
end
return StartUp
)";

fs::path SourceDir() {
  const char* source = std::getenv("SKIFF_SOURCE_DIR");
  if (source == nullptr) throw std::runtime_error("run through ctest (SKIFF_SOURCE_DIR)");
  return source;
}

// Builds the game with the given entry module into `out`.
void BuildGame(const TempDir& work, const std::string& name, const char* startUp, const fs::path& out) {
  const fs::path project = work.path() / name;
  fs::copy(SourceDir() / "tests/integration/lua-client/project", project, fs::copy_options::recursive);
  const fs::path lua = project / "Assets/AssetsBundleRes/Lua";
  fs::remove_all(lua);
  skiff::test::WriteFile(lua / "StartUp.lua", startUp);
  const ProcessResult built = RunProcess(kBuild, {"content", project.string(), "--out", out.string()});
  if (built.exitCode != 0) throw std::runtime_error("skiff-build content failed:\n" + built.output);
}

std::vector<fs::path> FilesNamed(const fs::path& folder, const std::string& suffix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.size() >= suffix.size() && name.ends_with(suffix))
      found.push_back(entry.path());
  }
  return found;
}

// The one installed file of the data folder's content with that suffix (not the staging copies).
fs::path InstalledFile(const fs::path& data, const std::string& suffix) {
  std::vector<fs::path> found;
  for (const auto& path : FilesNamed(data, suffix))
    if (path.string().find("/Cache/Data/") != std::string::npos) found.push_back(path);
  if (found.size() != 1) throw std::runtime_error("expected one installed *" + suffix + " under " + data.string());
  return found.front();
}

class ClientStart : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    work_ = new TempDir("skiff-client-start");
    BuildGame(*work_, "game", kQuittingMain, Game());
    BuildGame(*work_, "failing", kFailingMain, FailingGame());
    skiff::test::WriteFile(Info(), R"([{"token": "Version", "content": "1.0.0.1"}])");
    const ProcessResult install = RunProcess(
        kClient,
        {"--game", Game().string(), "--data", Installed().string(), "--info", Info(), "--seconds", kClientSeconds},
        kRunLimit);
    if (install.exitCode != 0 || install.output.find("game: started") == std::string::npos)
      throw std::runtime_error("the installing run failed:\n" + install.output);
  }
  static void TearDownTestSuite() {
    delete work_;
    work_ = nullptr;
  }

  static fs::path Game() { return work_->path() / "built"; }
  static fs::path FailingGame() { return work_->path() / "built-failing"; }
  static fs::path Installed() { return work_->path() / "installed"; }
  static std::string Info() { return *work_ / "info.json"; }
  // A copy of the installed data folder, to break.
  static fs::path CopyOfInstalled(const std::string& name) {
    const fs::path copy = work_->path() / name;
    fs::copy(Installed(), copy, fs::copy_options::recursive);
    return copy;
  }

  static TempDir* work_;
};

TempDir* ClientStart::work_ = nullptr;

TEST_F(ClientStart, AStartThatCannotGoOnEndsTheRunNonZeroNamingTheCause) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> expected;  // each must be in the output
  };
  const std::string badInfo = *work_ / "bad-info.json";
  skiff::test::WriteFile(badInfo, "{ \"token\": ");
  const fs::path damagedRecords = CopyOfInstalled("damaged-records");
  const fs::path records = InstalledFile(damagedRecords, "AssetRecords.json");
  skiff::test::WriteFile(records, "not the records {");
  const fs::path damagedLua = CopyOfInstalled("damaged-lua");
  const fs::path luaBundle = InstalledFile(damagedLua, ".u");
  skiff::test::WriteFile(luaBundle, "not a bundle");
  const std::string missing = *work_ / "no-such-game";

  const std::string cannotGoOn = "[error] skiff-client: the start cannot go on: ";
  const Case cases[] = {
      {"an information block that is not JSON",
       {"--game", Game().string(), "--data", CopyOfInstalled("bad-info").string(), "--info", badInfo},
       3,
       {cannotGoOn + "the information block from the information file " + badInfo +
        ": information block is not valid JSON"}},
      {"a missing game folder",
       {"--game", missing, "--data", *work_ / "unused"},
       1,
       {"skiff-client: the game folder " + missing + " does not exist or is not a folder"}},
      {"unreadable records",
       {"--game", Game().string(), "--data", damagedRecords.string(), "--info", Info()},
       3,
       {cannotGoOn + "the asset records: cannot read " + records.string()}},
      {"a Lua bundle that is not a bundle",
       {"--game", Game().string(), "--data", damagedLua.string(), "--info", Info()},
       3,
       {cannotGoOn + "the Lua host: cannot load the entry module StartUp (from the bundle " + luaBundle.string() +
        ")"}},
      {"an error in StartUp.Main",
       {"--game", FailingGame().string(), "--data", *work_ / "failing-data", "--info", Info()},
       3,
       {cannotGoOn + "StartUp.Main: StartUp:4: attempt to index a nil value (local 'settings')"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--seconds", kClientSeconds});
    const ProcessResult r = RunProcess(kClient, args, kRunLimit);
    EXPECT_FALSE(r.timedOut) << "the run idled on:\n" << r.output;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    for (const auto& text : c.expected)
      EXPECT_NE(r.output.find(text), std::string::npos) << text << "\nin:\n" << r.output;
    EXPECT_EQ(r.output.find("game: started"), std::string::npos) << r.output;
  }
}

TEST_F(ClientStart, KeepRunningReportsTheFailureAndRunsOnToItsLimitStillEndingNonZero) {
  const fs::path data = CopyOfInstalled("keep-running");
  skiff::test::WriteFile(InstalledFile(data, "AssetRecords.json"), "[");
  const ProcessResult r = RunProcess(
      kClient,
      {"--game", Game().string(), "--data", data.string(), "--info", Info(), "--keep-running", "--frames", "50"},
      kRunLimit);
  EXPECT_EQ(r.exitCode, 3) << r.output;
  EXPECT_NE(r.output.find("skiff-client: the start cannot go on: the asset records"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("skiff-client: --keep-running: running on for inspection"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("skiff-client: 50 frames in"), std::string::npos) << "it ran to its frame limit:\n"
                                                                            << r.output;
}

TEST_F(ClientStart, AnInstalledGameStartsAgainAndEndsZero) {
  const ProcessResult r = RunProcess(kClient,
                                     {"--game", Game().string(), "--data", CopyOfInstalled("again").string(), "--info",
                                      Info(), "--seconds", kClientSeconds},
                                     kRunLimit);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("game: started"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("cannot go on"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace skiff::test
