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
#include <regex>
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

// Reports the engine's clocks every ten frames and quits after a hundred (the installing run
// ends so; the compared runs end earlier, by --frames).
const char* kTimedMain = R"(StartUp = {}
function StartUp.Main()
  local updates = 0
  GameRoot.AddUpdateDelegate(function()
    updates = updates + 1
    if Time.frameCount % 10 == 0 then
      print(string.format("game: frame %d time %.4f real %.4f delta %.4f", Time.frameCount, Time.time,
        Time.realtimeSinceStartup, Time.deltaTime))
    end
    if updates == 100 then PlatformBridge.Instance:CallPlatformFunc("Quit", {}) end
  end)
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

// The closing line's wall-clock seconds are the one thing two runs may differ in.
std::string WithoutTimeStamps(const std::string& log) {
  static const std::regex wallClock(R"(frames in [0-9.e+-]+ s)");
  return std::regex_replace(log, wallClock, "frames in <seconds> s");
}

TEST(ClientFixedDelta, TwoRunsOfAnInstalledGameWriteTheSameLogAndEveryFrameAdvancesTheStep) {
  TempDir work("skiff-client-fixed");
  BuildGame(work, "timed", kTimedMain, work.path() / "built");
  const std::string info = work / "info.json";
  skiff::test::WriteFile(info, R"([{"token": "Version", "content": "1.0.0.1"}])");
  // The installing run unpacks on a worker; the runs compared start from its result, at one path.
  const ProcessResult install = RunProcess(kClient,
                                           {"--game", work / "built", "--data", work / "installed", "--info", info,
                                            "--seconds", kClientSeconds, "--fixed-delta", "0.05"},
                                           kRunLimit);
  ASSERT_EQ(install.exitCode, 0) << install.output;
  ASSERT_NE(install.output.find("game: frame"), std::string::npos) << install.output;
  std::string logs[2];
  for (std::string& log : logs) {
    fs::remove_all(work.path() / "run");
    fs::copy(work.path() / "installed", work.path() / "run", fs::copy_options::recursive);
    fs::remove(work.path() / "run.log");
    const ProcessResult r = RunProcess(kClient,
                                       {"--game", work / "built", "--data", work / "run", "--info", info, "--frames",
                                        "60", "--fixed-delta", "0.05", "--log", work / "run.log"},
                                       kRunLimit);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    log = WithoutTimeStamps(skiff::test::ReadFile(work.path() / "run.log"));
  }
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_NE(logs[0].find("skiff-client: fixed-step run, every frame advances 0.05 s"), std::string::npos) << logs[0];
  // Game and real time both move exactly one step a frame.
  static const std::regex clocks(R"(game: frame (\d+) time ([0-9.]+) real ([0-9.]+) delta ([0-9.]+))");
  int reports = 0;
  for (auto it = std::sregex_iterator(logs[0].begin(), logs[0].end(), clocks); it != std::sregex_iterator(); ++it) {
    const int frame = std::stoi((*it)[1]);
    EXPECT_EQ((*it)[4], "0.0500") << (*it)[0];
    EXPECT_NEAR(std::stod((*it)[2]), frame * 0.05, 1e-3) << (*it)[0];
    EXPECT_NEAR(std::stod((*it)[3]), frame * 0.05, 1e-3) << (*it)[0];
    ++reports;
  }
  EXPECT_GE(reports, 3) << logs[0];
}

}  // namespace
}  // namespace skiff::test
