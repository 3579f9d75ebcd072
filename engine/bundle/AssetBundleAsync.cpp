// Asynchronous opening and asset loads: the work runs on a pool worker, the result is handed to
// the main thread with MainThread::Post, where the request finishes (callbacks, awaiting tasks).
#include <exception>

#include "engine/MainThread.h"
#include "engine/TaskPool.h"
#include "engine/bundle/AssetBundle.h"

namespace skiff::engine {

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::filesystem::path& path) {
  auto request = std::shared_ptr<AssetBundleCreateRequest>(new AssetBundleCreateRequest());
  request->path_ = path;
  // The lambda holds the request, so the work completes even if the caller drops it.
  TaskPool::Run([request] {
    std::string error;
    // An exception must not escape into the pool, so its text travels to Finish as the error.
    try {
      request->bundle_ = AssetBundle::Open(request->path_);
    } catch (const std::exception& e) {
      error = e.what();
    }
    // The result is stored before the post, and done_ changes only on the main thread. Readers
    // should therefore wait for isDone() before taking the bundle.
    MainThread::Post([request, error = std::move(error)]() mutable { request->Finish(std::move(error)); });
  });
  return request;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string assetName, std::optional<AssetType> type,
                                                                bool withSubAssets) {
  auto request = std::shared_ptr<AssetBundleRequest>(new AssetBundleRequest());
  request->assetName_ = std::move(assetName);
  // shared_from_this keeps the bundle alive until the load ends. If it is unloaded first, the
  // request finishes with no assets and no error.
  TaskPool::Run([request, bundle = shared_from_this(), type, withSubAssets] {
    std::string error;
    try {
      auto assets = bundle->LoadAssetWithSubAssets(request->assetName_);
      // With sub-assets requested, the type filter is not applied. Otherwise just the first match
      // is kept.
      if (withSubAssets) {
        request->assets_ = std::move(assets);
      } else {
        for (auto& asset : assets)
          if (!type || asset->type() == *type) {
            request->assets_.push_back(std::move(asset));
            break;
          }
      }
    } catch (const std::exception& e) {
      error = e.what();
      request->assets_.clear();
    }
    MainThread::Post([request, error = std::move(error)]() mutable { request->Finish(std::move(error)); });
  });
  return request;
}

}  // namespace skiff::engine
