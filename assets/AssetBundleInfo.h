// AssetBundleInfo: the framework's handle on one bundle file — name, full path, the opened
// bundle, the dependency infos it holds a reference on, whether loading has finished, and a
// reference count.
//
// It opens its bundle after its dependencies, synchronously, asynchronously from a file (the open
// runs on a pool worker) or over HTTP on the web build. The count is informational: nothing is
// unloaded when it reaches zero; being pushed into the plain-object pool is what unloads the bundle
// (OnDispose) and gives back the references held on the dependencies. The synchronous load gives up
// when a dependency fails, the asynchronous ones skip it. A manifest that makes a bundle depend on
// itself through a chain is cut at the link that closes the cycle (logged), since following it would
// recurse without end (synchronously) or wait for ever (asynchronously).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/IRecycle.h"
#include "engine/Task.h"
#include "engine/bundle/AssetBundle.h"

namespace skiff {

class AssetBundleInfo : public IRecycle {
 public:
  AssetBundleInfo() = default;
  explicit AssetBundleInfo(const ObjectArgs&) {}

  std::shared_ptr<engine::AssetBundle> AssetBundle;
  std::shared_ptr<engine::AssetBundleCreateRequest> AssetBundleCreateRequest;
  std::string AssetBundleName;
  std::string AsstBundleFullPath;
  bool m_LoadDependencie = false;
  std::optional<std::vector<std::string>> m_Dependencies;
  std::vector<std::shared_ptr<AssetBundleInfo>> DependencyAssetBundleInfos;
  bool isReady = false;
  std::int32_t refCount = 0;

  bool LoadDependencie() const { return m_LoadDependencie; }
  bool isUnused() const { return refCount <= 0; }

  void SetAssetBundleInfo(std::string assetBundleName) { AssetBundleName = std::move(assetBundleName); }
  void LoadAssetBundleInfo();
  engine::Task<> LoadAssetBundleInfoAsync();

  void Retain() { ++refCount; }
  void Release() { --refCount; }
  void UnloadBundle(bool unloadAllLoadedObjects);
  void Dispose(bool unloadAllLoadedObjects);

  bool OnCreate() override;
  void OnDispose() override { Dispose(true); }
  void OnRefresh(const ObjectArgs&) override {}

  // Asset access; nothing while no bundle is open. Damaged entries throw engine::BundleError.
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view assetName) {
    return IsOpen() ? AssetBundle->LoadAsset<T>(assetName) : nullptr;
  }
  // Without a type there is nothing to match: null, as for a bundle that is not open.
  std::shared_ptr<engine::Asset> LoadAsset(std::string_view assetName, std::optional<engine::AssetType> type) {
    return IsOpen() && type ? AssetBundle->LoadAsset(assetName, type) : nullptr;
  }
  template <class T>
  std::vector<std::shared_ptr<T>> LoadAssetWithSubAssets(std::string_view asset) {
    return IsOpen() ? AssetBundle->LoadAssetWithSubAssets<T>(asset) : std::vector<std::shared_ptr<T>>{};
  }
  std::vector<std::shared_ptr<engine::Asset>> LoadAllAsset() {
    return IsOpen() ? AssetBundle->LoadAllAssets() : std::vector<std::shared_ptr<engine::Asset>>{};
  }
  void LoadAssetAll() { (void)LoadAllAsset(); }
  // The asset with its sub-assets, loaded on a worker; nullptr while no bundle is open.
  std::shared_ptr<engine::AssetBundleRequest> LoadAssetAsync(std::string assetName) {
    return IsOpen() ? AssetBundle->LoadAssetAsync(std::move(assetName), std::nullopt, true) : nullptr;
  }
  std::shared_ptr<engine::AssetBundleRequest> LoadAssetWithSubAssetsAsync(std::string asset) {
    return LoadAssetAsync(std::move(asset));
  }

 private:
  bool IsOpen() const { return AssetBundle && !AssetBundle->isUnloaded(); }
  // False (logged) when the bundle name would leave the data folder: nothing is opened then.
  bool ResetForLoad();
  // The manifest's direct dependencies without those that lead back to this bundle.
  std::optional<std::vector<std::string>> DependenciesWithoutCycles();
  engine::Task<> LoadFromFileAsync();
  engine::Task<> LoadFromWeb();
};

}  // namespace skiff
