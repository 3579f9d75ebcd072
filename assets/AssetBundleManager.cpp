/*
 * Finds, opens and shares asset bundles by name and loads assets out of them. StartUp reads the
 * asset records first and the manifest second. A load then goes from the asset name to its record,
 * from the record's ABN to an AssetBundleInfo in the cache, and from that info to the asset. A
 * bundle not cached yet gets an info from NativeObjectPool, whose own load calls back here for its
 * dependencies. The asynchronous paths put the info in the cache before it has loaded and let
 * later callers poll it once per frame.
 */
#include "assets/AssetBundleManager.h"

#include "assets/AssetRecordLoader.h"
#include "assets/AssetReferenceResolver.h"
#include "assets/BuiltinResourceOverride.h"
#include "assets/NativeObjectPool.h"
#include "engine/Time.h"
#include "engine/web/AssetBundleDownload.h"
#include "files/FileUtility.h"
#include "startup/definitions/AppDefine.h"

namespace skiff {

using engine::Log;

// ---------------------------------------------------------------- LoadAssetAsyncOperation

bool LoadAssetAsyncOperation::keepWaiting() {
  // A finished operation stays finished: the result is latched in IsDone_, and the requests are
  // not asked again. With no request at all, the first call already reports the end of the wait.
  if (IsDone_) return false;
  if (m_AssetBundleRequest) IsDone_ = m_AssetBundleRequest->isDone();
  else if (m_AssetBundleCreateRequest) IsDone_ = m_AssetBundleCreateRequest->isDone();
  else IsDone_ = true;
  return !IsDone_;
}

std::vector<std::shared_ptr<engine::Asset>> LoadAssetAsyncOperation::GetAllAsset() const {
  // IsDone_ changes only in keepWaiting here, so the result stays empty until a keepWaiting call
  // has seen the request finish.
  if (!IsDone_) return {};
  if (m_AssetBundleRequest) return m_AssetBundleRequest->allAssets();
  if (m_Asset) return {m_Asset};
  return {};
}

std::shared_ptr<engine::AssetBundle> LoadAssetAsyncOperation::GetAssetBundle() const {
  if (!IsDone_) return nullptr;
  if (m_AssetBundleCreateRequest) return m_AssetBundleCreateRequest->assetBundle();
  return nullptr;  // assets here are never bundles
}

// ---------------------------------------------------------------- life cycle

engine::Task<> AssetBundleManager::StartUp() {
  // A repeated call does nothing once LoadManifest has set IsReady_. If the manifest bundle could
  // not be opened, the flag stays false and another call tries everything again.
  if (IsReady_) co_return;
  InstallBuiltinResourceOverride();
  AssetReferenceResolver::Install();  // references in templates and data assets load through here
  co_await AssetRecordLoader::LoadAssetRecord();
  co_await LoadManifest();
}

engine::Task<> AssetBundleManager::LoadManifest() {
  const std::string path = FileUtility::GetDataFileFullPath(AppDefine::PlatformPathOrEmpty());
  std::shared_ptr<engine::AssetBundle> bundle;
  if (AppDefine::PlatformID() == 2) bundle = co_await WebRequestAssetBundle(path);
  else bundle = engine::AssetBundle::LoadFromFile(path);
  if (!bundle) co_return;
  // Keeps the manifest's bundle referenced after this coroutine ends. It is held apart from the
  // cache, so UnloadAllAssetBundles does not touch it.
  manifestBundle_ = bundle;
  try {
    MainManifest_ = bundle->LoadAsset<engine::AssetBundleManifest>(engine::AssetBundleManifest::kAssetName);
  } catch (const std::exception& e) {
    Log::Error(e.what());
    MainManifest_.reset();
  }
  if (!MainManifest_) Log::Error("LocalAssetBundleMainfest: the MainManifest was null, please check and fix it!");
  IsReady_ = true;
}

void AssetBundleManager::Update() {
  if (!UseTryUnload) return;
  // Only a clock: a check point moved forward every 10 seconds; nothing is unloaded.
  clock_ = engine::Time::time();
  // With the check point at 0, a clock of 9.9 leaves it alone and 10.2 moves it to 10.2, not to
  // 10.
  if (clock_ - checkPoint_ >= 10.0) checkPoint_ = clock_;
}

void AssetBundleManager::ShutDown() {
  IsReady_ = false;
  AssetRecordMgr::Clean();
  NativeObjectPool::clearAll();
}

void AssetBundleManager::Release() {
  UnloadAllAssetBundles();
  AssetRecordMgr::Clean();
  MainManifest_.reset();
}

void AssetBundleManager::UnloadAllAssetBundles() {
  // The map is moved out first, so the member is already empty while pushing the infos runs their
  // OnDispose. The clear that follows gives the moved-from map a definite empty state.
  auto cache = std::move(m_CacheAssetBundleInfoDict);
  m_CacheAssetBundleInfoDict.clear();
  for (auto& [name, info] : cache) NativeObjectPool::push<AssetBundleInfo>(info);
}

void AssetBundleManager::ResetForTests() {
  m_CacheAssetBundleInfoDict.clear();
  MainManifest_.reset();
  manifestBundle_.reset();
  IsReady_ = false;
  UseTryUnload = false;
  clock_ = checkPoint_ = 0;
}

// ---------------------------------------------------------------- bundles

std::optional<std::vector<std::string>> AssetBundleManager::GetDirectDependencies(
    std::string_view assetBundleName) const {
  // No value means that no manifest is loaded, and the loads in AssetBundleInfo then go on without
  // dependencies.
  if (!MainManifest_) return std::nullopt;
  return MainManifest_->GetDirectDependencies(assetBundleName);
}

bool AssetBundleManager::DependsOn(std::string_view from, std::string_view to) const {
  if (!MainManifest_) return false;
  for (const auto& name : MainManifest_->GetAllDependencies(from))
    if (name == to) return true;
  return false;
}

void AssetBundleManager::SavaAssetBundleInfoToCahce(const std::string& name,
                                                    const std::shared_ptr<AssetBundleInfo>& info) {
  // The first entry wins: a second info under the same name is logged and not stored, so holders
  // of the cached one keep sharing it.
  if (m_CacheAssetBundleInfoDict.contains(name)) {
    Log::Error(StringExtensions::Format("AssetBundleName:{0} is In Cache", name));
    return;
  }
  m_CacheAssetBundleInfoDict.emplace(name, info);
}

std::shared_ptr<AssetBundleInfo> AssetBundleManager::CreateAssetBundleInfo(const std::string& assetBundleName) {
  if (auto it = m_CacheAssetBundleInfoDict.find(assetBundleName); it != m_CacheAssetBundleInfoDict.end()) {
    // A hit adds a reference for this caller. On a miss, LoadAssetBundleInfo takes the first one
    // itself, so two successful calls for a new bundle leave refCount at 2.
    it->second->Retain();
    return it->second;
  }
  auto info = NativeObjectPool::pop<AssetBundleInfo>();
  info->SetAssetBundleInfo(assetBundleName);
  info->LoadAssetBundleInfo();
  // Only an opened bundle is cached, so after a failure the next call tries the file again. The
  // info is returned either way, and callers must test its AssetBundle.
  if (info->AssetBundle) SavaAssetBundleInfoToCahce(assetBundleName, info);
  return info;
}

engine::Task<std::shared_ptr<AssetBundleInfo>> AssetBundleManager::CreateAssetBundleInfoAsync(
    std::string assetBundleName) {
  if (auto it = m_CacheAssetBundleInfoDict.find(assetBundleName); it != m_CacheAssetBundleInfoDict.end()) {
    auto info = it->second;
    // Tested once per frame. (A plain loop: g++ 12 frees captured locals early when a
    // co_await on a lambda-holding temporary sits in an unbraced if.)
    while (!info->isReady) {
      co_await engine::NextFrame();
    }
    info->Retain();
    co_return info;
  }
  auto info = NativeObjectPool::pop<AssetBundleInfo>();
  info->SetAssetBundleInfo(assetBundleName);
  // Stored before the first wait, so a second request for the same bundle finds this info and
  // waits for it instead of opening the file twice. Unlike in the synchronous path, an info whose
  // load fails therefore stays in the cache.
  SavaAssetBundleInfoToCahce(assetBundleName, info);
  co_await info->LoadAssetBundleInfoAsync();
  co_return info;
}

engine::Task<std::shared_ptr<engine::AssetBundle>> AssetBundleManager::WebRequestAssetBundle(std::string url) {
  if (AppDefine::PlatformID() == 1) url = "file://" + url;
  auto download = engine::AssetBundleDownload::Get(url);
  co_await *download;
  co_return download->assetBundle();
}

// ---------------------------------------------------------------- assets

void AssetBundleManager::LogLoadFailure(std::string_view format, const std::string& assetName,
                                        const std::exception& e) {
  Log::Error(StringExtensions::Format(format, assetName, std::string_view(e.what())));
}

std::shared_ptr<AssetBundleInfo> AssetBundleManager::InfoForSyncLoad(const std::string& assetName) {
  const AssetRecord* record = AssetRecordMgr::GetAssetRecordInfoByAsset(assetName);
  if (!record) {
    Log::Error(StringExtensions::Format("Can not Find {0} in AssetRecord", assetName));
    return nullptr;
  }
  return CreateAssetBundleInfo(record->ABN);
}

engine::Task<std::shared_ptr<LoadAssetAsyncOperation>> AssetBundleManager::StartAssetLoadAsync(std::string assetName,
                                                                                               bool logRecordMiss) {
  const AssetRecord* record = AssetRecordMgr::GetAssetRecordInfoByAsset(assetName);
  if (!record) {
    if (logRecordMiss) Log::Error(StringExtensions::Format("Can not Find {0} in AssetRecord", assetName));
    co_return nullptr;
  }
  const std::string bundleName = record->ABN;  // the table may change while we wait
  auto info = co_await CreateAssetBundleInfoAsync(bundleName);
  // Ready only means that loading has ended. If it ended without a bundle, LoadAssetAsync returns
  // null, so there is no request to wait for.
  if (!info || !info->isReady) co_return nullptr;
  auto operation = std::make_shared<LoadAssetAsyncOperation>(info->LoadAssetAsync(assetName));
  while (operation->keepWaiting()) {
    co_await engine::NextFrame();
  }
  // A failed request becomes an exception, so callers can tell a damaged asset from a missing
  // record, which gives nullptr.
  if (operation->m_AssetBundleRequest && !operation->m_AssetBundleRequest->error().empty())
    throw engine::BundleError(operation->m_AssetBundleRequest->error());
  co_return operation;
}

engine::Task<std::vector<std::shared_ptr<engine::Asset>>> AssetBundleManager::LoadAllAssetsAsync(
    std::string assetName) {
  std::vector<std::shared_ptr<engine::Asset>> result;
  try {
    auto operation = co_await StartAssetLoadAsync(assetName, true);
    if (operation) result = operation->GetAllAsset();
  } catch (const std::exception& e) {
    // The error stops here: the caller gets an empty vector, the same as for an asset without a
    // record.
    LogLoadFailure("AssetBundleManager.LoadAsset is falid! assetName:{0} \n {1}", assetName, e);
  }
  co_return result;
}

engine::Task<std::shared_ptr<engine::SceneObjectTemplate>> AssetBundleManager::LoadSceneObjectAsync(
    std::string assetName) {
  if (!AssetName::RecordAssetName(assetName)) co_return nullptr;
  // CurrentResName is shared by all callers and another RecordAssetName call may overwrite it
  // during the wait below, so the name is copied at once.
  const std::string key = AssetName::CurrentResName;
  auto sceneObject = co_await LoadAssetAsync<engine::SceneObjectTemplate>(key);
  if (sceneObject) sceneObject->SetName(key);
  co_return sceneObject;
}

void AssetBundleManager::LoadSceneObject(const std::string& assetName,
                                         const Callback<std::shared_ptr<engine::Asset>>& callback) {
  // A refused name returns without calling the callback. A load that yields nothing does call it,
  // with null.
  if (!AssetName::RecordAssetName(assetName)) return;
  const std::string key = AssetName::CurrentResName;
  auto sceneObject = LoadAsset<engine::SceneObjectTemplate>(key);
  if (sceneObject) sceneObject->SetName(key);
  callback(sceneObject);
}

// Gives back one reference and closes nothing: a bundle with refCount 2 goes to 1 and stays in the
// cache. Unknown assets and bundles not cached are ignored.
void AssetBundleManager::UnloadAsset(const std::string& asset) {
  if (!MainManifest_ || !IsReady_) return;
  const AssetRecord* record = AssetRecordMgr::GetAssetRecordInfoByAsset(asset);
  if (!record) return;
  if (auto it = m_CacheAssetBundleInfoDict.find(record->ABN); it != m_CacheAssetBundleInfoDict.end())
    it->second->Release();
}

// Looks up only: it neither loads a bundle nor takes a reference, so a caller that keeps the info
// must call Retain itself to be counted.
std::shared_ptr<AssetBundleInfo> AssetBundleManager::FindAssetBundleInfo(const std::string& asset) {
  if (!MainManifest_ || !IsReady_) return nullptr;
  const AssetRecord* record = AssetRecordMgr::GetAssetRecordInfoByAsset(asset);
  if (!record) return nullptr;
  auto it = m_CacheAssetBundleInfoDict.find(record->ABN);
  return it == m_CacheAssetBundleInfoDict.end() ? nullptr : it->second;
}

}  // namespace skiff
