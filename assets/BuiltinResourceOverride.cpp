/*
 * Answers lookups of built-in resources with the game's own assets. The installed callback hands
 * path and kind to GameAsset, which finds a record key by trying extensions, loads that record
 * through the bundle manager and keeps the result in a table owned by the callback. A null answer
 * means that nothing is overridden.
 */
#include "assets/BuiltinResourceOverride.h"

#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/AssetBundleManager.h"
#include "assets/formats/AssetRecord.h"
#include "engine/bundle/BuiltinResources.h"

namespace skiff {
namespace {

using engine::AssetType;

// Order matters, because RecordKey takes the first extension that has a record: a font path with
// both ".ttf" and ".otf" recorded gives the ".ttf". The lists are static, so the returned
// reference stays valid. An unlisted kind gets the empty list and therefore never finds a key.
const std::vector<std::string>& RecordedExtensions(AssetType kind) {
  static const std::vector<std::string> templates{AssetName::SceneObjectExtension};
  static const std::vector<std::string> dataAssets{".asset"};
  static const std::vector<std::string> materials{".mat"};
  static const std::vector<std::string> fonts{".ttf", ".otf", ".ttc", ".otc"};
  static const std::vector<std::string> none;
  switch (kind) {
    case AssetType::SceneObjectTemplate:
      return templates;
    case AssetType::Texture:
    case AssetType::Sprite:
      return AssetName::TextureExtensionList;
    case AssetType::DataAsset:
      return dataAssets;
    case AssetType::Material:
      return materials;
    case AssetType::Font:
      return fonts;
    case AssetType::AudioClip:
      return AssetName::AudioClipExtensionList;
    case AssetType::Text:
      return AssetName::ConfigExtensionList;
    default:
      return none;
  }
}

std::shared_ptr<engine::Asset> LoadRecorded(const std::string& key, AssetType kind) {
  auto& manager = AssetBundleManager::Instance();
  switch (kind) {
    case AssetType::SceneObjectTemplate:
      return manager.LoadAsset<engine::SceneObjectTemplate>(key);
    case AssetType::Texture:
      return manager.LoadAsset<engine::TextureAsset>(key);
    case AssetType::Sprite:
      return manager.LoadAsset<engine::Sprite>(key);
    case AssetType::DataAsset:
      return manager.LoadAsset<engine::DataAsset>(key);
    case AssetType::Material:
      return manager.LoadAsset<engine::Material>(key);
    case AssetType::AudioClip:
      return manager.LoadAsset<engine::AudioClip>(key);
    case AssetType::Font:
      return manager.LoadAsset<engine::FontAsset>(key);
    // Only Text arrives here, since the other kinds without a case have no extensions and so no
    // key. A kind newly added to RecordedExtensions needs its own case, or it would be loaded as
    // text.
    default:
      return manager.LoadAsset<engine::TextAsset>(key);
  }
}

// The record key of the game's asset for a path and kind; empty when the game has none.
std::string RecordKey(std::string_view path, AssetType kind) {
  const AssetRecordTable* records = AssetRecordMgr::AssetRecordInfoDict();
  // Without a record table there is no key, which GameAsset treats like a path the game does not
  // have.
  if (records == nullptr) return {};
  for (const auto& extension : RecordedExtensions(kind)) {
    std::string key = std::string(path) + extension;
    if (records->contains(std::string_view(key))) return key;
  }
  return {};
}

// What the override loaded, by record key and kind: each is loaded (and counted) once, however
// often its path is asked for. A fresh table comes with every installation (every start of the
// bundle manager), so nothing outlives the manager it was counted on.
using Loaded = std::map<std::pair<std::string, AssetType>, std::shared_ptr<engine::Asset>, std::less<>>;

std::shared_ptr<engine::Asset> GameAsset(Loaded& loaded, std::string_view path, std::optional<AssetType> kind) {
  if (!AssetBundleManager::Instance().IsReady()) return nullptr;
  // Sprite and Font are left out: without a kind, an image path is answered as a texture, and a
  // font path finds nothing.
  static constexpr std::array kAnyKind{AssetType::SceneObjectTemplate, AssetType::Texture,
                                       AssetType::DataAsset,           AssetType::Material,
                                       AssetType::AudioClip,           AssetType::Text};
  // The one-element span points into the parameter kind, which outlives the loop.
  const std::span<const AssetType> kinds = kind ? std::span<const AssetType>(&*kind, 1) : std::span(kAnyKind);
  for (const AssetType each : kinds) {
    std::string key = RecordKey(path, each);
    if (key.empty()) continue;
    auto at = std::make_pair(std::move(key), each);
    // Must come before the load, which would count another reference. The kind is part of the
    // table's key, so one ".png" asked for as texture and as sprite is loaded once for each.
    if (auto it = loaded.find(at); it != loaded.end()) return it->second;
    auto asset = LoadRecorded(at.first, each);
    // A failed load is not kept, so the next request for the path tries again.
    if (asset) loaded.emplace(std::move(at), asset);
    // The first kind with a record decides, even when its load failed: with "A/b.prefab" and
    // "A/b.png" both recorded, "A/b" without a kind tries only the template.
    return asset;
  }
  return nullptr;
}

}  // namespace

void InstallBuiltinResourceOverride() {
  // The table is held by shared pointer, so copies of the callback would still use the same one.
  engine::BuiltinResources::SetOverride(
      [loaded = std::make_shared<Loaded>()](std::string_view path, std::optional<AssetType> kind) {
        return GameAsset(*loaded, path, kind);
      });
}

}  // namespace skiff
