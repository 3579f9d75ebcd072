/*
 * Resolves asset names to record keys, loads through the bundle manager and settles when each
 * counted reference goes back. Instances made here are entered in two tables by instance id, so a
 * later destroy can find the key to unload. The callback variants run their steps in a detached
 * coroutine, while the task variants hand the result to whoever awaits them.
 */
#include "assets/ResourcesMgr.h"

#include "assets/formats/CryptoStream.h"
#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/bundle/SpriteReference.h"
#include "files/Utility_Archive.h"

namespace skiff {

using engine::Log;
using engine::SceneObject;

bool ResourcesMgr::FindKey(const std::string& name, const ExtensionList& extensions, std::string& key,
                           const char* notFound) {
  if (AssetRecordMgr::CheckAssetName(name, extensions, key)) return true;
  RuntimeDebug::LogErrorFormat(notFound, name);
  return false;
}

// One table serves the unload, which needs the key, and the other serves Destroy by id, which
// needs the object. Assignment through [] means that an id seen before takes the newer instance's
// entry.
void ResourcesMgr::Remember(SceneObject* instance, const std::string& key) {
  const int id = instance->InstanceId();
  InstantiateSceneObjectResNameDict[id] = key;
  InstantiateSceneObjectDict[id] = engine::Ref<SceneObject>(instance);
}

void ResourcesMgr::ResetForTests() {
  InstantiateSceneObjectResNameDict.clear();
  InstantiateSceneObjectDict.clear();
  DestoryResName.clear();
  refAssetName.clear();
}

// ---------------------------------------------------------------- scene objects

engine::Task<SceneObject*> ResourcesMgr::InstantiateSceneObjectAsyncTask(std::string assetName) {
  if (!AssetName::RecordAssetName(assetName)) co_return nullptr;
  // CurrentResName is shared, so another load started during the await could overwrite it. The
  // local copy keeps the later Remember tied to the key loaded here.
  const std::string key = AssetName::CurrentResName;
  auto sceneTemplate = co_await AssetBundleManager::Instance().LoadAssetAsync<engine::SceneObjectTemplate>(key);
  if (!sceneTemplate) co_return nullptr;
  SceneObject* instance = sceneTemplate->Instantiate();
  if (!instance) co_return nullptr;
  instance->SetName(assetName);
  Remember(instance, key);
  co_return instance;
}

void ResourcesMgr::InstantiateSceneObjectAsync(std::string assetName, SceneObjectCallback callback) {
  // The lambda captures nothing and takes its data as parameters, because parameters are moved
  // into the coroutine frame. Captures would live in the temporary closure, which is gone by the
  // time a suspended load resumes.
  [](std::string name, SceneObjectCallback done) -> engine::Task<> {
    if (!AssetName::RecordAssetName(name)) co_return;
    const std::string key = AssetName::CurrentResName;
    auto sceneTemplate = co_await AssetBundleManager::Instance().LoadAssetAsync<engine::SceneObjectTemplate>(key);
    // The callback runs only on success, so a caller waiting for it hears nothing about a failed
    // load except this log entry.
    if (!sceneTemplate) {
      Log::Error(StringExtensions::Format("LoadAssetAsync: {0} Fail", name));
      co_return;
    }
    SceneObject* instance = sceneTemplate->Instantiate();
    if (!instance) co_return;
    instance->SetName(name);
    Remember(instance, key);
    done(instance);
  }(std::move(assetName), std::move(callback))
                                                        .Forget();
}

engine::Task<std::shared_ptr<engine::SceneObjectTemplate>> ResourcesMgr::LoadSceneObjectAsync(std::string assetName) {
  if (!AssetName::RecordAssetName(assetName)) co_return nullptr;
  const std::string key = AssetName::CurrentResName;
  // The count taken by this load passes to the caller, who gives it back later. SceneObjectPool,
  // for example, unloads by key when it forgets its template.
  co_return co_await AssetBundleManager::Instance().LoadAssetAsync<engine::SceneObjectTemplate>(key);
}

void ResourcesMgr::LoadSceneObjectCellAsync(std::string assetName,
                                            Callback<std::shared_ptr<engine::SceneObjectTemplate>> callback) {
  [](std::string name, Callback<std::shared_ptr<engine::SceneObjectTemplate>> done) -> engine::Task<> {
    auto sceneTemplate = co_await LoadSceneObjectAsync(std::move(name));
    if (sceneTemplate) done(sceneTemplate);
  }(std::move(assetName), std::move(callback))
                                                                                           .Forget();
}

std::shared_ptr<engine::SceneObjectTemplate> ResourcesMgr::LoadSceneObject(const std::string& assetName) {
  if (!AssetName::RecordAssetName(assetName)) return nullptr;
  const std::string key = AssetName::CurrentResName;
  return AssetBundleManager::Instance().LoadAsset<engine::SceneObjectTemplate>(key);
}

// Synchronous form: the callback has already run when this returns, and it is skipped if the name,
// the template or the instance fails.
void ResourcesMgr::InstantiateSceneObject(const std::string& assetName, const SceneObjectCallback& callback) {
  if (!AssetName::RecordAssetName(assetName)) return;
  const std::string key = AssetName::CurrentResName;
  auto sceneTemplate = AssetBundleManager::Instance().LoadAsset<engine::SceneObjectTemplate>(key);
  if (!sceneTemplate) return;
  SceneObject* instance = sceneTemplate->Instantiate();
  if (!instance) return;
  instance->SetName(assetName);
  Remember(instance, key);
  callback(instance);
}

void ResourcesMgr::UnloadAsset(const std::string& assetName) {
  if (!AssetName::RecordAssetName(assetName)) return;
  AssetBundleManager::Instance().UnloadAsset(AssetName::CurrentResName);
}

// An id without an entry is ignored, so objects made elsewhere can go through Destroy without
// unloading anything. The entry stays after a hit, and each call that finds it gives back one
// count.
void ResourcesMgr::GiveBackInstanceReference(int id) {
  auto it = InstantiateSceneObjectResNameDict.find(id);
  if (it == InstantiateSceneObjectResNameDict.end()) return;
  DestoryResName = it->second;
  AssetBundleManager::Instance().UnloadAsset(DestoryResName);
}

void ResourcesMgr::Destroy(SceneObject* obj) {
  if (obj == nullptr) return;
  // The id is read first because the object must not be touched once it has been destroyed.
  const int id = obj->InstanceId();
  engine::Destroy(obj);
  GiveBackInstanceReference(id);
}

void ResourcesMgr::Destroy(int id) {
  // The object may already be gone, in which case the handle yields null and only the reference is
  // given back.
  if (auto it = InstantiateSceneObjectDict.find(id); it != InstantiateSceneObjectDict.end())
    if (SceneObject* obj = it->second.get()) engine::Destroy(obj);
  GiveBackInstanceReference(id);
}

void ResourcesMgr::DestroyImmediate(SceneObject* obj) {
  if (obj == nullptr) return;
  const int id = obj->InstanceId();
  engine::DestroyImmediate(obj);
  GiveBackInstanceReference(id);
}

// ---------------------------------------------------------------- other kinds

std::optional<std::vector<std::uint8_t>> ResourcesMgr::LoadLua(const std::string& asset) {
  auto text = AssetBundleManager::Instance().LoadAsset<engine::TextAsset>(asset);
  if (!text) return std::nullopt;
  std::vector<std::uint8_t> bytes = text->bytes();  // the asset itself stays scrambled
  // Descrambling works in place and has to come before unzipping, which needs the plain gzip data.
  CryptoStream::Cover(bytes);
  auto script = Utility::UnZipBytes(bytes);
  AssetBundleManager::Instance().UnloadAsset(asset);
  return script;
}

engine::Task<std::shared_ptr<engine::AudioClip>> ResourcesMgr::LoadAudio(std::string asset) {
  std::string key;
  if (!FindKey(asset, AssetName::AudioClipExtensionList, key, "Config: {0} has not found")) co_return nullptr;
  auto clip = co_await AssetBundleManager::Instance().LoadAssetAsync<engine::AudioClip>(key);
  // The bundle count is returned as soon as the load ends; from here on the caller holds the clip
  // only through the returned pointer.
  AssetBundleManager::Instance().UnloadAsset(key);
  co_return clip;
}

engine::Task<std::shared_ptr<engine::TextAsset>> ResourcesMgr::LoadConfigAsync(std::string asset) {
  std::string key;
  if (!FindKey(asset, AssetName::ConfigExtensionList, key, "Config: {0} has not found")) co_return nullptr;
  auto text = co_await AssetBundleManager::Instance().LoadAssetAsync<engine::TextAsset>(key);
  AssetBundleManager::Instance().UnloadAsset(key);
  co_return text;
}

void ResourcesMgr::LoadConfigAsync(std::string asset, Callback<std::shared_ptr<engine::TextAsset>> callback) {
  [](std::string name, Callback<std::shared_ptr<engine::TextAsset>> done) -> engine::Task<> {
    std::string key;
    // An unknown name ends here without calling back, whereas a load that fails later still calls
    // back, with a null text.
    if (!FindKey(name, AssetName::ConfigExtensionList, key, "Config: {0} has not found")) co_return;
    auto text = co_await AssetBundleManager::Instance().LoadAssetAsync<engine::TextAsset>(key);
    AssetBundleManager::Instance().UnloadAsset(key);
    done(text);
  }(std::move(asset), std::move(callback))
                                                                                 .Forget();
}

std::shared_ptr<engine::Sprite> ResourcesMgr::HoldSprite(const std::string& key,
                                                         std::shared_ptr<engine::Sprite> loaded) {
  // With no resolver installed there is no reference to trade for, so the sprite goes out with the
  // load's own count still held.
  if (!loaded || !engine::AssetResolver::Installed()) return loaded;
  try {
    // Resolving comes before the unload so that the count does not touch zero in between: 1 from
    // the load, 2 with the reference, then 1 again.
    auto held = engine::HeldSprite(engine::AssetRef<engine::Sprite>::Resolve(key));
    AssetBundleManager::Instance().UnloadAsset(key);
    return held;
  } catch (const std::exception& e) {
    RuntimeDebug::LogError(std::string("sprite \"") + key + "\" is shown without its reference: " + e.what());
    // The unload was not reached if resolving threw, so the load's count remains and keeps
    // covering the sprite.
    return loaded;
  }
}

void ResourcesMgr::GiveBackTextureReference(const std::string& previous, const std::string& newKey) {
  if (previous == DefaultWhiteString) {
    AssetBundleManager::Instance().UnloadAsset(newKey);
    return;
  }
  std::string oldKey;
  // What was shown before is known only by its name, so it must go through the extension lookup
  // again to get a key that can be unloaded.
  if (AssetRecordMgr::CheckAssetName(previous, AssetName::TextureExtensionList, oldKey)) {
    AssetBundleManager::Instance().UnloadAsset(oldKey);
  } else {
    RuntimeDebug::LogErrorFormat("找不到对应名称的Texture：{0}", previous);
  }
}

}  // namespace skiff
