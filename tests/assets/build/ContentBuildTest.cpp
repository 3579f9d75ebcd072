// The whole content build on the sample project: byte-identical repeats, the failures that
// leave DIR alone, and the output read back through the run-time asset code (bundle manager,
// records, the resources facade's scrambled Lua path).
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "assets/build/AssetBundleCollectData.h"
#include "assets/build/LuaScripts.h"
#include "assets/scene/SceneBack.h"
#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/skeleton/components/SkeletonComponents.h"
#include "hotupdate/formats/UPKFolder.h"
#include "hotupdate/formats/VersionInfo.h"
#include "tests/assets/AssetsFixture.h"
#include "tests/assets/build/ContentFixture.h"
#include "tests/support/EngineTest.h"
#include "util/TimeTask.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;
using content::ContentBuildError;

// The sample templates name their icons through this field.
class IconHolder : public engine::Component {
 public:
  std::string icon;
};
const bool kRegistered = [] {
  engine::ComponentRegistry::Register<IconHolder>("IconHolder").Field("icon", &IconHolder::icon);
  return true;
}();

TEST(ContentBuild, TheSameInputsGiveByteIdenticalFolders) {
  SampleCopy sample;
  sample.Build(sample.root() / "first");
  sample.Build(sample.root() / "second");
  const auto first = Tree(sample.root() / "first");
  EXPECT_EQ(first, Tree(sample.root() / "second"));
  for (const char* file : {"AssetRecords.json", "FileList.json", "Version.txt", "assets.upk", "Windows",
                           "GameConfig.json", "ProcedureHotFixData/tips.json"})
    EXPECT_TRUE(first.count(file)) << file;
  // The project is only read.
  EXPECT_EQ(Tree(sample.project()), Tree(test::SampleProject()));
}

TEST(ContentBuild, ShippedFilesAreCopiedAsTheyAreAndNeverBecomeRecords) {
  SampleCopy sample;
  const std::string picture("\x89PNG\r\n\x1a\n\0\0binary", 16);
  sample.Write("Shipped/Banner.png", picture);
  sample.Write("Shipped/Pages/help.html", "<p>help</p>");
  sample.Write("Shipped/Banner.png.meta", "authoring only");
  const auto report = sample.Build(sample.root() / "out");
  const auto built = Tree(sample.root() / "out");
  ASSERT_TRUE(built.count("Shipped/Banner.png"));
  EXPECT_EQ(built.at("Shipped/Banner.png"), picture);
  ASSERT_TRUE(built.count("Shipped/Pages/help.html"));
  EXPECT_EQ(built.at("Shipped/Pages/help.html"), "<p>help</p>");
  EXPECT_FALSE(built.count("Shipped/Banner.png.meta"));
  const std::string records = built.at("AssetRecords.json");
  EXPECT_EQ(records.find("Banner"), std::string::npos) << records;
  EXPECT_EQ(records.find("help"), std::string::npos) << records;
  // The project without them builds the same bundles.
  SampleCopy plain;
  EXPECT_EQ(plain.Build(plain.root() / "out").records, report.records);
}

TEST(ContentBuild, ListingsAreInByteOrderAndNamesCarryTheContentHash) {
  SampleCopy sample;
  const auto report = sample.Build(sample.root() / "out", "1.0.4.7");
  EXPECT_TRUE(report.duplicateKeys.empty());
  EXPECT_EQ(ParseVersionInfo(skiff::test::ReadFile(sample.root() / "out/Version.txt")).Version, "1.0.4.7");
  EXPECT_EQ(nlohmann::json::parse(skiff::test::ReadFile(sample.root() / "out/GameConfig.json"))["GameVersion"],
            "1.0.4.7");
  const auto list = ParseFileList(skiff::test::ReadFile(sample.root() / "out/FileList.json"));
  ASSERT_EQ(list.size(), report.bundles);
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].F, list[i].F);
  for (const auto& record : list) {
    // name_<md5 of the file>.u
    EXPECT_TRUE(record.F.ends_with("_" + record.M + ".u")) << record.F;
  }
  std::vector<std::string> packed;
  for (const auto& entry : UPKFolder::ReadRecords((sample.root() / "out/assets.upk").string()))
    packed.push_back(entry.path);
  ASSERT_EQ(packed.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(packed[i], "assets/" + list[i].F);
}

TEST(ContentBuild, FailuresLeaveTheOutputFolderAsItWas) {
  struct Case {
    const char* name;
    std::string file;
    std::string content;
    std::string message;
  } cases[] = {
      {"Lua syntax error names file and line", "Assets/AssetsBundleRes/Lua/Game/Battle.lua", "local x = \n\nfunction (",
       "Assets/AssetsBundleRes/Lua/Game/Battle.lua:3:"},
      {"bytecode is refused", "Assets/AssetsBundleRes/Lua/StartUp.lua", std::string("\x1bLua\x54", 5) + "junk",
       "Assets/AssetsBundleRes/Lua/StartUp.lua"},
      {"unreadable image names the file", "Assets/AssetsBundleRes/Icons/Sword.png", "not a png",
       "Assets/AssetsBundleRes/Icons/Sword.png: not a readable image"},
      {"undecodable WAV names the file", "Assets/AssetsBundleRes/Sound/Click.wav",
       std::string("RIFF\x04\0\0\0WAVE", 12), "Assets/AssetsBundleRes/Sound/Click.wav: not a readable sound"},
      {"truncated Ogg names the file", "Assets/AssetsBundleRes/Sound/Music/Broken.ogg",
       std::string("OggS\0\x02", 6) + std::string(40, 'x'),
       "Assets/AssetsBundleRes/Sound/Music/Broken.ogg: not a readable sound"},
      {"MP3 without frames names the file", "Assets/AssetsBundleRes/Sound/Music/Broken.mp3",
       std::string("ID3\x03\0\0\0\0\0\x02", 10) + "ab",
       "Assets/AssetsBundleRes/Sound/Music/Broken.mp3: not a readable sound"},
      {"unreadable font names the file", "Assets/AssetsBundleRes/Data/Title.ttf", "not a font",
       "Assets/AssetsBundleRes/Data/Title.ttf: not a readable font"},
      {"empty font collection names the file", "Assets/AssetsBundleRes/Data/Faces.ttc", "",
       "Assets/AssetsBundleRes/Data/Faces.ttc: not a readable font"},
      {"broken template names the file", "Assets/AssetsBundleRes/Role/Hero.prefab",
       "{\"name\":", "Assets/AssetsBundleRes/Role/Hero.prefab: not valid JSON"},
      {"broken configuration", "Assets/GameCore/Config/AssetBundleCollectConfig.json",
       "{\"collect\":[{\"ext\":\"Gif\"}]}", "AssetBundleCollectConfig.json"},
      {"template cycle", "Assets/AssetsBundleRes/Icons/Loop.prefab",
       R"({"name":"Loop","components":[{"type":"IconHolder","fields":{"icon":"Hero.prefab"}}]})", "cycle"},
      {"unknown key in a template names template and field", "Assets/AssetsBundleRes/Role/Hero.prefab",
       R"({"name":"Hero","children":[{"name":"Back","components":[{"type":"Parallax","fields":)"
       R"({"layers":[{"sprite":"Sword.png"},{"sprite":"Nowhere.png"}]}}]}]})",
       "Assets/AssetsBundleRes/Role/Hero.prefab: Parallax on \"Hero/Back\", field \"layers[1].sprite\": "
       "no record has the key \"Nowhere.png\""},
      {"unknown key in a data asset names asset and field", "Assets/AssetsBundleRes/Config/Curves.asset",
       R"({"type":"Curves","data":{"jump":{"asset":"Gone"}}})",
       "Assets/AssetsBundleRes/Config/Curves.asset: field \"data.jump\": no record has the key \"Gone\""},
      {"curve without keys names the file", "Assets/AssetsBundleRes/Config/Rise.asset",
       R"({"type":"ACurve","data":{"curve":{"keys":[]}}})",
       "Assets/AssetsBundleRes/Config/Rise.asset: the curve has no keys"},
      {"curve keys out of order name the file", "Assets/AssetsBundleRes/Config/Rise.asset",
       R"({"type":"ACurve","data":{"curve":{"keys":[[0,0],[1,1],[0.5,2]]}}})",
       "Assets/AssetsBundleRes/Config/Rise.asset: key 2 at time 0.500000 is not after key 1"},
      {"curve table naming a curve twice names the file", "Assets/AssetsBundleRes/Config/CurveConfig.asset",
       R"({"type":"CurveConfig","data":{"curveList":[{"name":"Arc","curve":{"keys":[[0,0]]}},)"
       R"({"name":"Arc","curve":{"keys":[[0,1]]}}]}})",
       "Assets/AssetsBundleRes/Config/CurveConfig.asset: the curve table names \"Arc\" twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SampleCopy sample;
    const fs::path out = sample.root() / "out";
    skiff::test::WriteFile(out / "previous.txt", "kept");
    if (std::string(c.name) == "template cycle") {
      // Icons (now holding Loop.prefab) -> role/hero (Hero names Sword.png in Icons) -> icons.
      sample.Write("Assets/GameCore/Config/AssetBundleCollectConfig.json",
                   R"({"collect":[{"folder":"Icons","type":"PackCurDirectory","ext":"All"},)"
                   R"({"folder":"Role","type":"PackAllFileWithExt","ext":"Prefab"}]})");
    }
    sample.Write(c.file, c.content);
    try {
      sample.Build(out);
      ADD_FAILURE() << "built";
    } catch (const ContentBuildError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(Tree(out), (std::map<std::string, std::string>{{"previous.txt", "kept"}}));
    // Nothing of the attempt is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(sample.root()), fs::directory_iterator()), 2);
  }
}

// Both forms of a reference in a data asset make a dependency on the bundle of the key named.
TEST(ContentBuild, DataAssetsDependOnTheBundlesTheyReference) {
  skiff::test::TempDir dir;
  const fs::path res = SampleProject() / "Assets/AssetsBundleRes";
  skiff::test::WriteFile(dir.path() / "Jump.asset",
                         R"({"type":"Curve","data":{"clip":{"asset":"Click.wav"},"icons":["Sword.png"]}})");
  const std::map<std::string, std::vector<content::BundleInput>> bundles{
      {"data.u", {{"Jump.asset", dir.path() / "Jump.asset", "Jump.asset"}}},
      {"sound.u", {{"Click.wav", res / "Sound/Click.wav", "Click.wav"}}},
      {"icons.u", {{"Sword.png", res / "Icons/Sword.png", "Sword.png"}}},
  };
  auto built = content::BundleBuilder::Build(bundles, dir.path() / "out");
  std::vector<std::string> expected{built.fileNames.at("icons.u"), built.fileNames.at("sound.u")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(built.manifest.at(built.fileNames.at("data.u")).dependencies, expected);
}

// A skeleton's bundle depends on the atlas bundles its regions come from: its own atlas when it
// names one, else whichever atlas holds each sprite. Its sprites are looked up by name at run
// time, so nothing else would bring the atlas in first.
TEST(ContentBuild, SkeletonsDependOnTheAtlasBundlesOfTheirRegions) {
  const fs::path res = SampleProject() / "Assets/AssetsBundleRes";
  const auto skeleton = [](const std::string& atlas, const std::vector<std::string>& sprites) {
    nlohmann::json json{{"skeleton", {{"name", "doll"}}}, {"bones", {{{"name", "root"}}}}};
    if (!atlas.empty()) json["skeleton"]["atlas"] = atlas;
    for (const auto& sprite : sprites) {
      json["slots"].push_back({{"name", sprite}, {"bone", "root"}, {"attachment", sprite}});
      json["skins"]["default"][sprite][sprite] = {{"path", sprite}, {"width", 4}, {"height", 4}};
    }
    return json.dump();
  };
  const struct {
    const char* name;
    std::string content;
    std::vector<std::string> atlasBundles;
  } cases[] = {
      {"its own atlas", skeleton("Lobby", {"Sword"}), {"lobby.u"}},
      {"no atlas named: where the sprite is", skeleton("", {"Shield"}), {"shop.u"}},
      {"no atlas named: two atlases", skeleton("", {"Sword", "Shield"}), {"lobby.u", "shop.u"}},
  };
  const std::map<std::string, content::AtlasBundle> atlases{{"lobby.u", {"Lobby", 64, 2}}, {"shop.u", {"Shop", 64, 2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    skiff::test::TempDir dir;
    skiff::test::WriteFile(dir.path() / "Doll.skeleton", c.content);
    const std::map<std::string, std::vector<content::BundleInput>> bundles{
        {"data.u", {{"Doll.skeleton", dir.path() / "Doll.skeleton", "Doll.skeleton"}}},
        {"lobby.u", {{"Sword.png", res / "Icons/Sword.png", "Sword.png"}}},
        {"shop.u", {{"Shield.png", res / "Icons/Items/Shield.png", "Shield.png"}}},
    };
    auto built = content::BundleBuilder::Build(bundles, dir.path() / "out", atlases);
    std::vector<std::string> expected;
    for (const auto& bundle : c.atlasBundles) expected.push_back(built.fileNames.at(bundle));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(built.manifest.at(built.fileNames.at("data.u")).dependencies, expected);
  }
}

TEST(ContentBuild, AMissingConfigurationIsLoggedAndFails) {
  SampleCopy sample;
  fs::remove(sample.project() / AssetBundleCollectData::AssetBundleCollectConfigPath);
  LogCapture log;
  EXPECT_THROW(sample.Build(sample.root() / "out"), ContentBuildError);
  const auto errors = log.Texts();
  EXPECT_NE(std::find(errors.begin(), errors.end(), "资源打包配置不存在"), errors.end());
  EXPECT_FALSE(fs::exists(sample.root() / "out"));
}

TEST(ContentBuild, DuplicateKeysAreReportedAndTheFirstIsKept) {
  SampleCopy sample;
  sample.Write("Assets/AssetsBundleRes/UI/Login/Hero.prefab", R"({"name":"Other"})");
  const auto report = sample.Build(sample.root() / "out");
  EXPECT_EQ(report.duplicateKeys, std::vector<std::string>{"Hero.prefab"});
  // UI comes before Role in the configuration (entries in order): UI's Hero is the one kept.
  const auto records = nlohmann::json::parse(skiff::test::ReadFile(sample.root() / "out/AssetRecords.json"));
  EXPECT_TRUE(records["Hero.prefab"]["ABN"].get<std::string>().starts_with("assets/assetsbundleres/ui/login_"));
}

TEST(ContentBuild, MissingUpdateTextsAreAWarning) {
  SampleCopy sample;
  fs::remove_all(sample.project() / "ProcedureHotFixData");
  const auto report = sample.Build(sample.root() / "out");
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_NE(report.warnings[0].find("ProcedureHotFixData/tips.json"), std::string::npos);
}

TEST(ContentBuild, OutputThatHoldsTheProjectIsRefused) {
  SampleCopy sample;
  EXPECT_THROW(sample.Build(sample.project()), ContentBuildError);
  EXPECT_THROW(sample.Build(sample.root()), ContentBuildError);
  EXPECT_TRUE(fs::exists(sample.project() / "GameConfig.json"));
}

// The built folder installed as the hot update would (package unpacked into the data folder,
// records and manifest beside it), then read with the run-time code.
class BuiltContent : public test::AssetsFixture {
 protected:
  void SetUp() override {
    AssetsFixture::SetUp();
    ASSERT_TRUE(kRegistered);
    AddToProject();
    const fs::path out = sample_.root() / "out";
    sample_.Build(out);
    UPKFolder::UnPackFolder((out / "assets.upk").string(), data_.string(), nullptr);
    for (const char* file : {"AssetRecords.json", "Windows"}) fs::copy_file(out / file, data_ / file);
    Run(AssetBundleManager::Instance().StartUp());
    ASSERT_TRUE(AssetBundleManager::Instance().IsReady());
  }
  // Files a test adds to the sample before it is built.
  virtual void AddToProject() {}
  SampleCopy sample_;
};

TEST_F(BuiltContent, EveryRecordResolvesAndEveryBundleOpens) {
  const auto* table = AssetRecordMgr::AssetRecordInfoDict();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->size(), 14u);
  for (const auto& [key, record] : *table) {
    SCOPED_TRACE(key);
    EXPECT_NE(AssetBundleManager::Instance().LoadAsset<engine::Asset>(key), nullptr);
  }
  const auto& manifest = AssetBundleManager::Instance().MainManifest();
  ASSERT_NE(manifest, nullptr);
  for (const auto& bundle : manifest->GetAllAssetBundles())
    EXPECT_NE(engine::AssetBundle::Open(data_ / bundle), nullptr);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(BuiltContent, TemplatesDependOnTheBundlesOfTheKeysTheyName) {
  const auto& manifest = AssetBundleManager::Instance().MainManifest();
  const std::string hero = AssetRecordMgr::GetAssetRecordInfoByAsset("Hero.prefab")->ABN;
  const std::string icons = AssetRecordMgr::GetAssetRecordInfoByAsset("Sword.png")->ABN;
  EXPECT_EQ(manifest->GetDirectDependencies(hero), std::vector<std::string>{icons});
  EXPECT_EQ(manifest->GetDirectDependencies(icons), std::vector<std::string>{});
  auto* instance = Run(ResourcesMgr::InstantiateSceneObjectAsyncTask("Hero"));
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(instance->GetComponent<IconHolder>(), nullptr);
  EXPECT_EQ(instance->GetComponent<IconHolder>()->icon, "Sword.png");
  EXPECT_GE(RefCount(icons), 1);  // opened as Hero's dependency
}

TEST_F(BuiltContent, KindsComeBackAsWhatTheyAre) {
  auto& manager = AssetBundleManager::Instance();
  auto sprite = manager.LoadAsset<engine::Sprite>("Sword.png");
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->rect().width, 4);
  EXPECT_EQ(sprite->rect().height, 2);
  auto clip = manager.LoadAsset<engine::AudioClip>("Theme.wav");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->frequency(), 16000);
  auto curves = manager.LoadAsset<engine::DataAsset>("Curves.asset");
  ASSERT_NE(curves, nullptr);
  EXPECT_EQ(curves->typeName(), "Curves");
  auto level = manager.LoadAsset<engine::TextAsset>("Level.json");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->text(), skiff::test::ReadFile(test::SampleProject() / "Assets/AssetsBundleRes/Data/Level.json"));
}

TEST_F(BuiltContent, LuaComesBackThroughTheScrambledPath) {
  const auto bytes = ResourcesMgr::LoadLua("StartUp.bytes");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()),
            skiff::test::ReadFile(test::SampleProject() / "Assets/AssetsBundleRes/Lua/StartUp.lua"));
  EXPECT_FALSE(AssetRecordMgr::AssetRecordInfoDict()->count("StartUp.lua"));
}

TEST(LuaScripts, PackedScriptsAreGzipThenScrambled) {
  const std::string source = "return 1\n";
  auto packed = content::PackLuaScript(source);
  EXPECT_NE(packed[0], 0x1f);  // scrambled: no gzip magic in the clear
  EXPECT_EQ(content::UnpackLuaScript(packed), source);
  EXPECT_EQ(content::PackLuaScript(source), packed);  // no time stamp
  EXPECT_EQ(content::CheckLuaSyntax(source, "a.lua"), std::nullopt);
  EXPECT_EQ(content::CheckLuaSyntax("x = = 1", "b.lua").value().rfind("b.lua:1:", 0), 0u);
}

// A backdrop slot made through the resources facade from a bundled skeleton template: the
// instance sits on the slot at zero and unit scale, plays "butterfly" once, and plays it again
// every `time` seconds (on the test clock) after another animation took over.
class BuiltContentWithButterfly : public BuiltContent {
 protected:
  void AddToProject() override {
    sample_.Write("Assets/AssetsBundleRes/Data/Butterfly.skeleton",
                  R"({"bones": [{"name": "root"}], "animations": {"butterfly": {"duration": 1}, "rest": {}}})");
    sample_.Write("Assets/AssetsBundleRes/Role/Butterfly.prefab",
                  R"({"name": "Butterfly", "components": [{"type": "SkeletonRenderer", "fields": )"
                  R"({"skeletonDataAsset": "Butterfly.skeleton"}}]})");
  }
};

TEST_F(BuiltContentWithButterfly, ABackdropSlotIsFilledFromItsTemplateAndReplayed) {
  engine::skeleton::RegisterSkeletonComponents();
  RegisterSceneBackComponents();
  auto* perch = engine::SceneObject::Create("Perch");
  perch->transform().SetPosition({1, 2, 3});
  perch->transform().SetLocalScale({2, 2, 2});
  auto* object = engine::SceneObject::Create("Back");
  object->SetActive(false);  // fields first, as a template sets them
  auto* back = object->AddComponent<SceneBackMgr>();
  SceneSlot slot;
  slot.slot = &perch->transform();
  slot.time = 0.5f;
  slot.skeletonName = "Butterfly";
  back->slotList = {slot};
  object->SetActive(true);
  ASSERT_TRUE(StepUntil([&] { return static_cast<bool>(back->slotList[0].skeletonAnimation); }));
  auto* wings = back->slotList[0].skeletonAnimation.get();
  EXPECT_EQ(wings->transform().parent(), &perch->transform());
  EXPECT_EQ(wings->transform().localPosition(), (engine::Vector3{0, 0, 0}));
  EXPECT_EQ(wings->transform().localScale(), (engine::Vector3{1, 1, 1}));
  const auto playing = [&] {
    const auto* entry = wings->state()->GetCurrent(0);
    return entry != nullptr && entry->animation->name == "butterfly" && !entry->loop;
  };
  EXPECT_TRUE(playing());
  // A tenth of the interval: the repeat's own start (no delay) has come and gone.
  for (int frame = 0; frame < 3; ++frame) Step();
  wings->state()->SetAnimation(0, "rest", true);
  ASSERT_FALSE(playing());
  EXPECT_TRUE(StepUntil(playing)) << "never replayed";
  TimeTask::StopAllTask();
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// A JPEG in a folder collected whole becomes a texture with its sprite, as PNG and TGA do.
class BuiltContentWithPhoto : public BuiltContent {
 protected:
  void AddToProject() override {
    const std::vector<std::uint8_t> grey(6 * 4 * 3, 0x80);
    std::string jpeg;
    const auto append = [](void* context, void* data, int size) {
      static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    };
    ASSERT_NE(stbi_write_jpg_to_func(append, &jpeg, 6, 4, 3, grey.data(), 90), 0);
    sample_.Write("Assets/AssetsBundleRes/Data/Photo.jpg", jpeg);
  }
};

TEST_F(BuiltContentWithPhoto, AJpegIsATextureWithItsSprite) {
  auto& manager = AssetBundleManager::Instance();
  auto texture = manager.LoadAsset<engine::TextureAsset>("Photo.jpg");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->texture()->width(), 6);
  auto sprite = manager.LoadAsset<engine::Sprite>("Photo.jpg");
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->rect(), (engine::Rect{0, 0, 6, 4}));
  EXPECT_EQ(sprite->texture(), texture->texture());
}

}  // namespace
}  // namespace skiff::test
