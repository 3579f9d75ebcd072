// AppDefine: folders composed per platform and storage kind, the platform switches, file
// names and the initial settings.
#include "startup/definitions/AppDefine.h"

#include <gtest/gtest.h>

#include <ostream>

#include "engine/SceneObject.h"
#include "startup/definitions/BuildSettings.h"
#include "startup/definitions/GameConfig.h"
#include "startup/definitions/SDKInfo.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
namespace {

// One row of the folder table. The platform, the editor flag and the URL are inputs; the remaining
// members are the results expected from them.
struct PlatformCase {
  const char* platform;
  bool isEditor;
  const char* hotFixUrl;  // nullptr: no SDKInfo in the scene
  // In the rows below iOS gives 1 and WebGL gives 2; Windows, Android, macOS and both editor rows
  // give 0.
  int platformId;
  const char* platformPath;  // nullptr: absent
  const char* local;
  const char* temp;
  const char* remote;
};

// GoogleTest uses this to describe a failing row. A null URL is printed as "none", because
// streaming a null character pointer is undefined; an empty URL prints nothing after the equals
// sign, so the two cases stay distinct.
std::ostream& operator<<(std::ostream& out, const PlatformCase& c) {
  return out << c.platform << (c.isEditor ? " editor" : "") << " url=" << (c.hotFixUrl ? c.hotFixUrl : "none");
}

class AppDefineFolders : public test::EngineTest, public ::testing::WithParamInterface<PlatformCase> {
 protected:
  void TearDown() override {
    EngineTest::TearDown();
    // Configure changes static settings, so they are put back for the tests that follow.
    AppDefine::ResetForTests();
  }
};

TEST_P(AppDefineFolders, ComposeFromHostSettings) {
  const PlatformCase& c = GetParam();
  AppHostSettings settings;
  settings.platform = c.platform;
  settings.isEditor = c.isEditor;
  // The two roots differ so that each composed path shows which one it was built from: packaged
  // content under /game, writable data under /data.
  settings.packagedDataFolder = "/game";
  settings.persistentDataFolder = "/data";
  AppDefine::Configure(settings);
  // Null leaves the scene without an SDKInfo, while an empty string creates one holding an empty
  // URL. Both must fall back to the packaged folder, as the two Android rows expecting
  // /game/Android show.
  if (c.hotFixUrl != nullptr) {
    engine::SceneObject::Create("SDK")->AddComponent<SDKInfo>()->SetInfo("HotFixUrl", c.hotFixUrl);
  }

  EXPECT_EQ(AppDefine::PlatformID(), c.platformId);
  EXPECT_EQ(AppDefine::isEditor(), c.isEditor);
  // A platform without a folder name yields an empty optional, not an empty string.
  if (c.platformPath == nullptr) {
    EXPECT_FALSE(AppDefine::PlatformPath().has_value());
  } else {
    EXPECT_EQ(AppDefine::PlatformPath(), std::optional<std::string>(c.platformPath));
  }
  // Composed as persistent folder, platform, then Cache/Data or Cache/Temp: /data and Android give
  // /data/Android/Cache/Data.
  EXPECT_EQ(AppDefine::LOCAL_DATA_PATH(), c.local);
  EXPECT_EQ(AppDefine::LOCAL_TEMP_PATH(), c.temp);
  EXPECT_EQ(AppDefine::REMOTE_DATA_PATH(), c.remote);
  // The initial data folder is the packaged folder itself, with no platform part added.
  EXPECT_EQ(AppDefine::LOCAL_INIT_DATA_PATH(), "/game");

  EXPECT_EQ(AppDefine::BaseFolder(PathType::Local), c.local);
  // Sound data has its own PathType but shares the Local folder, so five kinds map to four
  // folders.
  EXPECT_EQ(AppDefine::BaseFolder(PathType::SoundData), c.local);
  EXPECT_EQ(AppDefine::BaseFolder(PathType::Cache), c.temp);
  EXPECT_EQ(AppDefine::BaseFolder(PathType::Remote), c.remote);
  EXPECT_EQ(AppDefine::BaseFolder(PathType::InitData), "/game");
}

// The macOS row has no platform name, so the part between the slashes stays empty:
// /data//Cache/Data and /game/. In the editor rows the named platform is ignored and Windows is
// used, with id 0. A non-empty URL replaces /game as the remote base, and the platform is still
// appended to it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppDefineFolders,
    ::testing::Values(
        PlatformCase{"Windows", false, nullptr, 0, "Windows", "/data/Windows/Cache/Data", "/data/Windows/Cache/Temp",
                     "/game/Windows"},
        PlatformCase{"Android", false, nullptr, 0, "Android", "/data/Android/Cache/Data", "/data/Android/Cache/Temp",
                     "/game/Android"},
        PlatformCase{"Android", false, "", 0, "Android", "/data/Android/Cache/Data", "/data/Android/Cache/Temp",
                     "/game/Android"},
        PlatformCase{"Android", false, "http://127.0.0.1:9/cdn", 0, "Android", "/data/Android/Cache/Data",
                     "/data/Android/Cache/Temp", "http://127.0.0.1:9/cdn/Android"},
        PlatformCase{"iOS", false, nullptr, 1, "iOS", "/data/iOS/Cache/Data", "/data/iOS/Cache/Temp", "/game/iOS"},
        PlatformCase{"WebGL", false, nullptr, 2, "WebGL", "/data/WebGL/Cache/Data", "/data/WebGL/Cache/Temp",
                     "/game/WebGL"},
        PlatformCase{"macOS", false, nullptr, 0, nullptr, "/data//Cache/Data", "/data//Cache/Temp", "/game/"},
        PlatformCase{"Android", true, nullptr, 0, "Windows", "/data/Windows/Cache/Data", "/data/Windows/Cache/Temp",
                     "/game/Windows"},
        PlatformCase{"iOS", true, nullptr, 0, "Windows", "/data/Windows/Cache/Data", "/data/Windows/Cache/Temp",
                     "/game/Windows"}));

TEST(AppDefine, FileNames) {
  // The first member is a reference, so the accessors must return strings that outlive this list;
  // returning by value would leave it dangling.
  const std::pair<const std::string&, const char*> names[] = {
      {AppDefine::AssetRecordsFileName(), "AssetRecords.json"},
      {AppDefine::AssetPackFileName(), "assets.upk"},
      {AppDefine::VersionFilename(), "Version.txt"},
      {AppDefine::Md5Filename(), "md5.txt"},
      {AppDefine::FileListName(), "FileList.json"},
      {AppDefine::ArtRecordsFileName(), "ArtRecords.xml"},
      {AppDefine::ScriptRecordsFileName(), "ScriptRecords.xml"},
      {AppDefine::ConfigFileName(), "GameConfig.asset"},
      {AppDefine::LOCAL_ABR_PATH(), "AssetsBundleRes"},
  };
  for (const auto& [actual, expected] : names) EXPECT_EQ(actual, expected);
}

TEST(AppDefine, EnumerationValues) {
  // The numbers are spelled out so that reordering or inserting an enumerator fails here. END is
  // one past the last language, so its value 6 is also the number of languages.
  const std::pair<int, int> values[] = {
      {static_cast<int>(PathType::Local), 0},     {static_cast<int>(PathType::Cache), 1},
      {static_cast<int>(PathType::Remote), 2},    {static_cast<int>(PathType::InitData), 3},
      {static_cast<int>(PathType::SoundData), 4}, {static_cast<int>(GameToken::Dev), 0},
      {static_cast<int>(GameToken::Debug), 1},    {static_cast<int>(GameToken::Release), 2},
      {static_cast<int>(GameToken::final), 3},    {static_cast<int>(GameLanguage::简体), 0},
      {static_cast<int>(GameLanguage::繁体), 1},  {static_cast<int>(GameLanguage::英文), 2},
      {static_cast<int>(GameLanguage::日文), 3},  {static_cast<int>(GameLanguage::韩文), 4},
      {static_cast<int>(GameLanguage::泰文), 5},  {static_cast<int>(GameLanguage::END), 6},
  };
  for (const auto& [actual, expected] : values) EXPECT_EQ(actual, expected);
}

TEST(AppDefine, InitialSettingsAndSwitches) {
  // Other tests share these statics, so the initial values can be checked only after a reset.
  AppDefine::ResetForTests();
  EXPECT_FALSE(AppDefine::ENABLE_PROFILER());
  EXPECT_FALSE(AppDefine::IsEncrypted());
  EXPECT_FALSE(AppDefine::isNativeLaunch());
  EXPECT_EQ(AppDefine::GameConfig(), nullptr);
  EXPECT_TRUE(AppDefine::IS_ENABLE_CRASH_REPORT());
  // The default platform is Windows even though the test runs on Linux: it is a setting, not
  // something detected from the host.
  EXPECT_EQ(AppDefine::HostSettings().platform, "Windows");
  EXPECT_EQ(AppDefine::PlatformPath(), std::optional<std::string>("Windows"));
  EXPECT_EQ(AppDefine::AssetSecretKey(), BuildSettings::Get().AssetSecretKey);
  EXPECT_EQ(AppDefine::IsLinux(), true);  // this project builds on Linux only

  // Overrides the key taken from the build settings; the override lasts until the reset at the
  // end, after which the build settings' key is back.
  AppDefine::SetAssetSecretKey("0123456789abcdef");
  EXPECT_EQ(AppDefine::AssetSecretKey(), "0123456789abcdef");
  auto config = std::make_shared<skiff::GameConfig>();
  AppDefine::SetGameConfig(config);
  // Compares pointers, so the very same config object has to come back and not an equal copy.
  EXPECT_EQ(AppDefine::GameConfig(), config);
  AppDefine::SetENABLE_PROFILER(true);
  EXPECT_TRUE(AppDefine::ENABLE_PROFILER());
  AppDefine::ResetForTests();
  EXPECT_EQ(AppDefine::AssetSecretKey(), BuildSettings::Get().AssetSecretKey);
}

}  // namespace
}  // namespace skiff::test
