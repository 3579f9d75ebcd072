// WebView: a web page shown over a UI rectangle, as the game's platform plug-in offers one.
//
// The component keeps the settings, the visibility and its transitions, and raises the page's
// events; a WebViewBackend does the loading (the desktop one fetches with the engine's web
// requests and draws nothing). Events: page started (address), page finished (status, address;
// a 404 page is a finished page), page error (code, message: transport failures only, −2 for a
// host that cannot be reached), key code received, message from the page, and a should-close
// question answered with a bool (true when nobody answers). Keys come in through InjectKeyCode,
// which a visible, enabled view calls for every code KeyInput raises; the back key (4), with the
// back button on, and RequestClose ask should-close and hide the view when the answer is true.
//
// Show and Hide take game time: the view is visible from Show on and hidden at the end of Hide's
// duration; the completion callback runs when the transition ends. Main thread only; the
// backend's events arrive on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Callback.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/ui/NativeView.h"

namespace skiff::engine {

class RectTransform;

// A message from the page: "skiff://message?path?k=v&k2=v2" gives path and args.
struct WebViewMessage {
  std::string rawMessage;
  std::string scheme;
  std::string path;
  std::vector<std::pair<std::string, std::string>> args;

  static WebViewMessage Parse(const std::string& raw);
};

enum class WebViewTransitionEdge { None, Top, Left, Bottom, Right };

// What a backend reports; the component turns each into its event.
class WebViewSink {
 public:
  virtual ~WebViewSink() = default;
  virtual void PageStarted(const std::string& url) = 0;
  virtual void PageFinished(int statusCode, const std::string& url) = 0;
  virtual void PageError(int errorCode, const std::string& errorMessage) = 0;
  virtual void MessageReceived(const std::string& rawMessage) = 0;
};

struct WebViewSettings {
  bool backButtonEnabled = true;
  bool allowFileAccessFromFileURLs = false;
  bool showSpinnerWhileLoading = false;
  bool horizontalScrollBarEnabled = true;
  bool verticalScrollBarEnabled = true;
  Color backgroundColor{1, 1, 1, 1};
};

class WebViewBackend {
 public:
  virtual ~WebViewBackend() = default;
  virtual void Load(const std::string& url, const WebViewSettings& settings, WebViewSink& sink) = 0;
  virtual void Stop() = 0;
  virtual void CleanCache() = 0;
  // The title of the page shown last; empty when it has none.
  virtual std::string title() const = 0;
};

class WebView : public Component, private WebViewSink, private NativeViewSource {
 public:
  // Makes the backend each new web view uses; the default is the desktop one.
  using BackendFactory = std::function<std::unique_ptr<WebViewBackend>()>;
  static void SetBackendFactory(BackendFactory factory);

  WebView();
  ~WebView() override;

  // --- placement ---
  void SetReferenceRectTransform(RectTransform* rect);
  RectTransform* referenceRectTransform() const;

  // --- operations ---
  void Show(bool fade = true, WebViewTransitionEdge edge = WebViewTransitionEdge::None, float duration = 0.35f,
            Action completionHandler = {});
  void Hide(bool fade = false, WebViewTransitionEdge edge = WebViewTransitionEdge::None, float duration = 0.35f,
            Action completionHandler = {});
  void Load(const std::string& url);
  void Reload();
  void CleanCache();
  void InjectKeyCode(int keyCode);
  void RequestClose();

  // --- settings ---
  WebViewSettings settings;
  void SetBackButtonEnabled(bool on) { settings.backButtonEnabled = on; }
  void SetAllowFileAccessFromFileURLs(bool on) { settings.allowFileAccessFromFileURLs = on; }
  void SetShowSpinnerWhileLoading(bool on) { settings.showSpinnerWhileLoading = on; }
  void SetHorizontalScrollBarEnabled(bool on) { settings.horizontalScrollBarEnabled = on; }
  void SetVerticalScrollBarEnabled(bool on) { settings.verticalScrollBarEnabled = on; }
  void SetBackgroundColor(Color color) { settings.backgroundColor = color; }

  // --- events ---
  EventList<WebViewMessage> OnMessageReceived;
  EventList<std::string> OnPageStarted;
  EventList<int, std::string> OnPageFinished;
  EventList<int, std::string> OnPageErrorReceived;
  EventList<int> OnKeyCodeReceived;
  std::function<bool()> OnShouldClose;

  // --- state ---
  const std::string& url() const { return url_; }
  bool isVisible() const { return visible_; }
  bool isLoading() const { return loading_; }
  // Whether the spinner shows: while a page loads and the setting is on.
  bool spinnerShown() const { return loading_ && settings.showSpinnerWhileLoading && visible_; }
  std::string title() const;
  int cacheCleanCount() const { return cacheCleans_; }

  void Update() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void PageStarted(const std::string& url) override;
  void PageFinished(int statusCode, const std::string& url) override;
  void PageError(int errorCode, const std::string& errorMessage) override;
  void MessageReceived(const std::string& rawMessage) override;
  // Shown while visible and enabled: the reference rectangle (the whole screen without one), the
  // background colour and the page's title (its address while it has none).
  bool DescribeNativeView(NativeViewItem& item) const override;
  void OnDeviceKey(int keyCode);
  void BeginTransition(bool showing, float duration, Action completion);
  void EndTransition();

  std::unique_ptr<WebViewBackend> backend_;
  Ref<Component> reference_;
  std::string url_;
  bool visible_ = false;
  bool loading_ = false;
  bool transitioning_ = false;
  bool transitionShows_ = false;
  double transitionLeft_ = 0;
  Action transitionDone_;
  int cacheCleans_ = 0;
};

// The component's registry entry, so templates can carry one.
void RegisterWebViewComponents();

}  // namespace skiff::engine
