#include "assets/BuiltinResourceOverride.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "assets/AssetBundleManager.h"
#include "assets/formats/AssetRecord.h"
#include "engine/bundle/BuiltinResources.h"

namespace skiff {
namespace {

using engine::AssetType;

const std::vector<std::string>& RecordedExtensions(AssetType kind) {
  static const std::vector<std::string> templates{AssetName::SceneObjectExtension};
  static const std::vector<std::string> dataAssets{".asset"};
  static const std::vector<std::string> materials{".mat"};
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
    default:
      return manager.LoadAsset<engine::TextAsset>(key);
  }
}

// The record key of the game's asset for a path and kind; empty when the game has none.
std::string RecordKey(std::string_view path, AssetType kind) {
  const AssetRecordTable* records = AssetRecordMgr::AssetRecordInfoDict();
  if (records == nullptr) return {};
  for (const auto& extension : RecordedExtensions(kind)) {
    std::string key = std::string(path) + extension;
    if (records->contains(std::string_view(key))) return key;
  }
  return {};
}

std::shared_ptr<engine::Asset> GameAsset(std::string_view path, std::optional<AssetType> kind) {
  if (!AssetBundleManager::Instance().IsReady()) return nullptr;
  static constexpr std::array kAnyKind{AssetType::SceneObjectTemplate, AssetType::Texture,
                                       AssetType::DataAsset,           AssetType::Material,
                                       AssetType::AudioClip,           AssetType::Text};
  for (const AssetType each :
       kind ? std::vector<AssetType>{*kind} : std::vector<AssetType>(kAnyKind.begin(), kAnyKind.end()))
    if (const std::string key = RecordKey(path, each); !key.empty()) return LoadRecorded(key, each);
  return nullptr;
}

}  // namespace

void InstallBuiltinResourceOverride() { engine::BuiltinResources::SetOverride(GameAsset); }

}  // namespace skiff
