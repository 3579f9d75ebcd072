// Releases on the content server's layout: a base build, then a changed build with the base as
// previous, and the builds a release must refuse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>
#include <utility>

#include "assets/build/ContentRelease.h"
#include "hotupdate/formats/Md5.h"
#include "hotupdate/formats/UPKFolder.h"
#include "hotupdate/formats/VersionInfo.h"
#include "tests/assets/build/ContentFixture.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;
using content::ContentBuildError;
using content::ReleaseOptions;
using content::ReleasePlace;

std::vector<std::string> Entries(const fs::path& package) {
  std::vector<std::string> paths;
  for (const auto& record : UPKFolder::ReadRecords(package.string())) paths.push_back(record.path);
  return paths;
}

class Release : public ::testing::Test {
 protected:
  content::ReleaseReport Publish(const fs::path& dir, std::vector<fs::path> previous = {}) {
    content::ReleaseOptions options;
    options.dir = dir;
    options.serverRoot = server_;
    options.channel = "official";
    options.previous = std::move(previous);
    return content::ReleaseContent(options);
  }
  // A base build 1.0.3.7 and a next build 1.0.5.7 of the sample, the next one with the given
  // start-up script when there is one.
  std::pair<fs::path, fs::path> BuildBaseAndNext(const char* nextStartUp = nullptr) {
    const fs::path base = sample_.root() / "base";
    const fs::path next = sample_.root() / "next";
    sample_.Build(base, "1.0.3.7");
    if (nextStartUp != nullptr) sample_.Write("Assets/AssetsBundleRes/Lua/StartUp.lua", nextStartUp);
    sample_.Build(next, "1.0.5.7");
    return {base, next};
  }
  SampleCopy sample_;
  fs::path server_ = sample_.root() / "server";
};

TEST_F(Release, ABaseAndAChangedBuildGiveTheFullFolderAndOnePatch) {
  fs::path base, next;
  std::tie(base, next) = BuildBaseAndNext("return { Main = function() return 2 end }\n");

  const auto report = Publish(next, {base});
  const fs::path folder = server_ / "official/Windows";
  EXPECT_EQ(report.platform, "Windows");
  EXPECT_EQ(ParseVersionInfo(skiff::test::ReadFile(folder / "7/Version.txt")).Version, "1.0.5.7");
  for (const fs::path& dir : {folder, folder / "7/5_3"}) {
    SCOPED_TRACE(dir.string());
    for (const char* file : {"assets.upk", "AssetRecords.json", "Windows", "Version.txt", "md5.txt"})
      EXPECT_TRUE(fs::is_regular_file(dir / file)) << file;
    EXPECT_EQ(skiff::test::ReadFile(dir / "md5.txt"), Md5::OfFile((dir / "assets.upk").string()));
    EXPECT_EQ(skiff::test::ReadFile(dir / "AssetRecords.json"), skiff::test::ReadFile(next / "AssetRecords.json"));
  }
  EXPECT_EQ(skiff::test::ReadFile(folder / "assets.upk"), skiff::test::ReadFile(next / "assets.upk"));

  // Only the Lua bundle changed: the patch holds it alone.
  const auto before = ParseFileList(skiff::test::ReadFile(base / "FileList.json"));
  const auto after = ParseFileList(skiff::test::ReadFile(next / "FileList.json"));
  std::vector<std::string> changed;
  for (const auto& record : after)
    if (std::find(before.begin(), before.end(), record) == before.end()) changed.push_back("assets/" + record.F);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_NE(changed[0].find("assetsbundleres/lua_"), std::string::npos);
  EXPECT_EQ(Entries(folder / "7/5_3/assets.upk"), changed);
}

TEST_F(Release, BuildsThatCannotBePatchedAreRefusedBeforeAnythingIsWritten) {
  const fs::path next = sample_.root() / "next";
  sample_.Build(next, "1.0.5.7");
  struct Case {
    const char* version;
    const char* why;
  } cases[] = {{"1.0.5.7", "is not older"},
               {"1.0.6.7", "is not older"},
               {"2.0.3.7", "major, minor or revision"},
               {"1.1.3.7", "major, minor or revision"},
               {"1.0.3.8", "major, minor or revision"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const fs::path old = sample_.root() / (std::string("old-") + c.version);
    sample_.Build(old, c.version);
    try {
      Publish(next, {old});
      ADD_FAILURE() << "released";
    } catch (const ContentBuildError& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(server_));
  }
}

TEST_F(Release, FileListNamesThatLeaveTheBuildAreRefusedBeforeAnythingIsWritten) {
  fs::path base, next;
  std::tie(base, next) = BuildBaseAndNext();
  skiff::test::WriteFile(sample_.root() / "outside/secret.txt", "secret");
  fs::create_directory_symlink(sample_.root() / "outside", next / "assets/linked");
  const std::string fileList = skiff::test::ReadFile(next / "FileList.json");
  // The patch step's scratch folder goes below the temporary folder: one of our own here, so an
  // escape from it lands where this test looks.
  const fs::path temp = sample_.root() / "tmp";
  fs::create_directories(temp);
  const char* oldTemp = std::getenv("TMPDIR");
  const std::string savedTemp = oldTemp ? oldTemp : "";
  ::setenv("TMPDIR", temp.c_str(), 1);
  struct Case {
    std::string name;
    const char* reason;
  } cases[] = {{"../../outside/secret.txt", "\"..\" segment"},
               {"../" + fs::relative(sample_.root() / "outside/secret.txt", next).generic_string(), "\"..\" segment"},
               {(sample_.root() / "outside/secret.txt").string(), "rooted"},
               {"linked/secret.txt", "symbolic link"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto records = ParseFileList(fileList);
    ASSERT_FALSE(records.empty());
    records.push_back(FileRecord{c.name, records.front().M, 6});
    skiff::test::WriteFile(next / "FileList.json", SerializeFileList(records));
    try {
      Publish(next, {base});
      ADD_FAILURE() << "released";
    } catch (const ContentBuildError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("FileList.json"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(server_));
    EXPECT_FALSE(fs::exists(temp / "outside/secret.txt"));
  }
  if (oldTemp) ::setenv("TMPDIR", savedTemp.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

TEST_F(Release, ChannelsAreOneFolderName) {
  const fs::path next = sample_.root() / "next";
  sample_.Build(next);
  for (const char* channel : {"", ".", "..", "../escape", "a/b"}) {
    content::ReleaseOptions options{next, server_, channel, {}, {}, {}};
    EXPECT_THROW(content::ReleaseContent(options), ContentBuildError) << channel;
  }
  EXPECT_FALSE(fs::exists(server_));
  EXPECT_FALSE(fs::exists(sample_.root() / "escape"));
}

TEST_F(Release, TheManifestNamesThePlatform) {
  content::ContentBuildOptions options;
  options.project = sample_.project();
  options.out = sample_.root() / "android";
  options.platform = "Android";
  content::BuildContent(options);
  EXPECT_EQ(content::PlatformOfBuild(options.out), "Android");
  EXPECT_EQ(Publish(options.out).releaseFolder, server_ / "official/Android");
  EXPECT_THROW(content::PlatformOfBuild(sample_.project()), ContentBuildError);
}

// Signatures (or anything else a folder needs) are in place before the revision's version file
// announces the release, and each call says which place of the release it is for.
TEST_F(Release, EachPackageFolderIsFinishedBeforeTheReleaseIsAnnounced) {
  fs::path base, next;
  std::tie(base, next) = BuildBaseAndNext("return { Main = function() return 3 end }\n");
  const fs::path announced = server_ / "official/Windows/7/Version.txt";
  std::vector<fs::path> finished;
  std::vector<std::optional<int>> steps;
  ReleaseOptions options{next, server_, "official", {base}, {}, {}};
  auto expectRelease = [](const ReleasePlace& place) {
    EXPECT_EQ(place.channel, "official");
    EXPECT_EQ(place.platform, "Windows");
    EXPECT_EQ(place.revision, 7);
    EXPECT_EQ(place.version, "1.0.5.7");
  };
  options.finishFolder = [&](const ReleasePlace& place) {
    expectRelease(place);
    EXPECT_TRUE(fs::exists(place.folder / "md5.txt")) << place.folder;
    EXPECT_FALSE(fs::exists(announced)) << "announced before " << place.folder << " was finished";
    finished.push_back(place.folder);
    steps.push_back(place.fromBuild);
  };
  int announcements = 0;
  options.beforeAnnounce = [&](const ReleasePlace& place, const std::string& versionText) {
    ++announcements;
    expectRelease(place);
    EXPECT_EQ(place.folder, server_ / "official/Windows/7");
    EXPECT_EQ(place.fromBuild, std::nullopt);
    EXPECT_EQ(versionText, skiff::test::ReadFile(next / "Version.txt"));
    EXPECT_FALSE(fs::exists(announced)) << "its signature goes first";
  };
  ReleaseContent(options);
  EXPECT_EQ(finished, (std::vector<fs::path>{server_ / "official/Windows/7/5_3", server_ / "official/Windows"}));
  EXPECT_EQ(steps, (std::vector<std::optional<int>>{3, std::nullopt}));
  EXPECT_EQ(announcements, 1);
  EXPECT_TRUE(fs::exists(announced));
}

}  // namespace
}  // namespace skiff::test
