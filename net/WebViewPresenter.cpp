/*
 * Shows web pages inside the scene, either through a template with a presenter that manages
 * closing, or through a bare host object. On the presenter's path, Init stores the address, Start
 * builds and wires the view, and OnLoaded shows it; the view's events then lead back to Close.
 * Both paths end in ShowAndLoad. Work that runs later holds engine::Ref handles and tests them,
 * since its objects may have been destroyed meanwhile.
 */
#include "net/WebViewPresenter.h"

#include "assets/ResourcesMgr.h"
#include "core/StringExtensions.h"
#include "engine/Log.h"
#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/bundle/BuiltinResources.h"
#include "util/RuntimeDebug.h"
#include "util/TimeTask.h"

namespace skiff {

namespace {

constexpr int kBackKeyCode = 4;
constexpr int kHostUnreachable = -2;

void LogEvent(const std::string& text) { engine::Log::Error(WebViewPresenter::kLogPrefix + text); }

void ShowAndLoad(engine::WebView& view, const std::string& url) {
  view.Show(false, engine::WebViewTransitionEdge::None, WebViewPresenter::kTransitionSeconds);
  view.Load(url);
}

}  // namespace

// Must run before Start, which loads the address kept here.
void WebViewPresenter::Init(const std::string& url) {
  RuntimeDebug::LogErrorFormat("Init WebView ：{0}", url);
  m_Url = url;
  if (url.empty()) ResourcesMgr::Destroy(&sceneObject());
}

void WebViewPresenter::Start() {
  // Destroying is a request, so Start can still be called after Init refused an empty address;
  // without this test it would build a view for a dying object.
  if (sceneObject().IsDestroyRequested()) return;
  engine::Log::Error("CreateWebView");
  engine::RectTransform* rect = m_WebRectTransform.get();
  if (rect == nullptr) {
    engine::Log::Error(std::string(kLogPrefix) + "m_WebRectTransform is not set on " + sceneObject().name() +
                       "; the page is shown over the template's own rectangle");
    rect = sceneObject().GetComponent<engine::RectTransform>();
  }
  // The view lives on the rectangle's object, which may differ from the presenter's own. With no
  // rectangle at all, the presenter's object hosts it.
  engine::SceneObject& host = rect != nullptr ? rect->sceneObject() : sceneObject();
  engine::WebView* view = host.AddComponent<engine::WebView>();
  view->SetReferenceRectTransform(rect);
  m_WebView = engine::Ref<engine::WebView>(view);

  view->OnPageStarted.Add(
      Callback<std::string>::FromFunction([](const std::string& address) { LogEvent("OnPageStarted " + address); }));
  view->OnPageFinished.Add(Callback<int, std::string>::FromFunction([](int status, const std::string& address) {
    LogEvent("OnPageFinished statusCode:" + StringExtensions::Format("statusCode:{0},url{1}", status, address));
  }));
  // The handlers belong to the view and may run once the presenter is gone, so they hold a Ref and
  // test it before calling Close.
  engine::Ref<WebViewPresenter> self(this);
  view->OnPageErrorReceived.Add(Callback<int, std::string>::FromFunction([self](int code, const std::string& message) {
    // Just this code closes the page; another, say -1, is logged and the view stays up.
    if (code == kHostUnreachable && self) self->Close();
    LogEvent("OnPageErrorReceived ：" + StringExtensions::Format("errorCode:{0},errorMessage{1}", code, message));
  }));
  view->OnKeyCodeReceived.Add(Callback<int>::FromFunction([self](int keyCode) {
    if (keyCode == kBackKeyCode && self) self->Close();
    LogEvent("OnKeyCodeReceived keycode:" + std::to_string(keyCode));
  }));
  view->OnMessageReceived.Add(Callback<engine::WebViewMessage>::FromFunction(
      [](const engine::WebViewMessage& message) { LogEvent("OnMessageReceived :" + message.rawMessage); }));
  // The answer is true even when the presenter is gone; what depends on it is the cache cleaning.
  view->OnShouldClose = [self] {
    if (self && self->m_WebView) self->m_WebView->CleanCache();
    LogEvent("OnShouldClose");
    return true;
  };

  view->SetBackButtonEnabled(true);
  view->SetAllowFileAccessFromFileURLs(true);
  view->SetShowSpinnerWhileLoading(true);
  view->SetHorizontalScrollBarEnabled(false);
  view->SetVerticalScrollBarEnabled(false);
  view->SetBackgroundColor({1, 1, 1, 1});
  // Comes last, so the handlers and settings are in place before the page begins to load.
  OnLoaded();
}

void WebViewPresenter::OnLoaded() {
  engine::Log::Error("WebView OnLoaded And Show");
  if (engine::WebView* view = m_WebView.get()) ShowAndLoad(*view, m_Url);
}

// The view is tested because m_WebView is empty until Start has made one; the object is destroyed
// in either case.
void WebViewPresenter::Close() {
  LogEvent("OnClose ");
  if (engine::WebView* view = m_WebView.get())
    view->Hide(false, engine::WebViewTransitionEdge::None, kTransitionSeconds);
  ResourcesMgr::Destroy(&sceneObject());
}

void WebViewPresenter::Reload() {
  engine::WebView* view = m_WebView.get();
  if (view != nullptr && view->enabled() && view->sceneObject().activeInHierarchy()) view->Reload();
}

void RegisterWebViewPresenter() {
  engine::ComponentRegistry::Register<WebViewPresenter>("WebViewPresenter")
      .Field("m_WebRectTransform", &WebViewPresenter::m_WebRectTransform)
      .Field("m_Url", &WebViewPresenter::m_Url);
}

}  // namespace skiff

namespace skiff::Utility {

// Instantiation finishes later, so the parent is held by Ref. If it has been destroyed by then,
// the new object is still initialised but gets no parent here.
void ShowWebView(engine::Transform* root, const std::string& url) {
  engine::Ref<engine::Transform> parent(root);
  ResourcesMgr::InstantiateSceneObjectAsync(
      "WebView", ResourcesMgr::SceneObjectCallback::FromFunction([parent, url](engine::SceneObject* made) {
        if (made == nullptr) return;
        if (engine::Transform* under = parent.get()) made->transform().SetParent(under, false);
        // Init is called as soon as the object is made, to set the address ahead of the
        // presenter's Start.
        if (auto* presenter = made->GetComponent<WebViewPresenter>()) presenter->Init(url);
        else engine::Log::Error("ShowWebView: the template \"WebView\" has no WebViewPresenter; " + url + " not shown");
      }));
}

// Makes its host at once and has no presenter, so no handlers are attached here. A null `tran`
// gives a host without a parent and a view without a reference rectangle.
void CallWebView(engine::RectTransform* tran, const std::string& url) {
  engine::Log::Error("CallWebView:" + url);
  auto host = engine::BuiltinResources::Load<engine::SceneObjectTemplate>("Template/WebViewHost");
  if (!host) return;  // the load named the path in its error
  engine::SceneObject* made = host->Instantiate(tran != nullptr ? &tran->sceneObject() : nullptr);
  engine::WebView* view = made->GetComponent<engine::WebView>();
  // The template may already carry a view; a second one is not added.
  if (view == nullptr) view = made->AddComponent<engine::WebView>();
  view->SetReferenceRectTransform(tran);
  engine::Ref<engine::WebView> shown(view);
  // Showing waits two frames, in which the host may be destroyed; the Ref then yields null and
  // nothing is loaded.
  TimeTask::DelayFrameInvoke(2, Action::FromFunction([shown, url] {
                               if (engine::WebView* later = shown.get()) ShowAndLoad(*later, url);
                             }));
}

}  // namespace skiff::Utility
