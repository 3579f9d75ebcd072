/*
 * Opens one asset bundle together with the bundles it depends on, either at once or as a
 * coroutine. Both loads clear what an earlier load left, work out a checked path, obtain the
 * dependencies through AssetBundleManager, which comes back into this code for a bundle not cached
 * yet, and open their own file last. A successful open takes one reference on the info itself,
 * while references held on dependencies are given back in Dispose. Callers waiting for an
 * asynchronous load watch isReady, which is set after a failure too.
 */
#include "assets/AssetBundleInfo.h"

#include <algorithm>

#include "assets/AssetBundleManager.h"
#include "core/StringExtensions.h"
#include "engine/Log.h"
#include "engine/web/AssetBundleDownload.h"
#include "files/FileUtility.h"
#include "hotupdate/formats/ContentPath.h"
#include "startup/definitions/AppDefine.h"

namespace skiff {

using engine::Log;

bool AssetBundleInfo::OnCreate() {
  AssetBundleName.clear();
  isReady = false;
  AssetBundle.reset();
  AssetBundleCreateRequest.reset();
  AsstBundleFullPath.clear();
  return true;
}

void AssetBundleInfo::UnloadBundle(bool unloadAllLoadedObjects) {
  if (AssetBundle) AssetBundle->Unload(unloadAllLoadedObjects);
  AssetBundle.reset();
}

void AssetBundleInfo::Dispose(bool unloadAllLoadedObjects) {
  UnloadBundle(unloadAllLoadedObjects);
  // Gives back the one reference that each entry stands for. The list is emptied afterwards, so a
  // second Dispose finds nothing to decrement.
  for (auto& dependency : DependencyAssetBundleInfos) --dependency->refCount;
  DependencyAssetBundleInfos.clear();
}

namespace {

// A bundle name comes from the asset records or the manifest, both content: it must name a file
// below the data folder. "" (logged) when it does not.
std::string BundlePath(const std::string& bundleName) {
  const PathType folder = AppDefine::PlatformID() == 2 ? PathType::InitData : PathType::Local;
  // Join is called only for its check: it throws for a name it refuses, and the path it builds is
  // dropped. The path really used comes from GetDataFileFullPath.
  try {
    (void)content_path::Join(FileUtility::BaseFolder(folder), bundleName);
  } catch (const content_path::ContentPathError& e) {
    Log::Error(StringExtensions::Format("AssetBundle {0} is not opened: {1}", bundleName, e.what()));
    return {};
  }
  return FileUtility::GetDataFileFullPath(bundleName);
}

}  // namespace

bool AssetBundleInfo::ResetForLoad() {
  AsstBundleFullPath = BundlePath(AssetBundleName);
  m_LoadDependencie = false;
  isReady = false;
  AssetBundle.reset();
  AssetBundleCreateRequest.reset();
  return !AsstBundleFullPath.empty();
}

std::optional<std::vector<std::string>> AssetBundleInfo::DependenciesWithoutCycles() {
  auto& manager = AssetBundleManager::Instance();
  auto dependencies = manager.GetDirectDependencies(AssetBundleName);
  if (!dependencies) return dependencies;
  std::erase_if(*dependencies, [&](const std::string& dependency) {
    // If A lists B and B lists A, loading A finds that B depends on A and drops B from A's list. A
    // bundle that lists itself is caught by the name comparison. Without this filter, the load of
    // A would ask for B, which would ask for A again.
    if (dependency != AssetBundleName && !manager.DependsOn(dependency, AssetBundleName)) return false;
    Log::Error(StringExtensions::Format("AssetBundle {0}: dependency {1} leads back to it; not loaded as a dependency",
                                        AssetBundleName, dependency));
    return true;
  });
  return dependencies;
}

void AssetBundleInfo::LoadAssetBundleInfo() {
  if (!ResetForLoad()) return;
  m_Dependencies = DependenciesWithoutCycles();
  if (m_Dependencies) {
    for (const auto& name : *m_Dependencies) {
      auto dependency = AssetBundleManager::Instance().CreateAssetBundleInfo(name);
      if (!dependency || !dependency->AssetBundle) return;  // this bundle is not opened
      DependencyAssetBundleInfos.push_back(std::move(dependency));
    }
  }
  AssetBundle = engine::AssetBundle::LoadFromFile(AsstBundleFullPath);
  if (!AssetBundle) {
    Log::Error(StringExtensions::Format("LocalAssetBundle: {0} was null, please check and fix it FullPath:{1}!",
                                        AssetBundleName, AsstBundleFullPath));
    return;
  }
  isReady = true;
  // This reference belongs to the caller that caused the load. Later callers get theirs from the
  // cache branch of CreateAssetBundleInfo.
  Retain();
}

engine::Task<> AssetBundleInfo::LoadAssetBundleInfoAsync() {
  if (!ResetForLoad()) {
    m_LoadDependencie = true;
    isReady = true;  // finished, without a bundle, like a file that cannot be opened
    co_return;
  }
  m_Dependencies = DependenciesWithoutCycles();
  if (m_Dependencies) {
    // The loop is suspended at each co_await, so it walks a copy kept in the coroutine, and a
    // change to m_Dependencies meanwhile cannot invalidate its iterators.
    const auto names = *m_Dependencies;
    for (const auto& name : names) {
      auto dependency = co_await AssetBundleManager::Instance().CreateAssetBundleInfoAsync(name);
      if (dependency && dependency->AssetBundle) DependencyAssetBundleInfos.push_back(std::move(dependency));
    }
  }
  m_LoadDependencie = true;
  if (AppDefine::PlatformID() == 2) co_await LoadFromWeb();
  else co_await LoadFromFileAsync();
}

engine::Task<> AssetBundleInfo::LoadFromFileAsync() {
  AssetBundleCreateRequest = engine::AssetBundle::LoadFromFileAsync(AsstBundleFullPath);
  // The local pointer keeps the request alive across the wait even if the member is reset in the
  // meantime.
  auto request = AssetBundleCreateRequest;
  co_await *request;
  AssetBundle = request->assetBundle();
  // Set after AssetBundle, because waiters read the bundle once they see this flag, and set
  // without a bundle too, since they would otherwise poll for ever.
  isReady = true;
  if (AssetBundle) {
    Retain();
  } else {
    if (!request->error().empty()) Log::Error(request->error());
    Log::Error(StringExtensions::Format("LocalAssetBundle: {0} was null, please check and fix it FullPath:{1}!",
                                        AssetBundleName, AsstBundleFullPath));
  }
}

engine::Task<> AssetBundleInfo::LoadFromWeb() {
  auto download = engine::AssetBundleDownload::Get(AsstBundleFullPath);
  co_await *download;
  AssetBundle = download->assetBundle();
  isReady = true;
  if (AssetBundle) Retain();
  else
    Log::Info(StringExtensions::Format("<color=red> LocalAssetBundle: {0} was null, please check and fix it! </color>",
                                       AssetBundleName));
}

}  // namespace skiff
