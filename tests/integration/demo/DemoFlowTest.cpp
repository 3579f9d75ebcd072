// The main command's flow on this tree's binaries: scripts/demo --no-build in a temporary
// folder (its servers on free loopback ports).
//  - A fresh run installs the newer release through the patch and ends the Lua game with its
//    login and lobby answered; every installed file matches the newer release's FileList.json.
//    The second run finds the content up to date and downloads nothing, and the content and
//    server folders it rebuilt are byte for byte those of the first run (same signing key).
//  - A data folder filled from other builds (its digest of the builds differs, or is missing)
//    is emptied, with one line saying so, and the newer release installed afresh.
//  - A client killed (SIGKILL) during the first unpack or the download, followed by the main
//    command again, still ends in the game with the newer release installed intact.
#include <gtest/gtest.h>
#include <cstdio>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hotupdate/formats/Md5.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNewest = "1.0.2.1";
const std::string kDoneLine = "demo: done: content 1.0.2.1 installed, logged in and listed the lobby";
const std::string kEmptiedLine = "holds content of other builds than these: starting from an empty data folder";

// The value of a "demo: NAME: VALUE" summary line, or "" when the run printed none.
std::string SummaryValue(const std::string& output, const std::string& name) {
  std::smatch match;
  const std::regex line("demo: " + name + ": ([^\\n]*)");
  return std::regex_search(output, match, line) ? match[1].str() : std::string();
}

// Every file below root (relative path) with its MD5: a folder's content in comparable form.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = Md5::OfFile(entry.path().string());
  }
  return files;
}

// The names that differ between two snapshots (missing on either side or changed), for messages.
std::vector<std::string> Differences(const std::map<std::string, std::string>& a,
                                     const std::map<std::string, std::string>& b) {
  std::vector<std::string> names;
  for (const auto& [name, digest] : a) {
    auto other = b.find(name);
    if (other == b.end() || other->second != digest) names.push_back(name);
  }
  for (const auto& [name, digest] : b) {
    if (!a.contains(name)) names.push_back(name);
  }
  return names;
}

class DemoFlowTest : public ::testing::Test {
 protected:
  skiff::test::ProcessResult RunDemo(std::vector<std::string> extra = {}) {
    const char* source = std::getenv("SKIFF_SOURCE_DIR");
    if (source == nullptr) throw std::runtime_error("SKIFF_SOURCE_DIR is not set (run through ctest)");
    // A sanitizer build's client is several times slower: its own limit has room, and the
    // script's limit covers the client's plus the content builds around it.
    std::vector<std::string> args{"--no-build", "--bin", SKIFF_DEMO_BIN_DIR, "--work", work.path().string(),
                                  "--seconds",  "60"};
    args.insert(args.end(), extra.begin(), extra.end());
    return skiff::test::RunProcess(std::string(source) + "/scripts/demo", args, std::chrono::seconds(150));
  }

  std::string ClientLog() const { return skiff::test::ReadFile(work.path() / "logs/client.log"); }

  // Every file of the newer release, byte for byte, where the client installs it, and the
  // installed version is the newer release's.
  void ExpectNewerReleaseInstalled() const {
    const fs::path data = work.path() / "data/Windows/Cache/Data";
    const auto version = nlohmann::json::parse(skiff::test::ReadFile(data / "Version.txt"));
    EXPECT_EQ(version.value("Version", ""), kNewest);
    const auto list = nlohmann::json::parse(skiff::test::ReadFile(work.path() / "newer/FileList.json"));
    ASSERT_FALSE(list.empty());
    for (const auto& record : list) {
      const fs::path file = data / "assets" / record.at("F").get<std::string>();
      SCOPED_TRACE(file.string());
      ASSERT_TRUE(fs::is_regular_file(file));
      EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(file)), record.at("S").get<std::int64_t>());
      EXPECT_EQ(Md5::OfFile(file.string()), record.at("M").get<std::string>());
    }
  }

  // What the main command builds: both content builds and the signed server folders.
  std::map<std::string, std::map<std::string, std::string>> BuiltFolders() const {
    std::map<std::string, std::map<std::string, std::string>> folders;
    for (const char* name : {"shipped", "newer", "server"}) folders[name] = Snapshot(work.path() / name);
    return folders;
  }

  skiff::test::TempDir work{"skiff-demo"};
};

TEST_F(DemoFlowTest, InstallsThePatchPlaysTheGameAndIsUpToDateTheSecondTime) {
  const auto first = RunDemo();
  ASSERT_FALSE(first.timedOut) << first.output;
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(SummaryValue(first.output, "content version before"), "none, after: 1.0.2.1 (newest release 1.0.2.1)");
  EXPECT_NE(SummaryValue(first.output, "bytes downloaded"), "0") << first.output;
  EXPECT_EQ(SummaryValue(first.output, "release signatures"), "signed releases required") << first.output;
  EXPECT_EQ(SummaryValue(first.output, "template references"), "Badge, 16x16, from its template's reference")
      << first.output;
  // The badge is 40 px above the middle of the 1920x1080 screen; the UI camera is orthographic
  // with a half-height of 5 world units, so 10 units in front of it the badge is 40 * 10 / 1080
  // above its axis.
  EXPECT_EQ(SummaryValue(first.output, "camera and layers"),
            "badge at screen (960, 580) is world (0.00, 0.37, 10.00) and back at (960, 580), its ray misses by "
            "0.000; marker on Hidden drawn true, then false")
      << first.output;
  EXPECT_EQ(first.output.find(kEmptiedLine), std::string::npos) << first.output;  // nothing to empty
  // The ray through the badge starts on the camera's near plane (0.3) and meets the badge's
  // flat collider 10 units ahead.
  EXPECT_EQ(SummaryValue(first.output, "utility helpers"),
            "time text 01:02:05, origin 1970-01-01 08:00:00, ray cast at the badge hits Badge at distance 9.70")
      << first.output;
  EXPECT_EQ(SummaryValue(first.output, "sprite atlas"),
            "LobbyFrame, 48x48 on a 64x64 atlas page, border 12, the one AtlasMgr names")
      << first.output;
  EXPECT_EQ(SummaryValue(first.output, "sounds played"), "Click on the login button, LobbyMusic looping in the lobby")
      << first.output;
  // The mix of the run went to the WAV file and is not silent.
  const std::string written = SummaryValue(first.output, "sound written");
  EXPECT_NE(written.find("client.wav"), std::string::npos) << first.output;
  EXPECT_EQ(written.find("peak 0.000000"), std::string::npos) << first.output;
  // One movement finished: the coin from the login button (140 px below the middle) to the badge,
  // on frames of real time, so how close its last step came and the pulse's extremes are not fixed.
  EXPECT_TRUE(std::regex_match(
      SummaryValue(first.output, "movements finished"),
      std::regex(R"(1 \(a pooled coin flew on a Bezier arc from the login button \(0\.00, -1\.30, 10\.00\) to the )"
                 R"(lobby badge \(0\.00, 0\.37, 10\.00\), landing \d+\.\d{3} from it\); lobby button pulse playing )"
                 R"(\(state 1, loop 2, scale seen from 1\.[01]\d to 1\.1\d\))")))
      << first.output;
  // Sparks at 10 a second from 0 with a burst of 30 at 0.5 s: births at 0, 0.1, ..., 0.9 and the
  // burst by 1 s, the same however the second is split.
  EXPECT_EQ(SummaryValue(first.output, "particles"),
            "40 after 1.00 s, 40 when split as 0.25 s + 0.75 s; sorting order 5")
      << first.output;
  // The lobby's flip-book plays its three frames once at 10 frames a second: after 0.35 s of game
  // time (or more: a slow first frame) it has stepped past its last frame, however the frames fell.
  EXPECT_TRUE(
      std::regex_match(SummaryValue(first.output, "flip-book"),
                       std::regex(R"(3 steps in \d+\.\d\d s at 10 frames a second, past its last frame \(3 frames\))")))
      << first.output;
  // The collector has the automatic events of a first installation, the game's own and the end
  // flushed at the quit; the run after it starts from an installed device.
  EXPECT_EQ(SummaryValue(first.output, "analytics events collected"),
            "6 events: app_install, app_start, login, ping, lobby, app_end")
      << first.output;
  // The lobby's news page, served by the demo server, finished in a web view with its title.
  EXPECT_EQ(SummaryValue(first.output, "web view"), "200 \"Lobby news\" from /news, message skiff://message?news=read")
      << first.output;
  // The lobby's UI: a ScaleImage frame, the list view showing the players the lobby answer named
  // (one cell each), the red dot in the first reason's colour, and the card dragged past the
  // frame held at the frame's edge (both right edges the same number).
  const std::string lobbyUi = SummaryValue(first.output, "lobby ui");
  std::smatch listed;
  const std::string firstLog = ClientLog();
  ASSERT_TRUE(std::regex_search(firstLog, listed, std::regex(R"(demo: (\d+) in the lobby: ([^\n]*))"))) << firstLog;
  EXPECT_NE(lobbyUi.find("; players list of " + listed[1].str() + " cell(s): " + listed[2].str() + "; "),
            std::string::npos)
      << lobbyUi;
  EXPECT_TRUE(std::regex_match(
      lobbyUi, std::regex(R"(frame ScaleImage of LobbyFrame; players list of [^;]*; )"
                          R"(red dot on PlayButton for news, 1 of 2 reasons, colour \(1\.00, 0\.00, 0\.00\); )"
                          R"(card dragged 1000 px right, stopped at the frame's right edge \((\d+) = \1\))")))
      << lobbyUi;
  // The injected drag holds the handle at its reach (200 px past 120), so every move is a full
  // 4 px step to the right, one a frame of the ten frames held.
  {
    const std::string joystick = SummaryValue(first.output, "joystick");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(joystick, m,
                                 std::regex(R"(a drag of 200 px moved the character (\d+)\.0 px \((\d+) moves of )"
                                            R"(direction \(1\.00, 0\.00\)\))")))
        << first.output;
    EXPECT_GE(std::stoi(m[2].str()), 10) << joystick;
    EXPECT_EQ(std::stoi(m[1].str()), 4 * std::stoi(m[2].str())) << joystick;
  }
  EXPECT_NE(first.output.find(kDoneLine), std::string::npos) << first.output;
  // What the Lua game reached of the host: its configuration, a sprite on the login window's
  // image, the sound clip, and the quit that ended the client.
  const std::string log = ClientLog();
  for (const char* line : {"demo: game configuration 1.0.1.1, Release build, language 2",
                           "demo: window LoginWindow badge sprite \"Badge\"",
                           "demo: sound Click loaded, 0.050 s, 1 channel(s) at 8000 Hz", "demo: quitting"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  // The name typed into the login window's InputFieldEx, the lobby's chat line masked by the
  // content's shield words with its link clicked, and the lobby reopened in English.
  EXPECT_EQ(SummaryValue(first.output, "name field"), "(InputFieldEx) typed \"skiff-demo\", placeholder shown false")
      << first.output;
  EXPECT_EQ(SummaryValue(first.output, "lobby chat"),
            "\"小明：去<a href=shop>商店</a>看看，别当**\" (1 shield words); \"shop\" clicked")
      << first.output;
  EXPECT_EQ(SummaryValue(first.output, "lobby in English"),
            "\"Lobby chat\", chat \"Ming: see the <a href=shop>shop</a>, don't be a ****\"")
      << first.output;
  // The lobby's skeletal character from its template: "idle" completed once, then "wave" once
  // with its Lua callback; the idle handler was taken off when the wave replaced it, so neither
  // count grew in the frames after.
  EXPECT_EQ(SummaryValue(first.output, "skeleton"),
            "LobbyHero played idle (1 completion) then wave (1 completion, called back into Lua); arm bone "
            "followed, sorting order 6")
      << first.output;
  // The banner's picture is 48x16 in the packaged folder; autoResize gives the rect that size.
  EXPECT_EQ(SummaryValue(first.output, "login banner"),
            "URLByteImage Shipped/LoginBanner.png from the shipped files, 48x16, shown at 48x16")
      << first.output;
  ExpectNewerReleaseInstalled();
  const auto builtFirst = BuiltFolders();
  ASSERT_FALSE(builtFirst.at("server").empty());

  const auto second = RunDemo();
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_EQ(SummaryValue(second.output, "content version before"), "1.0.2.1, after: 1.0.2.1 (newest release 1.0.2.1)");
  EXPECT_EQ(SummaryValue(second.output, "bytes downloaded"), "0");
  EXPECT_EQ(second.output.find("update: confirming"), std::string::npos) << second.output;
  EXPECT_EQ(SummaryValue(second.output, "analytics events collected"),
            "5 events: app_start, login, ping, lobby, app_end")
      << second.output;

  // Rebuilt from the same sources with the same key: the same bytes, signatures included.
  const auto builtSecond = BuiltFolders();
  for (const auto& [name, files] : builtFirst) {
    SCOPED_TRACE(name);
    EXPECT_EQ(files.size(), builtSecond.at(name).size());
    EXPECT_EQ(Differences(files, builtSecond.at(name)), std::vector<std::string>{});
  }
}

// Content an older tree installed carries the same version numbers as this tree's, so only the
// digest of the builds kept beside the data folder tells it apart: a data folder without one (left
// before the digest was kept) or with another is emptied and the newer release installed afresh;
// with the digest of these builds the run is up to date.
TEST_F(DemoFlowTest, ADataFolderFilledFromOtherBuildsIsEmptiedAndInstalledAfresh) {
  ASSERT_EQ(RunDemo().exitCode, 0);
  const fs::path digest = work.path() / "data.builds-md5";
  ASSERT_TRUE(fs::is_regular_file(digest)) << "no digest of the builds beside the data folder";
  const std::string ours = skiff::test::ReadFile(digest);
  ASSERT_FALSE(ours.empty());
  const struct {
    const char* left;
    void (*leave)(const fs::path& digest);
    bool emptied;
  } cases[] = {
      {"no digest", [](const fs::path& d) { fs::remove(d); }, true},
      {"another build's digest", [](const fs::path& d) { skiff::test::WriteFile(d, "0123456789abcdef\n"); }, true},
      {"this build's digest", [](const fs::path&) {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    c.leave(digest);
    const auto run = RunDemo();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find(kEmptiedLine) != std::string::npos, c.emptied) << run.output;
    EXPECT_EQ(SummaryValue(run.output, "content version before"),
              std::string(c.emptied ? "none" : "1.0.2.1") + ", after: 1.0.2.1 (newest release 1.0.2.1)");
    EXPECT_NE(run.output.find(kDoneLine), std::string::npos) << run.output;
    EXPECT_EQ(skiff::test::ReadFile(digest), ours);
  }
  ExpectNewerReleaseInstalled();
}

// Where the client is killed: the first status line of that stage (the stage is then under
// way, on its worker or in its web request).
struct KillPoint {
  const char* stage;
  const char* line;  // extended regular expression on the client's stdout
};

class DemoKillTest : public DemoFlowTest, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(DemoKillTest, RunAgainAfterAKillEndsInTheGameWithTheNewerContent) {
  const auto killed = RunDemo({"--kill-client-on", GetParam().line});
  ASSERT_FALSE(killed.timedOut) << killed.output;
  ASSERT_EQ(killed.exitCode, 0) << killed.output;
  ASSERT_NE(killed.output.find("demo: client killed (SIGKILL)"), std::string::npos) << killed.output;
  // Normally the kill lands while the update is under way; on a badly loaded machine it may
  // land later, which weakens this run but does not change what the rerun must show.
  if (ClientLog().find("demo: started") != std::string::npos)
    std::printf("note: the kill at \"%s\" landed after the game had started\n", GetParam().stage);
  const auto builtKilled = BuiltFolders();

  const auto again = RunDemo();
  ASSERT_FALSE(again.timedOut) << again.output;
  ASSERT_EQ(again.exitCode, 0) << again.output;
  EXPECT_NE(again.output.find(kDoneLine), std::string::npos) << again.output;
  ExpectNewerReleaseInstalled();
  EXPECT_EQ(Differences(builtKilled.at("server"), BuiltFolders().at("server")), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Stages, DemoKillTest,
                         ::testing::Values(KillPoint{"FirstUnpack", "^update: 首次解压资源"},
                                           KillPoint{"DownloadAsked", "^update: confirming"},
                                           KillPoint{"Download", "^update: 正在下载更新"}),
                         [](const ::testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.stage); });

}  // namespace
}  // namespace skiff::test
