// Content to client through the real binaries. skiff-build content turns the sample project into
// a packaged data folder; skiff-client boots from it headless, its hot update installs the shipped
// package, and the sample's StartUp.lua (the last step of the game root's start chain) checks from
// Lua that every installed record resolves and every bundle opens, prints one summary line and
// quits. For the update, skiff-build release lays out a base and a changed build signed with a key
// from skiff-build keygen; nginx serves the server root and the client (with the public key in its
// build settings) downloads, checks and installs the patch. Installed files are compared with the
// build's FileList.json, and the summary line tells which content Lua saw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hotupdate/formats/Md5.h"
#include "tests/support/BuildSettingsOverride.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

fs::path SourceDir() {
  const char* source = std::getenv("SKIFF_SOURCE_DIR");
  return source != nullptr ? fs::path(source) : fs::path(".");
}
fs::path SampleProject() { return SourceDir() / "tests/fixtures/sample-project"; }

// What the sample's StartUp.lua printed: "sample: version V, records R/N resolvable (table T),
// bundles B/M openable".
struct LuaSummary {
  std::string version;
  int resolvable = -1, records = -1, table = -1, openable = -1, bundles = -1;
};

std::optional<LuaSummary> FindSummary(const std::string& log) {
  static const std::regex line(
      R"(sample: version (\S+), records (\d+)/(\d+) resolvable \(table (\d+)\), bundles (\d+)/(\d+) openable)");
  std::smatch m;
  if (!std::regex_search(log, m, line)) return std::nullopt;
  return LuaSummary{
      m[1].str(),           std::stoi(m[2].str()), std::stoi(m[3].str()), std::stoi(m[4].str()), std::stoi(m[5].str()),
      std::stoi(m[6].str())};
}

class ContentToClient : public ::testing::Test {
 protected:
  // Runs skiff-build; a failure ends the test with the tool's output.
  void Tool(const std::vector<std::string>& args) {
    const auto run = RunProcess(SKIFF_BUILD_EXECUTABLE, args, std::chrono::seconds(60));
    ASSERT_EQ(run.exitCode, 0) << "skiff-build " << args.front() << ":\n" << run.output;
  }

  // Runs the client headless on `game` with this information block; returns its log. The
  // sample quits by itself once Lua has run; the frame limit only ends a run that went wrong.
  std::string Client(const fs::path& game, const nlohmann::json& info, const std::vector<std::string>& extra = {},
                     int frames = 3000) {
    const fs::path infoFile = work.path() / "info.json";
    const fs::path logFile = work.path() / ("client-" + std::to_string(++runs_) + ".log");
    WriteFile(infoFile, info.dump());
    std::vector<std::string> args{"--game",   game.string(),         "--data", data().string(),
                                  "--info",   infoFile.string(),     "--log",  logFile.string(),
                                  "--frames", std::to_string(frames)};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto run = RunProcess(SKIFF_CLIENT_EXECUTABLE, args, std::chrono::seconds(60));
    EXPECT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return fs::exists(logFile) ? ReadFile(logFile) : run.output;
  }

  fs::path data() const { return work.path() / "data"; }
  fs::path installed() const { return data() / "Windows/Cache/Data"; }
  std::string InstalledVersion() const {
    const fs::path file = installed() / "Version.txt";
    return fs::exists(file) ? nlohmann::json::parse(ReadFile(file)).at("Version").get<std::string>() : "none";
  }

  // The summary Lua must print for a build: every record of its AssetRecords.json resolvable,
  // every bundle of its FileList.json openable.
  static LuaSummary AllGood(const fs::path& build) {
    const auto records = nlohmann::json::parse(ReadFile(build / "AssetRecords.json"));
    const auto files = nlohmann::json::parse(ReadFile(build / "FileList.json"));
    const int r = static_cast<int>(records.size());
    const int b = static_cast<int>(files.size());
    return LuaSummary{nlohmann::json::parse(ReadFile(build / "Version.txt")).at("Version"), r, r, r, b, b};
  }

  static void ExpectSummary(const std::string& log, const LuaSummary& expected) {
    const auto seen = FindSummary(log);
    ASSERT_TRUE(seen.has_value()) << "Lua printed no summary line:\n" << log;
    EXPECT_EQ(seen->version, expected.version) << log;
    EXPECT_EQ(seen->records, expected.records) << log;
    EXPECT_EQ(seen->resolvable, expected.resolvable) << log;
    EXPECT_EQ(seen->table, expected.table) << log;
    EXPECT_EQ(seen->bundles, expected.bundles) << log;
    EXPECT_EQ(seen->openable, expected.openable) << log;
    EXPECT_EQ(log.find("sample: record"), std::string::npos) << log;
    EXPECT_EQ(log.find("sample: bundle does not open"), std::string::npos) << log;
  }

  // Every file of the build's FileList.json where the client installs it, byte for byte.
  void ExpectInstalledAs(const fs::path& build) const {
    const auto list = nlohmann::json::parse(ReadFile(build / "FileList.json"));
    ASSERT_FALSE(list.empty());
    for (const auto& record : list) {
      const fs::path file = installed() / "assets" / record.at("F").get<std::string>();
      SCOPED_TRACE(file.string());
      ASSERT_TRUE(fs::is_regular_file(file));
      EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(file)), record.at("S").get<std::int64_t>());
      EXPECT_EQ(Md5::OfFile(file.string()), record.at("M").get<std::string>());
    }
    EXPECT_EQ(ReadFile(installed() / "AssetRecords.json"), ReadFile(build / "AssetRecords.json"));
  }

  // Build settings as committed with these members replaced, for the tool and the client.
  static std::unique_ptr<skiff::test::BuildSettingsOverride> Settings(const nlohmann::json& changes) {
    return std::make_unique<skiff::test::BuildSettingsOverride>(ReadFile(SourceDir() / "config/build-settings.json"),
                                                                changes);
  }
  // ... with `publicKeyFile`'s key as the release key.
  static std::unique_ptr<skiff::test::BuildSettingsOverride> SettingsWithKey(const fs::path& publicKeyFile) {
    return Settings({{"ReleasePublicKey", ReadFile(publicKeyFile)}});
  }

  // The shipped build (the sample at 1.0.1.7) and a changed one at 1.0.2.7 (an edited table and
  // a new text), released on `server` for channel "test" with a patch from the shipped build,
  // signed with `signKey` unless it is empty.
  void LayOutReleases(const fs::path& signKey) {
    ASSERT_NO_FATAL_FAILURE(Tool({"content", SampleProject().string(), "--out", shipped().string()}));
    const fs::path changed = work.path() / "changed-project";
    fs::copy(SampleProject(), changed, fs::copy_options::recursive);
    WriteFile(changed / "Assets/AssetsBundleRes/Data/Tables/Items.txt", "sword\nshield\nbow\n");
    WriteFile(changed / "Assets/AssetsBundleRes/Data/News.txt", "a new season begins\n");
    ASSERT_NO_FATAL_FAILURE(Tool({"content", changed.string(), "--out", newer().string(), "--version", "1.0.2.7"}));
    std::vector<std::string> release{"release",   newer().string(), "--server-root", server().string(),
                                     "--channel", "test",           "--previous",    shipped().string()};
    if (!signKey.empty()) release.insert(release.end(), {"--sign-key", signKey.string()});
    ASSERT_NO_FATAL_FAILURE(Tool(release));
    EXPECT_EQ(fs::exists(server() / "test/Windows/7/2_1/md5.txt.sig"), !signKey.empty());
    EXPECT_EQ(fs::exists(server() / "test/Windows/7/Version.txt.sig"), !signKey.empty());
  }

  // The information block that points the client at a content server: its address, the
  // channel of the game token (0: HF_Debug) and the application version, whose revision (7)
  // names the server folder.
  static nlohmann::json ServerInfo(const std::string& url) {
    return nlohmann::json::array({{{"token", "HotFixUrl"}, {"content", url}},
                                  {{"token", "HF_Debug"}, {"content", "test"}},
                                  {{"token", "HF_Release"}, {"content", "test"}},
                                  {{"token", "Version"}, {"content", "1.0.1.7"}}});
  }

  fs::path shipped() const { return work.path() / "shipped"; }
  fs::path newer() const { return work.path() / "newer"; }
  fs::path server() const { return work.path() / "server"; }

  skiff::test::TempDir work{"skiff-content-client"};

 private:
  int runs_ = 0;
};

TEST_F(ContentToClient, FirstRunInstallsTheShippedPackageAndLuaReachesEveryRecordAndBundle) {
  ASSERT_NO_FATAL_FAILURE(Tool({"content", SampleProject().string(), "--out", shipped().string()}));
  const std::string log = Client(shipped(), nlohmann::json::array({{{"token", "Version"}, {"content", "1.0.1.7"}}}));
  EXPECT_EQ(InstalledVersion(), "1.0.1.7");
  ExpectInstalledAs(shipped());
  ExpectSummary(log, AllGood(shipped()));
  EXPECT_EQ(log.find("[exception]"), std::string::npos) << log;
  EXPECT_NE(log.find("signed releases required"), std::string::npos) << "the committed settings' rule, said at start";
}

TEST_F(ContentToClient, SignedPatchServedByNginxIsInstalledBeforeLuaStarts) {
  ASSERT_NO_FATAL_FAILURE(Tool({"keygen", (work.path() / "release.key").string()}));
  const auto settings = SettingsWithKey(work.path() / "release.key.pub");
  ASSERT_NO_FATAL_FAILURE(LayOutReleases(work.path() / "release.key"));
  skiff::test::NginxServer nginx(server());
  const std::string log = Client(shipped(), ServerInfo(nginx.url("")), {"--accept-download"});

  EXPECT_EQ(InstalledVersion(), "1.0.2.7") << log;
  ExpectInstalledAs(newer());
  // Lua ran once, on the changed content only: the new text is among its records.
  ExpectSummary(log, AllGood(newer()));
  EXPECT_EQ(AllGood(newer()).records, AllGood(shipped()).records + 1);
  std::string requests;
  for (const auto& line : nginx.AccessLog()) requests += line + "\n";
  EXPECT_NE(requests.find("GET /test/Windows/7/2_1/assets.upk"), std::string::npos) << requests;
  EXPECT_NE(requests.find("GET /test/Windows/7/2_1/md5.txt.sig"), std::string::npos) << requests;
}

TEST_F(ContentToClient, PatchSignedWithAnotherKeyIsNotInstalled) {
  ASSERT_NO_FATAL_FAILURE(Tool({"keygen", (work.path() / "release.key").string()}));
  ASSERT_NO_FATAL_FAILURE(Tool({"keygen", (work.path() / "stranger.key").string()}));
  const auto settings = SettingsWithKey(work.path() / "release.key.pub");
  ASSERT_NO_FATAL_FAILURE(LayOutReleases(work.path() / "stranger.key"));
  skiff::test::NginxServer nginx(server());
  const std::string log = Client(shipped(), ServerInfo(nginx.url("")), {"--accept-download"}, 600);

  EXPECT_NE(log.find("bad signature"), std::string::npos) << log;
  EXPECT_EQ(InstalledVersion(), "1.0.1.7") << "the shipped content stays installed";
  ExpectInstalledAs(shipped());
  EXPECT_EQ(log.find("sample: version 1.0.2.7"), std::string::npos) << log;
}

// With no release key the client refuses the unsigned patch, unless the settings allow it.
TEST_F(ContentToClient, AnUnsignedPatchIsInstalledOnlyWhenTheSettingsAllowUnsignedReleases) {
  ASSERT_NO_FATAL_FAILURE(LayOutReleases(""));
  skiff::test::NginxServer nginx(server());
  {
    const auto settings = Settings(nlohmann::json::object());
    const std::string log = Client(shipped(), ServerInfo(nginx.url("")), {"--accept-download"}, 600);
    EXPECT_NE(log.find("unsigned releases are not allowed"), std::string::npos) << log;
    EXPECT_EQ(InstalledVersion(), "1.0.1.7") << "the shipped package installs, the download does not";
    // The next start without a server plays the installed content.
    ExpectSummary(Client(shipped(), nlohmann::json::array({{{"token", "Version"}, {"content", "1.0.1.7"}}})),
                  AllGood(shipped()));
  }
  const auto settings = Settings({{"AllowUnsignedReleases", true}});
  const std::string log = Client(shipped(), ServerInfo(nginx.url("")), {"--accept-download"});
  EXPECT_NE(log.find("unsigned releases allowed"), std::string::npos) << log;
  EXPECT_EQ(InstalledVersion(), "1.0.2.7") << log;
  ExpectInstalledAs(newer());
}

}  // namespace
}  // namespace skiff::test
