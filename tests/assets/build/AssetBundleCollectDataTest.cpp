// The collection rules on small projects made for each case: which files become records of
// which bundle, in both the packed and the authoring form, and the paths to build.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/build/AssetBundleCollectData.h"
#include "engine/Log.h"
#include "hotupdate/formats/VersionInfo.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

class Collect : public ::testing::Test {
 protected:
  void SetUp() override {
    AssetBundleCollectData::Reset();
    AssetBundleCollectData::ProjectRoot = dir_.path();
  }
  void TearDown() override {
    AssetBundleCollectData::Reset();
    AssetBundleCollectData::ProjectRoot.clear();
  }
  void Files(const std::vector<std::string>& paths) {
    for (const auto& path : paths) dir_.Write("Assets/AssetsBundleRes/" + path, path);
  }
  void Configure(const std::string& entries) {
    dir_.Write(AssetBundleCollectData::AssetBundleCollectConfigPath, "{\"collect\":[" + entries + "]}");
  }
  // key -> bundle, after PackCollect.
  std::map<std::string, std::string> Records(bool pack) {
    AssetBundleCollectData::PackCollect(pack);
    std::map<std::string, std::string> records;
    for (const auto& [key, record] : AssetBundleCollectData::assetRecordInfoDict) records[key] = record.ABN;
    return records;
  }

  skiff::test::TempDir dir_;
  std::vector<std::string> Errors() const { return log_.LinesOf(engine::LogLevel::Error); }
  LogCapture log_;
};

using Table = std::map<std::string, std::string>;
const std::string kRes = "assets/assetsbundleres/";

TEST_F(Collect, RulesPutEachFileInItsBundle) {
  struct Case {
    const char* name;
    std::string entry;
    std::vector<std::string> files;
    Table expected;
  } cases[] = {
      {"top directory: one bundle per subfolder, loose files left out",
       R"({"folder":"UI","type":"PackTopDirectory","ext":"Prefab"})",
       {"UI/A/One.prefab", "UI/A/Deep/Two.prefab", "UI/B/Three.prefab", "UI/Loose.prefab", "UI/A/skip.png"},
       {{"One.prefab", kRes + "ui/a.u"}, {"Two.prefab", kRes + "ui/a.u"}, {"Three.prefab", kRes + "ui/b.u"}}},
      {"current directory: everything below in the folder's bundle",
       R"({"folder":"Icons","type":"PackCurDirectory","ext":"Png"})",
       {"Icons/Sword.png", "Icons/Sub/Shield.PNG", "Icons/Sword.png.meta", "Icons/notes.txt"},
       {{"Sword.png", kRes + "icons.u"}, {"Shield.PNG", kRes + "icons.u"}}},
      {"all files with an extension: a bundle per file",
       R"({"folder":"Role","type":"PackAllFileWithExt","ext":"Prefab"})",
       {"Role/Hero.prefab", "Role/Monsters/Slime.prefab"},
       {{"Hero.prefab", kRes + "role/hero.u"}, {"Slime.prefab", kRes + "role/monsters/slime.u"}}},
      {"sound in one folder bundle takes mp3, wav and ogg",
       R"({"folder":"Sound","type":2,"ext":7})",
       {"Sound/a.mp3", "Sound/b.wav", "Sound/c.ogg", "Sound/d.txt", "Sound/b.wav.meta"},
       {{"a.mp3", kRes + "sound.u"}, {"b.wav", kRes + "sound.u"}, {"c.ogg", kRes + "sound.u"}}},
      {"sound file by file",
       R"({"folder":"Sound","type":"PackAllFileWithExt","ext":"Sound"})",
       {"Sound/a.mp3", "Sound/Sub/b.ogg"},
       {{"a.mp3", kRes + "sound/a.u"}, {"b.ogg", kRes + "sound/sub/b.u"}}},
      {"All takes every file but meta files",
       R"({"folder":"Data","type":"PackCurDirectory","ext":"All"})",
       {"Data/x.json", "Data/y", "Data/x.json.meta"},
       {{"x.json", kRes + "data.u"}, {"y", kRes + "data.u"}}},
      {"None is not collected", R"({"folder":"Data","type":"PackCurDirectory","ext":"None"})", {"Data/x.json"}, {}},
      {"PackNone is not collected", R"({"folder":"Data","type":"PackNone","ext":"All"})", {"Data/x.json"}, {}},
      {"empty and missing folders are skipped",
       R"({"folder":"","type":"PackCurDirectory","ext":"All"},{"folder":"Nowhere","type":"PackCurDirectory","ext":"All"})",
       {"Data/x.json"},
       {}},
      {"names are lower case in bundle names and kept in keys",
       R"({"folder":"Big","type":"PackAllFileWithExt","ext":"Asset"})",
       {"Big/GameConfig.asset"},
       {{"GameConfig.asset", kRes + "big/gameconfig.u"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    skiff::test::TempDir fresh;
    AssetBundleCollectData::Reset();
    AssetBundleCollectData::ProjectRoot = fresh.path();
    for (const auto& path : c.files) fresh.Write("Assets/AssetsBundleRes/" + path, path);
    fresh.Write(AssetBundleCollectData::AssetBundleCollectConfigPath, "{\"collect\":[" + c.entry + "]}");
    EXPECT_EQ(Records(true), c.expected);
  }
}

TEST_F(Collect, PackedBuildsTakeScriptBytesAndDropPaths) {
  Files({"Lua/StartUp.lua", "Lua/StartUp.bytes", "Lua/Game/Battle.lua", "Lua/Game/Battle.bytes"});
  Configure(R"({"folder":"Lua","type":"PackCurDirectory","ext":"Lua"})");
  EXPECT_EQ(Records(true), (Table{{"Battle.bytes", kRes + "lua.u"}, {"StartUp.bytes", kRes + "lua.u"}}));
  for (const auto& [key, record] : AssetBundleCollectData::assetRecordInfoDict) EXPECT_EQ(record.RP, "") << key;

  EXPECT_EQ(Records(false), (Table{{"Battle.lua", kRes + "lua.u"}, {"StartUp.lua", kRes + "lua.u"}}));
  EXPECT_EQ(AssetBundleCollectData::assetRecordInfoDict.at("Battle.lua").RP,
            "Assets/AssetsBundleRes/Lua/Game/Battle.lua");
}

TEST_F(Collect, ADuplicateKeyKeepsTheFirstAndIsReported) {
  Files({"UI/A/Hero.prefab", "UI/B/Hero.prefab"});
  Configure(R"({"folder":"UI","type":"PackTopDirectory","ext":"Prefab"})");
  EXPECT_EQ(Records(true), (Table{{"Hero.prefab", kRes + "ui/a.u"}}));
  EXPECT_EQ(AssetBundleCollectData::duplicateKeys, std::vector<std::string>{"Hero.prefab"});
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "Some asset with the same assetrecordkey[Hero.prefab], please check and fix it! in assetBundleName:\n" +
                kRes + "ui/a.u\nAssets/AssetsBundleRes/UI/B/Hero.prefab");
}

TEST_F(Collect, AMissingConfigurationCollectsNothing) {
  Files({"UI/A/Hero.prefab"});
  EXPECT_EQ(Records(true), Table{});
  EXPECT_FALSE(AssetBundleCollectData::CheckFolderPath("UI"));
  const auto errors = Errors();
  EXPECT_NE(std::find(errors.begin(), errors.end(), "资源打包配置不存在"), errors.end());
}

TEST_F(Collect, ConfigurationsThatCannotBeReadAreErrors) {
  for (const char* text : {"not json", R"({"collect":[{"folder":"UI","type":"PackSideways"}]})",
                           R"({"collect":[{"folder":"UI","ext":9}]})", R"({"collect":{}})"}) {
    SCOPED_TRACE(text);
    AssetBundleCollectData::Reset();
    dir_.Write(AssetBundleCollectData::AssetBundleCollectConfigPath, text);
    EXPECT_THROW(AssetBundleCollectData::Config(), CollectConfigError);
  }
}

TEST_F(Collect, AFolderOfARuleThatLeavesTheBundleResourcesIsAnError) {
  // Files outside the bundle-resource folder that a hostile rule would reach.
  dir_.Write("Assets/Secret/key.prefab", "{}");
  dir_.Write("outside.prefab", "{}");
  fs::create_directories(dir_.path() / "Assets/AssetsBundleRes");
  fs::create_directory_symlink(dir_.path() / "Assets/Secret", dir_.path() / "Assets/AssetsBundleRes/Linked");
  struct Case {
    const char* folder;
    const char* reason;
  } cases[] = {{"../Secret", "\"..\" segment"},
               {"../..", "\"..\" segment"},
               {"/etc", "rooted"},
               {"UI/../../Secret", "\"..\" segment"},
               {"Linked", "symbolic link"}};
  for (const auto& c : cases) {
    for (const char* type : {"PackCurDirectory", "PackTopDirectory", "PackAllFileWithExt"}) {
      SCOPED_TRACE(std::string(c.folder) + " " + type);
      AssetBundleCollectData::Reset();
      Configure(std::string(R"({"folder":")") + c.folder + R"(","type":")" + type + R"(","ext":"Prefab"})");
      for (bool collectPaths : {false, true}) {
        try {
          std::vector<std::string> paths;
          if (collectPaths) AssetBundleCollectData::CollectAbPath(paths);
          else AssetBundleCollectData::PackCollect(true);
          ADD_FAILURE() << "collected";
        } catch (const CollectConfigError& e) {
          EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
          EXPECT_NE(std::string(e.what()).find(c.folder), std::string::npos) << e.what();
        }
      }
      EXPECT_TRUE(AssetBundleCollectData::assetRecordInfoDict.empty());
    }
  }
}

TEST_F(Collect, PathsToBuildFollowTheEntries) {
  Files({"UI/A/One.prefab", "UI/Empty/Deep/x.prefab", "Icons/a.png", "Role/Hero.prefab", "Role/Hero.prefab.meta"});
  Configure(R"({"folder":"UI","type":"PackTopDirectory","ext":"Prefab"},)"
            R"({"folder":"Icons","type":"PackCurDirectory","ext":"None"},)"
            R"({"folder":"Role","type":"PackAllFileWithExt","ext":"Prefab"})");
  std::vector<std::string> paths;
  AssetBundleCollectData::CollectAbPath(paths);
  EXPECT_EQ(paths, (std::vector<std::string>{"Assets/AssetsBundleRes/UI/A", "Assets/AssetsBundleRes/Icons",
                                             "Assets/AssetsBundleRes/Role/Hero.prefab"}));
  EXPECT_TRUE(AssetBundleCollectData::CheckFolderPath("Icons"));
  EXPECT_FALSE(AssetBundleCollectData::CheckFolderPath("Icon"));
}

TEST(CollectNames, BundleNamesAndKeys) {
  EXPECT_EQ(AssetBundleCollectData::PathToAssetBundleName("Assets/AssetsBundleRes/UI/Icons", false),
            "assets/assetsbundleres/ui/icons.u");
  EXPECT_EQ(AssetBundleCollectData::PathToAssetBundleName("Assets\\AssetsBundleRes\\Role\\Hero.prefab", true),
            "assets/assetsbundleres/role/hero.u");
}

// The finishing step: names rewritten to the files produced, meta files gone, the file list
// and the version file written.
TEST_F(Collect, FinishingRewritesNamesAndListsTheBundles) {
  const fs::path data = dir_.path() / "data";
  skiff::test::WriteFile(data / "assets/ui_x/main_abc.u", "main");
  skiff::test::WriteFile(data / "assets/ui_x/plain.u", "plain");
  skiff::test::WriteFile(data / "assets/ui_x/main_abc.u.manifest", "gone");
  skiff::test::WriteFile(data / "assets/ui_x/main_abc.u.meta", "gone");
  skiff::test::WriteFile(
      data / "AssetRecords.json",
      R"({"A.prefab":{"ABN":"assets/ui_x/main.u","RP":""},"B.prefab":{"ABN":"assets/ui_x/plain.u","RP":""},)"
      R"("C.prefab":{"ABN":"assets/ui.u","RP":""}})");
  AssetBundleCollectData::GenerateAssetBundleRecords(data, "1.2.3.4");
  const auto records = nlohmann::json::parse(skiff::test::ReadFile(data / "AssetRecords.json"));
  EXPECT_EQ(records["A.prefab"]["ABN"], "assets/ui_x/main_abc.u");
  EXPECT_EQ(records["B.prefab"]["ABN"], "assets/ui_x/plain.u");
  // An underscore in a folder name is not a suffix: this name stays.
  EXPECT_EQ(records["C.prefab"]["ABN"], "assets/ui.u");
  EXPECT_FALSE(fs::exists(data / "assets/ui_x/main_abc.u.manifest"));
  EXPECT_FALSE(fs::exists(data / "assets/ui_x/main_abc.u.meta"));
  const auto list = ParseFileList(skiff::test::ReadFile(data / "FileList.json"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].F, "ui_x/main_abc.u");
  EXPECT_EQ(list[1].F, "ui_x/plain.u");
  EXPECT_EQ(ParseVersionInfo(skiff::test::ReadFile(data / "Version.txt")).Version, "1.2.3.4");
}

// The file list leaves out what the configuration says, not a fixed pair of extensions.
TEST_F(Collect, TheFileListLeavesOutTheConfiguredExtensions) {
  const fs::path data = dir_.path() / "data";
  skiff::test::WriteFile(data / "assets/ui/main.u", "main");
  skiff::test::WriteFile(data / "assets/ui/notes.txt", "build notes");
  skiff::test::WriteFile(data / "assets/ui/main.u.manifest", "gone");
  const auto configured = AssetBundleCollectData::IgnoreFileExtensions;
  AssetBundleCollectData::IgnoreFileExtensions = {".meta", ".manifest", ".txt"};
  AssetBundleCollectData::GenerateAssetBundleRecords(data, "1.0.0.0");
  AssetBundleCollectData::IgnoreFileExtensions = configured;
  std::vector<std::string> listed;
  for (const auto& record : ParseFileList(skiff::test::ReadFile(data / "FileList.json"))) listed.push_back(record.F);
  EXPECT_EQ(listed, (std::vector<std::string>{"ui/main.u"}));
  EXPECT_TRUE(fs::exists(data / "assets/ui/notes.txt")) << "left out of the list, not deleted";
}

}  // namespace
}  // namespace skiff::test
