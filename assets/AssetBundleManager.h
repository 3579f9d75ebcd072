// AssetBundleManager: record key -> loaded asset.
//
// It owns the platform manifest (bundles and their direct dependencies), a cache of bundle infos
// by bundle name, and the loads: look the key's record up (AssetRecordMgr), get or open its
// bundle through the cache with one more reference, then load the asset synchronously or on a
// worker. Concurrent asynchronous requests for one bundle are coalesced: the first puts the info
// into the cache before loading, later ones wait (once per frame) until it is ready. Infos leave
// the cache only when the whole cache is released, into the plain-object pool, which unloads them.
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assets/AssetBundleInfo.h"
#include "assets/formats/AssetRecord.h"
#include "core/SingletonObject.h"
#include "core/StringExtensions.h"
#include "engine/Callback.h"
#include "engine/Log.h"
#include "engine/Task.h"

namespace skiff {

// In the authoring tool, loads assets straight from the project; in the built game always false.
class AssetBundleOption {
 public:
  static inline int m_SimulateAssetBundleInEditor = -1;
  static bool SimulateAssetBundleInEditor() { return false; }
  static void SetSimulateAssetBundleInEditor(bool) { m_SimulateAssetBundleInEditor = 0; }
};

// One pending load: an asset request, a bundle-open request, or an asset already at hand.
class LoadAssetAsyncOperation {
 public:
  explicit LoadAssetAsyncOperation(std::shared_ptr<engine::AssetBundleRequest> request)
      : m_AssetBundleRequest(std::move(request)), IsDone_(!m_AssetBundleRequest || m_AssetBundleRequest->isDone()) {}
  explicit LoadAssetAsyncOperation(std::shared_ptr<engine::AssetBundleCreateRequest> request)
      : m_AssetBundleCreateRequest(std::move(request)),
        IsDone_(!m_AssetBundleCreateRequest || m_AssetBundleCreateRequest->isDone()) {}
  explicit LoadAssetAsyncOperation(std::shared_ptr<engine::Asset> asset) : m_Asset(std::move(asset)), IsDone_(true) {}

  bool IsDone() const { return IsDone_; }
  // The engine's keep-waiting test, asked once per frame.
  bool keepWaiting();

  template <class T>
  std::shared_ptr<T> GetAsset() const {
    if (!IsDone_) return nullptr;
    if (m_AssetBundleRequest) {
      for (const auto& asset : m_AssetBundleRequest->allAssets())
        if (auto typed = std::dynamic_pointer_cast<T>(asset)) return typed;
      return nullptr;
    }
    return std::dynamic_pointer_cast<T>(m_Asset);
  }
  std::shared_ptr<engine::Asset> GetAsset() const { return GetAsset<engine::Asset>(); }
  std::vector<std::shared_ptr<engine::Asset>> GetAllAsset() const;
  std::shared_ptr<engine::SceneObjectTemplate> GetSceneObjectAsset() const {
    return GetAsset<engine::SceneObjectTemplate>();
  }
  std::shared_ptr<engine::AssetBundle> GetAssetBundle() const;

  std::shared_ptr<engine::Asset> m_Asset;
  std::shared_ptr<engine::AssetBundleRequest> m_AssetBundleRequest;
  std::shared_ptr<engine::AssetBundleCreateRequest> m_AssetBundleCreateRequest;

 private:
  bool IsDone_ = false;
};

class AssetBundleManager : public SingletonObject<AssetBundleManager> {
 public:
  bool UseTryUnload = false;

  // ---- life cycle
  engine::Task<> StartUp();
  void Update();
  void ShutDown();
  void Release();
  void UnloadAllAssetBundles();
  bool IsReady() const { return IsReady_; }

  // ---- bundles
  std::optional<std::vector<std::string>> GetDirectDependencies(std::string_view assetBundleName) const;
  // True when `to` is reachable from `from` through the manifest's dependencies.
  bool DependsOn(std::string_view from, std::string_view to) const;
  std::shared_ptr<AssetBundleInfo> CreateAssetBundleInfo(const std::string& assetBundleName);
  engine::Task<std::shared_ptr<AssetBundleInfo>> CreateAssetBundleInfoAsync(std::string assetBundleName);
  static engine::Task<std::shared_ptr<engine::AssetBundle>> WebRequestAssetBundle(std::string url);

  // ---- assets (record keys unless said otherwise)
  template <class T>
  std::shared_ptr<T> LoadAsset(const std::string& assetName) {
    try {
      auto info = InfoForSyncLoad(assetName);
      return info && info->isReady ? info->LoadAsset<T>(assetName) : nullptr;
    } catch (const std::exception& e) {
      LogLoadFailure("AssetBundleManager.LoadAsset is falid! assetName:{0} \n {1}", assetName, e);
      return nullptr;
    }
  }
  template <class T>
  std::vector<std::shared_ptr<T>> LoadAllAssets(const std::string& assetName) {
    try {
      auto info = InfoForSyncLoad(assetName);
      return info && info->isReady ? info->LoadAssetWithSubAssets<T>(assetName) : std::vector<std::shared_ptr<T>>{};
    } catch (const std::exception& e) {
      LogLoadFailure("AssetBundleManager.LoadAsset is falid! assetName:{0} \n {1}", assetName, e);
      return {};
    }
  }
  template <class T>
  engine::Task<std::shared_ptr<T>> LoadAssetAsync(std::string assetName) {
    std::shared_ptr<T> result;
    try {
      auto operation = co_await StartAssetLoadAsync(assetName, false);
      if (operation) result = operation->template GetAsset<T>();
    } catch (const std::exception& e) {
      LogLoadFailure("AssetBundleManager.LoadAssetAsync is falid! assetName:{0} \n {1}", assetName, e);
    }
    co_return result;
  }
  engine::Task<std::vector<std::shared_ptr<engine::Asset>>> LoadAllAssetsAsync(std::string assetName);
  // Bare names; the template comes back named after its record key.
  engine::Task<std::shared_ptr<engine::SceneObjectTemplate>> LoadSceneObjectAsync(std::string assetName);
  void LoadSceneObject(const std::string& assetName, const Callback<std::shared_ptr<engine::Asset>>& callback);
  void UnloadAsset(const std::string& asset);
  std::shared_ptr<AssetBundleInfo> FindAssetBundleInfo(const std::string& asset);

  // The cache, for inspection.
  const std::unordered_map<std::string, std::shared_ptr<AssetBundleInfo>>& CacheAssetBundleInfoDict() const {
    return m_CacheAssetBundleInfoDict;
  }
  const std::shared_ptr<engine::AssetBundleManifest>& MainManifest() const { return MainManifest_; }
  // Back to the not-started state without unloading anything; for tests.
  void ResetForTests();

 private:
  friend class SingletonObject<AssetBundleManager>;
  AssetBundleManager() = default;

  engine::Task<> LoadManifest();
  void SavaAssetBundleInfoToCahce(const std::string& name, const std::shared_ptr<AssetBundleInfo>& info);
  // Record lookup (logs "Can not Find" on a miss) and the counted info of its bundle.
  std::shared_ptr<AssetBundleInfo> InfoForSyncLoad(const std::string& assetName);
  // Record lookup, counted info, and the asset request once it is done; nullptr when nothing loads.
  engine::Task<std::shared_ptr<LoadAssetAsyncOperation>> StartAssetLoadAsync(std::string assetName, bool logRecordMiss);
  static void LogLoadFailure(std::string_view format, const std::string& assetName, const std::exception& e);

  std::shared_ptr<engine::AssetBundle> manifestBundle_;
  std::shared_ptr<engine::AssetBundleManifest> MainManifest_;
  std::unordered_map<std::string, std::shared_ptr<AssetBundleInfo>> m_CacheAssetBundleInfoDict;
  bool IsReady_ = false;
  double clock_ = 0;
  double checkPoint_ = 0;
};

}  // namespace skiff
