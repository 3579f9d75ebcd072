// DesktopWebViewBackend: the web view of desktop and headless runs. It fetches the address with
// the engine's web requests (curl follows redirects), draws nothing, and reports as a device's
// web view does: started at the load, finished with the final status (4xx and 5xx pages are
// pages), an error only when no answer came (−2 host unreachable, −8 time-out, −1 otherwise;
// −10 for a file address when file access is off, −14 for a missing file).
//
// Messages from the page: a page cannot run script here, so its navigation to the message scheme
// is taken from the page itself: the first link (href="skiff://message?...") of a finished HTML
// page is raised as its message, once per load. The title is the page's <title>.
#pragma once

#include <memory>
#include <string>

#include "engine/webview/WebView.h"

namespace skiff::engine {

class WebRequest;

class DesktopWebViewBackend : public WebViewBackend {
 public:
  static constexpr const char* kMessageScheme = "skiff://message";
  // Bounds for one page load; tests shorten them.
  static inline long connectTimeoutMs = 10000;
  static inline long readTimeoutMs = 15000;

  ~DesktopWebViewBackend() override;
  void Load(const std::string& url, const WebViewSettings& settings, WebViewSink& sink) override;
  void Stop() override;
  void CleanCache() override;
  std::string title() const override { return title_; }

  // The first message-scheme link of an HTML text, or empty.
  static std::string FirstMessageLink(const std::string& html);
  static std::string TitleOf(const std::string& html);

 private:
  std::shared_ptr<WebRequest> request_;
  std::string title_;
};

}  // namespace skiff::engine
