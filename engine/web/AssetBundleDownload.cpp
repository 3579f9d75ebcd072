#include "engine/web/AssetBundleDownload.h"

#include "engine/web/WebRequest.h"

namespace skiff::engine {

std::shared_ptr<AssetBundleDownload> AssetBundleDownload::Get(std::string url) {
  auto download = std::shared_ptr<AssetBundleDownload>(new AssetBundleDownload());
  download->url_ = std::move(url);
  download->request_ = WebRequest::Get(download->url_);
  download->request_->SetCompletionCallback([download](WebRequest& request) {
    std::string error;
    if (request.result() == WebRequestResult::Success) {
      download->transferSucceeded_ = true;
      try {
        download->bundle_ = AssetBundle::OpenFromMemory(request.data(), download->url_);
      } catch (const BundleError& e) {
        error = e.what();
      }
    } else {
      error = "bundle " + download->url_ + ": " + request.error();
    }
    download->request_.reset();  // the request holds this callback; break the cycle
    download->Finish(std::move(error));
  });
  download->request_->Send();
  return download;
}

}  // namespace skiff::engine
