// ResourcesMgr: the one facade that loads assets by short name.
//
// Each operation turns the short name into a record key by its kind's extension rule (AssetName),
// loads through the bundle manager (one counted reference per load), then does what the kind
// needs. Counting rules: audio, configuration text and Lua give the reference back at once;
// instantiated scene objects give it back when destroyed through here; the texture setter swaps
// it; the sprite setter's lasts while something shows the sprite, as a template's sprite
// reference does; templates and data assets keep it. The instance tables gain an entry per instance
// and never lose one (ids are unique among live objects). Main thread only; the asynchronous
// operations keep the key they resolved in their own frame across the await.
//
// Sprite and texture setters take any component with sprite()/SetSprite() or a public `sprite`
// member (texture()/SetTexture() for raw images). A UI image (engine::Image, or a component that
// declares `static constexpr bool kUsesDefaultWhite = true`) reports DefaultWhiteString when it
// shows nothing and names itself in the not-found message. A sprite without texture (a template's
// key not loaded yet) counts as nothing shown.
#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "assets/AssetBundleManager.h"
#include "core/StringExtensions.h"
#include "engine/Callback.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Task.h"
#include "engine/bundle/Assets.h"
#include "engine/ui/Graphic.h"
#include "util/RuntimeDebug.h"

namespace skiff {

template <class T>
concept SpriteAccessors = requires(T& t, std::shared_ptr<engine::Sprite> s) {
  { t.sprite() } -> std::convertible_to<std::shared_ptr<engine::Sprite>>;
  t.SetSprite(s);
};
template <class T>
concept SpriteMember = requires(T& t, std::shared_ptr<engine::Sprite> s) {
  { t.sprite } -> std::convertible_to<std::shared_ptr<engine::Sprite>>;
  t.sprite = s;
};
template <class T>
concept SpriteTarget = std::derived_from<T, engine::Component> &&(SpriteAccessors<T> || SpriteMember<T>);
template <class T>
concept TextureTarget = std::derived_from<T, engine::Component> && requires(T& t, std::shared_ptr<engine::Texture> s) {
  { t.texture() } -> std::convertible_to<std::shared_ptr<engine::Texture>>;
  t.SetTexture(s);
};
template <class T>
constexpr bool UsesDefaultWhite() {
  if constexpr (std::derived_from<T, engine::Image>) return true;
  else if constexpr (requires { T::kUsesDefaultWhite; }) return T::kUsesDefaultWhite;
  else return false;
}
template <SpriteTarget T>
std::shared_ptr<engine::Sprite> ShownSprite(const T& target) {
  if constexpr (SpriteAccessors<T>) return target.sprite();
  else return target.sprite;
}
template <SpriteTarget T>
void ShowSprite(T& target, std::shared_ptr<engine::Sprite> sprite) {
  if constexpr (SpriteAccessors<T>) target.SetSprite(std::move(sprite));
  else target.sprite = std::move(sprite);
}

class ResourcesMgr {
 public:
  using SceneObjectCallback = Callback<engine::SceneObject*>;

  static inline std::unordered_map<int, std::string> InstantiateSceneObjectResNameDict;
  static inline std::unordered_map<int, engine::Ref<engine::SceneObject>> InstantiateSceneObjectDict;
  static inline std::string DestoryResName;
  static inline std::string refAssetName;
  static inline const std::string DefaultWhiteString = "BuiltinWhite";

  // ---- scene objects (bare names; key = name + ".prefab")
  static void InstantiateSceneObjectAsync(std::string assetName, SceneObjectCallback callback);
  static engine::Task<engine::SceneObject*> InstantiateSceneObjectAsyncTask(std::string assetName);
  static engine::Task<std::shared_ptr<engine::SceneObjectTemplate>> LoadSceneObjectAsync(std::string assetName);
  static void LoadSceneObjectCellAsync(std::string assetName,
                                       Callback<std::shared_ptr<engine::SceneObjectTemplate>> callback);
  static std::shared_ptr<engine::SceneObjectTemplate> LoadSceneObject(const std::string& assetName);
  static void InstantiateSceneObject(const std::string& assetName, const SceneObjectCallback& callback);
  static void UnloadAsset(const std::string& assetName);
  static void Destroy(engine::SceneObject* obj);
  static void Destroy(int id);
  static void DestroyImmediate(engine::SceneObject* obj);

  // ---- other kinds
  // The full record key (script name + ".bytes"): descrambled, gunzipped; empty optional when missing.
  static std::optional<std::vector<std::uint8_t>> LoadLua(const std::string& asset);
  static engine::Task<std::shared_ptr<engine::AudioClip>> LoadAudio(std::string asset);
  static engine::Task<std::shared_ptr<engine::TextAsset>> LoadConfigAsync(std::string asset);
  static void LoadConfigAsync(std::string asset, Callback<std::shared_ptr<engine::TextAsset>> callback);
  template <class T>
  static std::shared_ptr<T> LoadDataAsset(const std::string& asset) {
    std::string key;
    if (!FindKey(asset, AssetName::DataAssetExtensionList, key, "Config: {0} has not found")) return nullptr;
    return AssetBundleManager::Instance().LoadAsset<T>(key);
  }
  template <class T>
  static engine::Task<std::shared_ptr<T>> LoadDataAssetAsync(std::string asset) {
    std::string key;
    if (!FindKey(asset, AssetName::DataAssetExtensionList, key, "Config: {0} has not found")) co_return nullptr;
    co_return co_await AssetBundleManager::Instance().LoadAssetAsync<T>(key);
  }

  template <SpriteTarget T>
  static engine::Task<> SetSprite(T* target, std::string asset, Action callback) {
    if (target == nullptr) co_return;
    engine::Ref<T> holder(target);
    auto shown = ShownSprite(*target);
    if (shown && !shown->texture()) shown = nullptr;
    refAssetName = shown ? shown->name() : (UsesDefaultWhite<T>() ? DefaultWhiteString : std::string());
    if (refAssetName == asset) {
      callback();
      co_return;
    }
    std::string key;
    if (!AssetRecordMgr::CheckAssetName(asset, AssetName::TextureExtensionList, key)) {
      if constexpr (UsesDefaultWhite<T>())
        RuntimeDebug::LogErrorFormat("{0}找不到对应名称的Sprite：{1}", target->sceneObject().name(), asset);
      else RuntimeDebug::LogErrorFormat("找不到对应名称的Sprite：{0}", asset);
      callback();
      co_return;
    }
    auto sprite = co_await AssetBundleManager::Instance().LoadAssetAsync<engine::Sprite>(key);
    if (T* alive = holder.get()) ShowSprite(*alive, HoldSprite(key, std::move(sprite)));
    else if (sprite) AssetBundleManager::Instance().UnloadAsset(key);  // nothing shows it
    callback();
  }

  template <TextureTarget T>
  static engine::Task<> SetTexture(T* target, std::string asset) {
    std::string key;
    if (!AssetRecordMgr::CheckAssetName(asset, AssetName::TextureExtensionList, key)) {
      RuntimeDebug::LogErrorFormat("找不到对应名称的Texture：{0}", asset);
      co_return;
    }
    if (target == nullptr) co_return;
    engine::Ref<T> holder(target);
    auto shown = target->texture();
    const std::string previous = shown ? shown->name() : DefaultWhiteString;
    auto texture = co_await AssetBundleManager::Instance().LoadAssetAsync<engine::TextureAsset>(key);
    if (T* alive = holder.get()) alive->SetTexture(texture ? texture->texture() : nullptr);
    refAssetName = previous;
    GiveBackTextureReference(previous, key);
  }

  static void EditorResourceLoad(const std::string&) {}
  static std::vector<std::shared_ptr<engine::Asset>> LoadAllAssetsEditor(const std::string&) { return {}; }
  template <class T>
  static std::shared_ptr<T> LoadAssetEditor(const std::string&) {
    return nullptr;
  }

  // Empties both instance tables; for tests.
  static void ResetForTests();

 private:
  // Extension-set lookup; on a miss logs `notFound` with the name through RuntimeDebug.
  static bool FindKey(const std::string& name, const ExtensionList& extensions, std::string& key, const char* notFound);
  static void Remember(engine::SceneObject* instance, const std::string& key);
  static void GiveBackTextureReference(const std::string& previous, const std::string& newKey);
  static void GiveBackInstanceReference(int id);
  // A sprite loaded by key becomes the pointer a template's reference gives (engine::HeldSprite):
  // its count lasts while something shows it and a copy of the image names it by key. The load's
  // own count is traded for the reference's.
  static std::shared_ptr<engine::Sprite> HoldSprite(const std::string& key, std::shared_ptr<engine::Sprite> loaded);
};

}  // namespace skiff
