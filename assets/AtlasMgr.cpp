/*
 * Keeps a table of sprites by name, filled from one data asset, and answers sprite and width
 * lookups from it. Init and InitAsync differ only in how they load the asset; both pass it to
 * Install, which checks and reads it completely before replacing the key, the configuration and
 * the table. This state is static, so it is shared by all callers and lasts until the next
 * successful Install or Reset.
 */
#include "assets/AtlasMgr.h"

#include "assets/Components.h"

#include "engine/Log.h"
#include "engine/Reflection.h"

namespace skiff {

namespace {

constexpr const char* kConfigName = "AtlasConfig";
// The record key the loaded configuration came from, to give its reference back.
std::string loadedConfigKey;

}  // namespace

void AtlasMgr::Install(std::shared_ptr<engine::DataAsset> asset) {
  std::shared_ptr<AtlasConfig> loaded;
  if (asset) {
    try {
      // Thrown inside the try, so a wrong type ends like unreadable data: logged under the asset's
      // name, with loaded left null.
      if (asset->typeName() != kConfigName)
        throw engine::FieldError("the data asset is a \"" + asset->typeName() + "\", not an " + kConfigName);
      loaded = std::make_shared<AtlasConfig>(asset->Read<AtlasConfig>());
    } catch (const engine::FieldError& e) {
      engine::Log::Error(asset->entryName() + ": " + e.what());
    }
  }
  std::string key;
  if (asset) key = asset->entryName();
  if (!loaded) {
    // The asset did load, so its reference is given back although its content is unusable. The
    // return leaves the earlier sprite table in place.
    if (asset) AssetBundleManager::Instance().UnloadAsset(key);
    RuntimeDebug::LogError("Atlas配置加载失败");
    return;
  }
  // The new asset is already loaded at this point, so with the same key as before its new
  // reference is in place when the old one goes.
  if (!loadedConfigKey.empty()) AssetBundleManager::Instance().UnloadAsset(loadedConfigKey);
  loadedConfigKey = key;
  config = std::move(loaded);
  _spriteDict.clear();
  for (const auto& sprite : config->spriteList) {
    if (!sprite) continue;
    auto [found, added] = _spriteDict.emplace(sprite->name(), sprite);
    if (!added) engine::Log::Error("AtlasConfig: two sprites are named \"" + sprite->name() + "\"; the first is kept");
  }
}

void AtlasMgr::Init() {
  config = nullptr;
  Install(ResourcesMgr::LoadDataAsset<engine::DataAsset>(kConfigName));
}

engine::Task<> AtlasMgr::InitAsync() {
  config = nullptr;
  Install(co_await ResourcesMgr::LoadDataAssetAsync<engine::DataAsset>(kConfigName));
}

std::shared_ptr<engine::Sprite> AtlasMgr::LoadSprite(const std::string& spriteName) {
  const auto found = _spriteDict.find(spriteName);
  if (found != _spriteDict.end()) return found->second;
  engine::Log::Error("Can not Load Sprite: " + spriteName);
  return nullptr;
}

float AtlasMgr::GetSpriteWidth(const std::string& name) {
  if (const auto cached = floatNmuWidth.find(name); cached != floatNmuWidth.end()) return cached->second;
  float width = 0;
  // A sprite 128 wide at 100 pixels per unit gives 1.28. The test for a positive value avoids
  // dividing by zero and leaves the width 0.
  if (const auto found = _spriteDict.find(name); found != _spriteDict.end() && found->second->pixelsPerUnit() > 0)
    width = found->second->rect().width / found->second->pixelsPerUnit();
  floatNmuWidth[name] = width;
  return width;
}

void AtlasMgr::Reset() {
  _spriteDict.clear();
  floatNmuWidth.clear();
  config = nullptr;
  if (!loadedConfigKey.empty()) AssetBundleManager::Instance().UnloadAsset(loadedConfigKey);
  // Emptied so that a second Reset, or the next Install, does not give the same reference back
  // twice.
  loadedConfigKey.clear();
}

void RegisterAssetComponents() {
  engine::ComponentRegistry::Register<ImageAtlas>("ImageAtlas").Field("spriteData", &ImageAtlas::spriteData);
}

}  // namespace skiff
