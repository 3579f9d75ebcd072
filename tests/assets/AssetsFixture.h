// A data folder with bundles, a manifest and AssetRecords.json made by BundleWriter, an engine on
// the test clock, and every static of the assets layer back at its start state. Run() steps frames
// (letting pool workers finish between them) until a task completes.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "assets/AssetBundleManager.h"
#include "assets/NativeObjectPool.h"
#include "assets/ResourcesMgr.h"
#include "assets/formats/AssetRecord.h"
#include "assets/formats/CryptoStream.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/TaskPool.h"
#include "engine/bundle/BundleWriter.h"
#include "files/Utility_Archive.h"
#include "startup/definitions/AppDefine.h"
#include "tests/engine/bundle/BundleFixtures.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Support.h"
#include "util/RuntimeDebug.h"

namespace skiff::test {

// A Lua script as the content tool ships it: gzipped, then scrambled.
inline std::vector<std::uint8_t> ScrambledScript(std::string_view source) {
  auto bytes = Utility::ZipString(source);
  CryptoStream::Cover(bytes);
  return bytes;
}

class AssetsFixture : public EngineTest {
 public:
  AssetsFixture() : EngineTest(0.02) {}
  void SetUp() override {
    AppHostSettings host;
    host.platform = "Windows";
    host.persistentDataFolder = dir_.path() / "persistent";
    host.packagedDataFolder = dir_.path() / "packaged";
    AppDefine::Configure(host);
    data_ = AppDefine::LOCAL_DATA_PATH();
    std::filesystem::create_directories(data_);
    EngineTest::SetUp();
    AssetBundleManager::Instance().ResetForTests();
    AssetRecordMgr::SetAssetRecordInfoDict(std::make_unique<AssetRecordTable>());
    AssetName::assetNameDict.clear();
    AssetName::CurrentResName.clear();
    NativeObjectPool::clearAll();
    ResourcesMgr::ResetForTests();
    RuntimeDebug::IsEnable = true;
  }
  void TearDown() override {
    engine::TaskPool::WaitIdle();
    EngineTest::TearDown();
    RuntimeDebug::IsEnable = false;
  }

  // Writes a bundle under its name and records each of its top-level entries in the table.
  void AddBundle(const std::string& bundleName, const engine::BundleWriter& writer,
                 std::vector<std::string> dependencies = {}) {
    writer.WriteFile(data_ / bundleName);
    manifest_.SetBundle(bundleName, std::move(dependencies), "hash-" + bundleName);
    auto bundle = engine::AssetBundle::Open(data_ / bundleName);
    for (const auto& name : bundle->GetAllAssetNames()) records_[name] = bundleName;
    bundle->Unload(false);
  }
  // A bundle with the scene-object template "Hero.prefab" (an active object named Hero).
  void AddHeroBundle(const std::string& bundleName) {
    engine::BundleWriter role;
    role.AddJson("Hero.prefab", engine::AssetType::SceneObjectTemplate, {{"name", "Hero"}, {"active", true}});
    AddBundle(bundleName, role);
  }
  // A bundle with the short click clip "Click" (0.1 s, mono, 8 kHz).
  void AddClickBundle(const std::string& bundleName) {
    engine::BundleWriter sound;
    sound.Add("Click.wav", engine::AssetType::AudioClip, MakeWav(1, 8000, 16, 800));
    AddBundle(bundleName, sound);
  }
  // A bundle of 2x2 red sprites, one texture each, named as given.
  void AddSpriteBundle(const std::string& bundleName, std::initializer_list<const char*> sprites) {
    engine::BundleWriter icons;
    for (const char* name : sprites) {
      const auto texture =
          icons.Add(std::string(name) + ".png", engine::AssetType::Texture, MakeTga(2, 2, 0xFF0000FFu));
      icons.AddJson(name, engine::AssetType::Sprite, engine::Sprite::Payload({0, 0, 2, 2}), texture);
    }
    AddBundle(bundleName, icons);
  }
  void AddRecord(const std::string& key, const std::string& bundleName) { records_[key] = bundleName; }

  // Writes the manifest bundle and AssetRecords.json.
  void WriteContent() {
    engine::BundleWriter manifest;
    manifest.AddJson(std::string(engine::AssetBundleManifest::kAssetName), engine::AssetType::Manifest,
                     manifest_.ToJson());
    manifest.WriteFile(data_ / "Windows");
    nlohmann::json records = nlohmann::json::object();
    for (const auto& [key, bundle] : records_) records[key] = {{"ABN", bundle}, {"RP", ""}};
    skiff::test::WriteFile(data_ / "AssetRecords.json", records.dump());
  }
  // WriteContent, then the manager's start-up.
  void Start() {
    WriteContent();
    Run(AssetBundleManager::Instance().StartUp());
    ASSERT_TRUE(AssetBundleManager::Instance().IsReady());
  }

  template <class T>
  T Run(const engine::Task<T>& task, int maxFrames = 500) {
    for (int frame = 0; frame < maxFrames && !task.IsCompleted(); ++frame) Step();
    EXPECT_TRUE(task.IsCompleted()) << "task still running after " << maxFrames << " frames";
    if constexpr (std::is_void_v<T>) task.Result();
    else return task.Result();
  }
  void Step() {
    engine::TaskPool::WaitIdle();
    engine::Engine::Instance().Step();
  }

  int RefCount(const std::string& bundleName) {
    const auto& cache = AssetBundleManager::Instance().CacheAssetBundleInfoDict();
    auto it = cache.find(bundleName);
    return it == cache.end() ? -1000 : it->second->refCount;
  }
  // Error and exception lines.
  std::vector<std::string> Errors() const {
    return log.LinesOf({engine::LogLevel::Error, engine::LogLevel::Exception});
  }
  bool Logged(std::string_view text) const {
    for (const auto& line : Errors())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  skiff::test::TempDir dir_;
  std::filesystem::path data_;
  engine::AssetBundleManifest manifest_;
  std::map<std::string, std::string> records_;
};

}  // namespace skiff::test
