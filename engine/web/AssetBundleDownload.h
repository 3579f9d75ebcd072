// AssetBundleDownload: a bundle fetched with a web request and opened from memory (the web build
// reads its bundles this way). It finishes on the main thread when the request has settled and the
// bytes have been checked as a bundle; a failed transfer or damaged bytes give no bundle.
#pragma once

#include <memory>
#include <string>

#include "engine/bundle/AssetBundle.h"

namespace skiff::engine {

class WebRequest;

class AssetBundleDownload : public AsyncOperation, public std::enable_shared_from_this<AssetBundleDownload> {
 public:
  // Sends a GET of `url` at once.
  static std::shared_ptr<AssetBundleDownload> Get(std::string url);

  const std::string& url() const { return url_; }
  // True when the transfer succeeded (the bundle may still be null if its bytes were damaged).
  bool transferSucceeded() const { return transferSucceeded_; }
  std::shared_ptr<AssetBundle> assetBundle() const { return bundle_; }
  Awaiter operator co_await() { return Awaiter{this, shared_from_this()}; }

 private:
  std::string url_;
  std::shared_ptr<WebRequest> request_;
  std::shared_ptr<AssetBundle> bundle_;
  bool transferSucceeded_ = false;
};

}  // namespace skiff::engine
