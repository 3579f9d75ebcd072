/*
 * Implements a web view component that hands page loading to a backend and turns the backend's
 * reports into events for the game. Load passes the component itself as the sink, so reports come
 * back through PageStarted, PageFinished, PageError and MessageReceived, which keep loading_
 * current before raising the matching event. Show and Hide share one countdown that Update runs
 * down in game time. Device keys arrive between OnEnable and OnDisable, and the back key leads
 * through RequestClose to an immediate Hide.
 */
#include "engine/webview/WebView.h"

#include "engine/KeyInput.h"
#include "engine/Reflection.h"
#include "engine/Time.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/webview/DesktopWebViewBackend.h"

namespace skiff::engine {

namespace {

constexpr int kBackKeyCode = KeyInput::kBackKeyCode;

// The function-local static is built on first use, so a factory can be set during another unit's
// static initialisation.
WebView::BackendFactory& Factory() {
  static WebView::BackendFactory factory;
  return factory;
}

}  // namespace

WebViewMessage WebViewMessage::Parse(const std::string& raw) {
  WebViewMessage message;
  message.rawMessage = raw;
  std::string rest = raw;
  if (auto scheme = rest.find("://"); scheme != std::string::npos) {
    message.scheme = rest.substr(0, scheme);
    rest = rest.substr(scheme + 3);
  }
  const auto query = rest.find('?');
  message.path = rest.substr(0, query);
  if (query == std::string::npos) return message;
  std::string args = rest.substr(query + 1);
  for (std::size_t start = 0; start <= args.size();) {
    std::size_t end = args.find('&', start);
    if (end == std::string::npos) end = args.size();
    std::string pair = args.substr(start, end - start);
    // Empty pieces, as in "a&&b", are skipped. A pair splits at its first "=", so "k=a=b" gives
    // the value "a=b", and a bare key gets an empty value.
    if (!pair.empty()) {
      const auto equals = pair.find('=');
      if (equals == std::string::npos) message.args.emplace_back(pair, "");
      else message.args.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
    }
    // After the last pair this is args.size() + 1, which ends the loop.
    start = end + 1;
  }
  return message;
}

void WebView::SetBackendFactory(BackendFactory factory) { Factory() = std::move(factory); }

// The factory is read once per view, so a later SetBackendFactory leaves existing views alone. It
// must return a backend, since backend_ is used without a null check.
WebView::WebView() : backend_(Factory() ? Factory()() : std::unique_ptr<WebViewBackend>(new DesktopWebViewBackend)) {}

WebView::~WebView() = default;

void WebView::SetReferenceRectTransform(RectTransform* rect) { reference_ = Ref<Component>(rect); }

// The cast holds because SetReferenceRectTransform is the only writer of reference_.
RectTransform* WebView::referenceRectTransform() const { return static_cast<RectTransform*>(reference_.get()); }

std::string WebView::title() const { return backend_->title(); }

void WebView::Show(bool fade, WebViewTransitionEdge edge, float duration, Action completionHandler) {
  (void)fade;
  (void)edge;  // nothing is drawn here: only the time a transition takes matters
  visible_ = true;
  BeginTransition(true, duration, std::move(completionHandler));
}

void WebView::Hide(bool fade, WebViewTransitionEdge edge, float duration, Action completionHandler) {
  (void)fade;
  (void)edge;
  BeginTransition(false, duration, std::move(completionHandler));
}

// Replaces a transition still running, whose callback is then dropped without being called. A zero
// or negative duration ends here, so the callback runs before Show or Hide returns.
void WebView::BeginTransition(bool showing, float duration, Action completion) {
  transitioning_ = true;
  transitionShows_ = showing;
  transitionLeft_ = duration > 0 ? duration : 0;
  transitionDone_ = std::move(completion);
  if (transitionLeft_ <= 0) EndTransition();
}

void WebView::EndTransition() {
  transitioning_ = false;
  if (!transitionShows_) visible_ = false;
  // The callback is moved out first because it may call Show or Hide, which stores a new one in
  // transitionDone_.
  Action done = std::move(transitionDone_);
  transitionDone_ = {};
  if (done) done();
}

void WebView::Update() {
  if (!transitioning_) return;
  // With 0.35 s and frames of 0.1 s the transition ends in the fourth Update.
  transitionLeft_ -= Time::deltaTime();
  if (transitionLeft_ <= 0) EndTransition();
}

void WebView::Load(const std::string& url) {
  url_ = url;
  backend_->Load(url, settings, *this);
}

void WebView::Reload() {
  // Load then assigns url_ to itself, which std::string allows.
  if (!url_.empty()) Load(url_);
}

void WebView::CleanCache() {
  ++cacheCleans_;
  backend_->CleanCache();
}

void WebView::InjectKeyCode(int keyCode) {
  OnKeyCodeReceived.Invoke(keyCode);
  // A key listener may have destroyed the view, hence the IsAlive test after the event.
  if (keyCode == kBackKeyCode && settings.backButtonEnabled && IsAlive()) RequestClose();
}

// Only a view on screen answers the device's keys: a hidden one must not close a page the
// player no longer sees, nor swallow the back key meant for the game.
void WebView::OnDeviceKey(int keyCode) {
  if (visible_ && IsAlive()) InjectKeyCode(keyCode);
}

void WebView::OnEnable() {
  KeyInput::OnKeyCode().AddOnce(Callback<int>::FromMember(this, &WebView::OnDeviceKey));
  RegisterNativeView();
}

void WebView::OnDisable() {
  KeyInput::OnKeyCode().Remove(Callback<int>::FromMember(this, &WebView::OnDeviceKey));
  UnregisterNativeView();
}

bool WebView::DescribeNativeView(NativeViewItem& item) const {
  if (!visible_ || !isActiveAndEnabled()) return false;
  const RectTransform* reference = referenceRectTransform();
  item.screenRect = reference != nullptr
                        ? reference->screenRect()
                        : Rect{0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
  item.background = settings.backgroundColor;
  item.caption = title();
  if (item.caption.empty()) item.caption = url_;
  return true;
}

void WebView::RequestClose() {
  const bool close = OnShouldClose ? OnShouldClose() : true;
  // OnShouldClose runs game code that may destroy the view, so its life is checked again before
  // the backend is touched.
  if (close && IsAlive()) {
    backend_->Stop();
    loading_ = false;
    // Zero duration hides the view within this call.
    Hide(false, WebViewTransitionEdge::None, 0);
  }
}

void WebView::OnDestroy() {
  // Repeats the OnDisable clean-up, so teardown does not depend on it having run.
  KeyInput::OnKeyCode().Remove(Callback<int>::FromMember(this, &WebView::OnDeviceKey));
  UnregisterNativeView();
  backend_->Stop();
  OnMessageReceived.Clear();
  OnPageStarted.Clear();
  OnPageFinished.Clear();
  OnPageErrorReceived.Clear();
  OnKeyCodeReceived.Clear();
  OnShouldClose = nullptr;
}

void WebView::PageStarted(const std::string& url) {
  loading_ = true;
  OnPageStarted.Invoke(url);
}

void WebView::PageFinished(int statusCode, const std::string& url) {
  loading_ = false;
  OnPageFinished.Invoke(statusCode, url);
}

void WebView::PageError(int errorCode, const std::string& errorMessage) {
  loading_ = false;
  OnPageErrorReceived.Invoke(errorCode, errorMessage);
}

void WebView::MessageReceived(const std::string& rawMessage) {
  OnMessageReceived.Invoke(WebViewMessage::Parse(rawMessage));
}

void RegisterWebViewComponents() { ComponentRegistry::Register<WebView>("WebView"); }

}  // namespace skiff::engine
