// AssetBundle: one opened bundle file and the assets loaded out of it.
//
// Opening reads only the header and the table (BundleReader); each asset is read, inflated,
// checked and decoded on its first load and then kept, so a second load of the same name gives the
// same object. Sprites find their texture in the same bundle. Opening and asset loads also run on
// a pool worker (LoadFromFileAsync, LoadAssetAsync): the request completes on the main thread at
// the start of a later frame, where awaiting tasks resume and completion callbacks run.
// Unload(true) marks every asset loaded from the bundle dead; Unload(false) leaves them alive for
// their holders. After either, loads give nothing.
#pragma once

#include <coroutine>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/bundle/Assets.h"
#include "engine/bundle/BundleReader.h"

namespace skiff::engine {

class AssetBundleCreateRequest;
class AssetBundleRequest;

class AssetBundle : public std::enable_shared_from_this<AssetBundle> {
 public:
  // Opens a file; throws BundleError with the reason.
  static std::shared_ptr<AssetBundle> Open(const std::filesystem::path& path);
  // The same from bytes in memory (a bundle fetched over HTTP); `label` names it in messages.
  static std::shared_ptr<AssetBundle> OpenFromMemory(std::vector<std::uint8_t> bytes, std::string label);
  // Forms that answer nullptr and write the reason to the engine's error log.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::filesystem::path& path);
  static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<std::uint8_t> bytes, std::string label);
  // Opens on a pool worker; the request completes on the main thread.
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::filesystem::path& path);

  // Bundle files opened so far by this process (diagnostics and tests).
  static std::uint64_t FilesOpened();

  const std::string& name() const { return label_; }
  bool isUnloaded() const;
  bool Contains(std::string_view assetName) const;
  std::vector<std::string> GetAllAssetNames() const;

  // The asset of that entry name, or nullptr when the bundle has none or is unloaded. When a type
  // is asked for and the entry is of another kind, its first sub-asset of that kind is given (a
  // sprite asked for under its texture's name). Throws BundleError when the entry is damaged.
  std::shared_ptr<Asset> LoadAsset(std::string_view assetName, std::optional<AssetType> type = std::nullopt);
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view assetName) {
    for (auto& asset : LoadAssetWithSubAssets(assetName))
      if (auto typed = std::dynamic_pointer_cast<T>(asset)) return typed;
    return nullptr;
  }
  // The asset followed by its sub-assets; empty when missing.
  std::vector<std::shared_ptr<Asset>> LoadAssetWithSubAssets(std::string_view assetName);
  template <class T>
  std::vector<std::shared_ptr<T>> LoadAssetWithSubAssets(std::string_view assetName) {
    std::vector<std::shared_ptr<T>> typed;
    for (auto& asset : LoadAssetWithSubAssets(assetName))
      if (auto cast = std::dynamic_pointer_cast<T>(asset)) typed.push_back(std::move(cast));
    return typed;
  }
  std::vector<std::shared_ptr<Asset>> LoadAllAssets();
  // Loads on a pool worker; the request completes on the main thread.
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string assetName,
                                                     std::optional<AssetType> type = std::nullopt,
                                                     bool withSubAssets = false);

  void Unload(bool unloadAllLoadedObjects);

 private:
  AssetBundle(std::unique_ptr<BundleReader> reader, std::string label);
  std::shared_ptr<Asset> LoadEntry(std::size_t index);
  std::shared_ptr<Asset> Decode(std::size_t index);

  mutable std::recursive_mutex mutex_;
  std::unique_ptr<BundleReader> reader_;
  std::string label_;
  std::unordered_map<std::size_t, std::shared_ptr<Asset>> loaded_;
  bool unloaded_ = false;
};

// A pending operation that finishes on the main thread. `co_await` resumes there; callbacks run
// there too. Finishing twice is ignored.
class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  bool isDone() const { return done_; }
  // Why it gave nothing; empty on success.
  const std::string& error() const { return error_; }
  // Runs at completion, or at once on the caller's thread when already done.
  void SetCompletionCallback(std::function<void()> callback);

  struct Awaiter {
    AsyncOperation* operation;
    std::shared_ptr<void> keepAlive;
    bool await_ready() const noexcept { return operation->done_; }
    void await_suspend(std::coroutine_handle<> handle) { operation->waiters_.push_back(handle); }
    void await_resume() const noexcept {}
  };

 protected:
  // Main thread only.
  void Finish(std::string error);

 private:
  bool done_ = false;
  std::string error_;
  std::vector<std::function<void()>> callbacks_;
  std::vector<std::coroutine_handle<>> waiters_;
};

class AssetBundleCreateRequest : public AsyncOperation, public std::enable_shared_from_this<AssetBundleCreateRequest> {
 public:
  const std::filesystem::path& path() const { return path_; }
  // The opened bundle after completion, nullptr when it could not be opened.
  std::shared_ptr<AssetBundle> assetBundle() const { return bundle_; }
  Awaiter operator co_await() { return Awaiter{this, shared_from_this()}; }

 private:
  friend class AssetBundle;
  std::filesystem::path path_;
  std::shared_ptr<AssetBundle> bundle_;
};

class AssetBundleRequest : public AsyncOperation, public std::enable_shared_from_this<AssetBundleRequest> {
 public:
  const std::string& assetName() const { return assetName_; }
  // The asset after completion (nullptr when missing or damaged) and its sub-assets.
  std::shared_ptr<Asset> asset() const { return assets_.empty() ? nullptr : assets_.front(); }
  const std::vector<std::shared_ptr<Asset>>& allAssets() const { return assets_; }
  Awaiter operator co_await() { return Awaiter{this, shared_from_this()}; }

 private:
  friend class AssetBundle;
  std::string assetName_;
  std::vector<std::shared_ptr<Asset>> assets_;
};

}  // namespace skiff::engine
