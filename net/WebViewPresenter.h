// WebViewPresenter: the component of the "WebView" template that shows a page over the template's
// rectangle and closes on the device's back key or a page that cannot be reached.
//
// Init keeps the address (an empty one destroys the template before it starts, so no view is
// made); the start puts a WebView on the rectangle's object, attaches its six handlers, sets it
// up (back button, file addresses, spinner, no scroll bars, white) and shows and loads the page.
// Every event is logged to the engine's error log. Closing hides the view and destroys the
// template's object through ResourcesMgr.
//
// The Utility members that open views: ShowWebView through the template and its presenter,
// CallWebView through the built-in "Template/WebViewHost" with no close handling. Main thread.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/ui/RectTransform.h"
#include "engine/webview/WebView.h"

namespace skiff {

class WebViewPresenter : public engine::Component {
 public:
  static constexpr const char* kLogPrefix = "[WebViewPresenter]  ";
  // How long the view's show and hide take, in seconds.
  static constexpr float kTransitionSeconds = 0.4f;

  engine::Ref<engine::RectTransform> m_WebRectTransform;
  engine::Ref<engine::WebView> m_WebView;
  std::string m_Url;

  void Init(const std::string& url);
  void OnLoaded();
  void Start() override;

 private:
  void Close();
  void Reload();
};

void RegisterWebViewPresenter();

}  // namespace skiff

namespace skiff::Utility {

void ShowWebView(engine::Transform* root, const std::string& url);
void CallWebView(engine::RectTransform* tran, const std::string& url);

}  // namespace skiff::Utility
