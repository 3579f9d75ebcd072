// The web view and its presenter against nginx on 127.0.0.1: the page events of a 200 page, a
// 404 page and a host that cannot be reached, a page's message link, the back key closing the
// presenter and destroying its template, an empty address, the built-in host template, and the
// presenter's log texts; the device's keys reaching only a shown view; the same flows from Lua.
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/KeyInput.h"
#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/bundle/BuiltinResources.h"
#include "engine/lua/Lua.h"
#include "engine/ui/UiComponents.h"
#include "engine/web/WebRequest.h"
#include "engine/webview/DesktopWebViewBackend.h"
#include "engine/webview/WebView.h"
#include "lua/bindings/Bindings.h"
#include "net/Components.h"
#include "net/WebViewPresenter.h"
#include "net/wrap_net.h"
#include "tests/assets/AssetsFixture.h"

namespace skiff::test {
namespace {

using engine::WebView;

// One event of a view in comparable form. code holds the HTTP status or the error code and text
// the address or raw message; the defaulted == lets a test compare a whole sequence at once.
struct PageEvent {
  std::string kind;
  int code = 0;
  std::string text;
  bool operator==(const PageEvent&) const = default;
};
std::ostream& operator<<(std::ostream& out, const PageEvent& e) {
  return out << e.kind << "(" << e.code << ", " << e.text << ")";
}

// Runs a real nginx on a temporary folder and packs a presenter template into a bundle, so pages
// and templates take their normal loading paths. Frames advance only through Step, which tests
// call themselves or through StepUntil.
class WebViewTest : public AssetsFixture {
 protected:
  void SetUp() override {
    AssetsFixture::SetUp();
    engine::RegisterUiComponents();
    RegisterNetComponents();
    pages.Write("index.html", "<html><head><title>Welcome</title></head><body>hi</body></html>");
    // Of the three links only the second is expected to be reported: the first has another scheme,
    // and the third is a second message link on the same page. Its &amp; has to be read as a plain
    // & before the arguments are split.
    pages.Write("message.html",
                "<html><body><a href='https://example.invalid/'>x</a>"
                "<a href=\"skiff://message?action=close&amp;from=page\">done</a>"
                "<a href=\"skiff://message?second\">no</a></body></html>");
    nginx = std::make_unique<NginxServer>(pages.path());
    // Limits how long a host that does not answer can hold up a test; 2000 ms is two seconds.
    engine::DesktopWebViewBackend::connectTimeoutMs = 2000;
    engine::DesktopWebViewBackend::readTimeoutMs = 2000;
    engine::BundleWriter bundle;
    // The presenter sits on the root, and its m_WebRectTransform field refers by name to the child
    // "Web". That child is the object on which the presenter later creates its view.
    bundle.AddJson(
        "WebView.prefab", engine::AssetType::SceneObjectTemplate,
        {{"name", "WebView"},
         {"active", true},
         {"components",
          {{{"type", "RectTransform"}, {"enabled", true}},
           {{"type", "WebViewPresenter"}, {"enabled", true}, {"fields", {{"m_WebRectTransform", "Web"}}}}}},
         {"children",
          {{{"name", "Web"}, {"active", true}, {"components", {{{"type", "RectTransform"}, {"enabled", true}}}}}}}});
    AddBundle("webview_1.u", bundle);
    Start();
    // Without the variable the folder is looked for under the working directory, so the test then
    // has to be run from the source root.
    const char* source = std::getenv("SKIFF_SOURCE_DIR");
    engine::BuiltinResources::SetFolder(std::filesystem::path(source ? source : ".") / "engine" / "builtin");
  }
  // Requests still running are aborted before the base fixture tears the engine down, so none can
  // finish into objects that are gone.
  void TearDown() override {
    engine::BuiltinResources::SetFolder({});
    engine::WebRequest::AbortAllSilently();
    AssetsFixture::TearDown();
  }

  // Steps frames, letting the network work between them, until done() or a bound of frames.
  bool StepUntil(const std::function<bool()>& done, int frames = 2000) {
    // The condition is tested before each frame, so one that already holds costs no frame and the
    // state is left exactly as it was.
    for (int frame = 0; frame < frames; ++frame) {
      if (done()) return true;
      engine::WebRequest::WaitForNetwork(5);
      Step();
    }
    // One more look after the last frame; a condition that came true in that frame would otherwise
    // count as a timeout.
    return done();
  }

  // The listeners hold a reference to events, so the vector has to live for as long as the view
  // can still raise any. Callers therefore wait for the load to end before it goes out of scope.
  WebView* MakeView(std::vector<PageEvent>& events) {
    auto* object = engine::SceneObject::Create("Page");
    auto* view = object->AddComponent<WebView>();
    view->OnPageStarted.Add(Callback<std::string>::FromFunction([&events](const std::string& url) {
      events.push_back({"started", 0, url});
    }));
    view->OnPageFinished.Add(Callback<int, std::string>::FromFunction([&events](int status, const std::string& url) {
      events.push_back({"finished", status, url});
    }));
    // The message text is dropped on purpose of comparison: tests match the error code only.
    view->OnPageErrorReceived.Add(Callback<int, std::string>::FromFunction([&events](int code, const std::string&) {
      events.push_back({"error", code, ""});
    }));
    view->OnMessageReceived.Add(
        Callback<engine::WebViewMessage>::FromFunction([&events](const engine::WebViewMessage& m) {
          events.push_back({"message", 0, m.rawMessage});
        }));
    return view;
  }

  std::vector<std::string> EngineErrors() const { return log.LinesOf(engine::LogLevel::Error); }

  // Members are destroyed in reverse order, so the server, declared after the folder it serves,
  // goes first.
  TempDir pages{"skiff-webview-pages"};
  std::unique_ptr<NginxServer> nginx;
};

// A page that answers 404 still counts as finished, with 404 as its status. An error event means
// that no answer came at all, as with the unused port, which gives -2 and no finished event.
TEST_F(WebViewTest, PageEventsFollowTheAnswer) {
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(FreePort()) + "/";
  struct Case {
    std::string url;
    std::vector<PageEvent> expected;
  } cases[] = {
      {nginx->url("/index.html"),
       {{"started", 0, nginx->url("/index.html")}, {"finished", 200, nginx->url("/index.html")}}},
      {nginx->url("/missing.html"),
       {{"started", 0, nginx->url("/missing.html")}, {"finished", 404, nginx->url("/missing.html")}}},
      {unreachable, {{"started", 0, unreachable}, {"error", -2, ""}}},
      {nginx->url("/message.html"),
       {{"started", 0, nginx->url("/message.html")},
        {"finished", 200, nginx->url("/message.html")},
        {"message", 0, "skiff://message?action=close&from=page"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::vector<PageEvent> events;
    WebView* view = MakeView(events);
    view->Load(c.url);
    // Load marks the view as loading at once, before any frame runs, which is what makes waiting
    // for !isLoading() meaningful.
    EXPECT_TRUE(view->isLoading());
    // Both parts are needed: loading may end before the last event is noted, and the events may be
    // complete while the view is still loading.
    EXPECT_TRUE(StepUntil([&] { return events.size() >= c.expected.size() && !view->isLoading(); }));
    // The wait above accepts more events than expected, so these frames give a surplus one, such
    // as a second message, time to show up in the comparison.
    for (int i = 0; i < 3; ++i) Step();  // nothing more arrives
    EXPECT_EQ(events, c.expected);
  }
}

TEST_F(WebViewTest, TitleAndMessageArgumentsAreReadFromThePage) {
  std::vector<PageEvent> events;
  WebView* view = MakeView(events);
  // Starts empty, so has_value() tells when the message came. The first page has no message link
  // and leaves it unset.
  std::optional<engine::WebViewMessage> message;
  view->OnMessageReceived.Add(
      Callback<engine::WebViewMessage>::FromFunction([&](const engine::WebViewMessage& m) { message = m; }));
  view->Load(nginx->url("/index.html"));
  ASSERT_TRUE(StepUntil([&] { return !view->isLoading(); }));
  EXPECT_EQ(view->title(), "Welcome");
  view->Load(nginx->url("/message.html"));
  ASSERT_TRUE(StepUntil([&] { return message.has_value(); }));
  EXPECT_EQ(message->scheme, "skiff");
  EXPECT_EQ(message->path, "message");
  // The arguments are kept as pairs in the order of the link. The comparison also proves that
  // &amp; was decoded, as the second name would otherwise be "amp;from".
  const std::vector<std::pair<std::string, std::string>> args{{"action", "close"}, {"from", "page"}};
  EXPECT_EQ(message->args, args);
}

TEST_F(WebViewTest, FileAddressesLoadOnlyWhenAllowed) {
  const std::string file = "file://" + (pages.path() / "index.html").string();
  // Each round uses a new view. Access denied gives error -10; access allowed gives a finished
  // event with status 200, although no HTTP server is involved.
  for (bool allowed : {false, true}) {
    std::vector<PageEvent> events;
    WebView* view = MakeView(events);
    view->SetAllowFileAccessFromFileURLs(allowed);
    view->Load(file);
    // The started event comes first in both rounds, so the outcome is the second event, and the
    // ASSERT protects events[1].
    ASSERT_TRUE(StepUntil([&] { return events.size() >= 2; }));
    const PageEvent expected = allowed ? PageEvent{"finished", 200, file} : PageEvent{"error", -10, ""};
    EXPECT_EQ(events[1], expected);
  }
}

TEST_F(WebViewTest, ShowAndHideTakeTheirDurationOnTheTestClock) {
  std::vector<PageEvent> events;
  WebView* view = MakeView(events);
  int shown = 0, hidden = 0;
  // Show makes the view visible at once, but the callback waits for the end of the transition. 0.1
  // s is five frames of 0.02 s: after four it has not run, after six it has.
  view->Show(false, engine::WebViewTransitionEdge::None, 0.1f, Action::FromFunction([&] { ++shown; }));
  EXPECT_TRUE(view->isVisible());
  for (int i = 0; i < 4; ++i) Step();  // 0.08 s at 0.02 s a frame
  EXPECT_EQ(shown, 0);
  for (int i = 0; i < 2; ++i) Step();
  EXPECT_EQ(shown, 1);
  // Hide works the other way round: the view stays visible until the transition ends, and only
  // then does the callback run.
  view->Hide(false, engine::WebViewTransitionEdge::None, 0.1f, Action::FromFunction([&] { ++hidden; }));
  Step();
  EXPECT_TRUE(view->isVisible()) << "hidden only at the end of the transition";
  for (int i = 0; i < 6; ++i) Step();
  EXPECT_FALSE(view->isVisible());
  EXPECT_EQ(hidden, 1);
}

// ShowWebView, the presenter's start, then a finished page.
class PresenterTest : public WebViewTest {
 protected:
  // Loading the template takes frames, so this waits for a child of the root. It returns null when
  // none arrives within the bound, and also when the child was created and destroyed within one
  // frame, since the condition is tested only between frames.
  WebViewPresenter* Open(const std::string& url) {
    root = engine::SceneObject::Create("UIRoot");
    Utility::ShowWebView(&root->transform(), url);
    StepUntil([&] { return root->transform().childCount() > 0; }, 100);
    if (root->transform().childCount() == 0) return nullptr;
    return root->transform().GetChild(0)->sceneObject().GetComponent<WebViewPresenter>();
  }
  engine::SceneObject* root = nullptr;
};

TEST_F(PresenterTest, StartSetsTheViewUpShowsItAndLoadsTheAddress) {
  WebViewPresenter* presenter = Open(nginx->url("/index.html"));
  ASSERT_NE(presenter, nullptr);
  // A Ref turns false when its object is destroyed, while the raw pointer would dangle. It is used
  // at the end to show that the presenter survived the error.
  engine::Ref<WebViewPresenter> alive(presenter);
  // m_WebView stays null until the presenter's start has created the view, so it has to be tested
  // before isLoading().
  ASSERT_TRUE(StepUntil([&] { return presenter->m_WebView && !presenter->m_WebView->isLoading(); }));
  WebView* view = presenter->m_WebView.get();
  EXPECT_EQ(&view->sceneObject(), &presenter->m_WebRectTransform->sceneObject()) << "on the rectangle's object";
  EXPECT_EQ(view->referenceRectTransform(), presenter->m_WebRectTransform.get());
  EXPECT_TRUE(view->settings.backButtonEnabled);
  EXPECT_TRUE(view->settings.allowFileAccessFromFileURLs);
  EXPECT_TRUE(view->settings.showSpinnerWhileLoading);
  EXPECT_FALSE(view->settings.horizontalScrollBarEnabled);
  EXPECT_FALSE(view->settings.verticalScrollBarEnabled);
  EXPECT_EQ(view->settings.backgroundColor, (engine::Color{1, 1, 1, 1}));
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->url(), nginx->url("/index.html"));
  // A count of one per event means that the presenter subscribed exactly once; a second
  // subscription would handle and log each event twice.
  EXPECT_EQ(view->OnPageStarted.Count(), 1);
  EXPECT_EQ(view->OnPageFinished.Count(), 1);
  EXPECT_EQ(view->OnPageErrorReceived.Count(), 1);
  EXPECT_EQ(view->OnKeyCodeReceived.Count(), 1);
  EXPECT_EQ(view->OnMessageReceived.Count(), 1);
  EXPECT_TRUE(view->OnShouldClose);
  const std::string page = nginx->url("/index.html");
  // The lines are compared in full and in order, including the repeated "statusCode:" and the
  // full-width colon. The presenter logs them at error level, which is why EngineErrors() returns
  // them although nothing failed.
  const std::vector<std::string> expected{
      "Init WebView ：" + page,
      "CreateWebView",
      "WebView OnLoaded And Show",
      "[WebViewPresenter]  OnPageStarted " + page,
      "[WebViewPresenter]  OnPageFinished statusCode:statusCode:200,url" + page,
  };
  EXPECT_EQ(EngineErrors(), expected);

  // A page error other than −2 is only logged: the view stays.
  view->OnPageErrorReceived.Invoke(-8, "slow");
  Step();
  EXPECT_TRUE(alive);
  EXPECT_EQ(EngineErrors().back(), "[WebViewPresenter]  OnPageErrorReceived ：errorCode:-8,errorMessageslow");
}

TEST_F(PresenterTest, TheBackKeyClosesThePresenterAndDestroysItsObject) {
  WebViewPresenter* presenter = Open(nginx->url("/index.html"));
  ASSERT_NE(presenter, nullptr);
  ASSERT_TRUE(StepUntil([&] { return presenter->m_WebView && !presenter->m_WebView->isLoading(); }));
  // Taken before the key press, because afterwards the objects go away and the raw presenter
  // pointer may no longer be used.
  engine::Ref<engine::SceneObject> object(&presenter->sceneObject());
  engine::Ref<WebView> view(presenter->m_WebView.get());
  // Remembers how many lines the opening wrote, so that only those caused by the key are compared
  // below.
  const auto before = EngineErrors().size();
  // The whole closing runs inside this call: the view is hidden, its cache cleaned and the lines
  // written before any frame passes. "OnClose" comes before the key line because the handler
  // closes first and logs the key afterwards.
  view->InjectKeyCode(4);
  EXPECT_FALSE(view->isVisible());
  EXPECT_EQ(view->cacheCleanCount(), 1) << "should-close cleans the cache";
  const auto lines = EngineErrors();
  const std::vector<std::string> expected{"[WebViewPresenter]  OnClose ",
                                          "[WebViewPresenter]  OnKeyCodeReceived keycode:4",
                                          "[WebViewPresenter]  OnShouldClose"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()), expected);
  // Destruction takes effect at the end of the frame, so the Refs are checked only after this
  // step.
  Step();
  EXPECT_FALSE(object) << "the template's object is destroyed";
  EXPECT_FALSE(view);
  EXPECT_EQ(root->transform().childCount(), 0);
}

TEST_F(PresenterTest, AnUnreachableHostClosesThePresenter) {
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(FreePort()) + "/";
  WebViewPresenter* presenter = Open(unreachable);
  ASSERT_NE(presenter, nullptr);
  engine::Ref<engine::SceneObject> object(&presenter->sceneObject());
  // Error -2 closes the presenter by itself, so the destroyed object is the sign that the failure
  // was handled.
  ASSERT_TRUE(StepUntil([&] { return !object; }));
  const auto lines = EngineErrors();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "[WebViewPresenter]  OnClose ");
  // rfind with position 0 finds a match only at the start of the line, which makes this a prefix
  // test. The message after the prefix is not fixed.
  EXPECT_EQ(lines.back().rfind("[WebViewPresenter]  OnPageErrorReceived ：errorCode:-2,errorMessage", 0), 0u)
      << lines.back();
}

TEST_F(PresenterTest, AnEmptyAddressDestroysTheTemplateBeforeAnyViewIsMade) {
  EXPECT_EQ(Open(""), nullptr) << "destroyed at the end of the frame it arrived in";
  // An empty root would also be seen if the template had never loaded. The entry in this
  // dictionary rules that out.
  ASSERT_EQ(ResourcesMgr::InstantiateSceneObjectResNameDict.size(), 1u) << "the template was instantiated";
  EXPECT_EQ(ResourcesMgr::InstantiateSceneObjectResNameDict.begin()->second, "WebView.prefab");
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(root->transform().childCount(), 0);
  // The init line is the only one: "CreateWebView" is missing, so the presenter stopped before it
  // made a view.
  EXPECT_EQ(EngineErrors(), std::vector<std::string>{"Init WebView ："});
}

TEST_F(WebViewTest, CallWebViewShowsTheBuiltinHostTwoFramesLater) {
  auto* canvas = engine::SceneObject::Create("Panel");
  auto* rect = canvas->AddComponent<engine::RectTransform>();
  Utility::CallWebView(rect, nginx->url("/index.html"));
  // The host is already there when CallWebView returns, before any frame; only showing and loading
  // are delayed. The log is printed on failure, since a missing builtin template would be reported
  // there.
  ASSERT_EQ(rect->transform().childCount(), 1) << ::testing::PrintToString(log.Texts());
  ASSERT_EQ(rect->transform().childCount(), 1);
  auto* host = &rect->transform().GetChild(0)->sceneObject();
  EXPECT_EQ(host->name(), "WebViewHost");
  WebView* view = host->GetComponent<WebView>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->referenceRectTransform(), rect);
  // After one frame the view must be neither shown nor loading. The two further steps below take
  // it past the delay.
  Step();
  EXPECT_FALSE(view->isVisible());
  EXPECT_TRUE(view->url().empty());
  Step();
  Step();
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->url(), nginx->url("/index.html"));
  ASSERT_TRUE(StepUntil([&] { return !view->isLoading(); }));
  EXPECT_EQ(EngineErrors().front(), "CallWebView:" + nginx->url("/index.html"));
}

// Device keys go to a view only while it is shown and enabled.
TEST_F(WebViewTest, DeviceKeysReachOnlyAShownEnabledView) {
  struct Case {
    const char* name;
    bool shown;
    bool enabled;
    bool destroyed;
    int received;
  } cases[] = {
      {"shown", true, true, false, 1},
      {"hidden", false, true, false, 0},
      {"disabled", true, false, false, 0},
      {"destroyed", true, true, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PageEvent> events;
    WebView* view = MakeView(events);
    std::vector<int> keys;
    view->OnKeyCodeReceived.Add(Callback<int>::FromFunction([&keys](int code) { keys.push_back(code); }));
    if (c.shown) view->Show(false, engine::WebViewTransitionEdge::None, 0);
    view->SetEnabled(c.enabled);
    // Destroy only marks the object, so a frame has to end before the view is really gone.
    if (c.destroyed) {
      engine::Destroy(&view->sceneObject());
      Step();
    }
    // Goes in through the device's key input and not through the view's own InjectKeyCode, so it
    // tests whether the view is listening at that moment.
    engine::KeyInput::Inject(82);
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(c.received));
    // A view left over would hear the key of the next case and write to a keys vector that no
    // longer exists. In the destroyed case the pointer is already dangling and must not be
    // touched.
    if (!c.destroyed) engine::Destroy(&view->sceneObject());
    Step();
  }
  EXPECT_EQ(engine::KeyInput::OnKeyCode().Count(), 0) << "every view let go of the keys";
}

// The same flows driven by a script, as the game opens pages.
class WebViewLuaTest : public PresenterTest {
 protected:
  // The engine has to be started by the base SetUp before the bindings are added. note appends one
  // text to the global events list, which the scripts use as their record.
  void SetUp() override {
    PresenterTest::SetUp();
    engine::lua::BindMath(state);
    engine::lua::BindEngine(state);
    lua::BindUi(state);
    BindNet(state);
    Run("events = {} function note(text) events[#events + 1] = text end");
  }
  void Run(const std::string& chunk) { state.DoString(chunk, "test"); }
  // tostring turns numbers, booleans and nil into text, so any result can be compared as a string,
  // for example "true" or "0".
  std::string Text(const std::string& expression) {
    return state.DoString("return tostring(" + expression + ")", "test").front().As<std::string>();
  }
  // The Lua condition is evaluated anew before each frame, so it sees the current state of the
  // objects and not a value taken at the start.
  bool LuaUntil(const std::string& condition) {
    return StepUntil([&] { return Text(condition) == "true"; });
  }
  engine::lua::LuaState state;  // outlives TearDown's engine reset, which drops the Lua listeners
};

TEST_F(WebViewLuaTest, PageEventsReachScriptListeners) {
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(FreePort()) + "/";
  struct Case {
    std::string url;
    std::string expected;
  } cases[] = {
      {nginx->url("/index.html"),
       "started " + nginx->url("/index.html") + "|finished 200 " + nginx->url("/index.html")},
      {nginx->url("/missing.html"),
       "started " + nginx->url("/missing.html") + "|finished 404 " + nginx->url("/missing.html")},
      {unreachable, "started " + unreachable + "|error -2"},
      {nginx->url("/message.html"), "started " + nginx->url("/message.html") + "|finished 200 " +
                                        nginx->url("/message.html") + "|message message close page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Emptying events and making a new view separates the cases. The address is pasted into a
    // quoted Lua string, so it must not contain a quote or a backslash.
    Run(R"(
      events = {}
      view = SceneObject.New("Page"):AddComponent("WebView")
      view.OnPageStarted:AddListener(function(url) note("started " .. url) end)
      view.OnPageFinished:AddListener(function(status, url) note("finished " .. status .. " " .. url) end)
      view.OnPageErrorReceived:AddListener(function(code, message) note("error " .. code) end)
      view.OnMessageReceived:AddListener(function(m) note("message " .. m.Path .. " " .. m.Args.action .. " " .. m.Args.from) end)
      view:Load(")" +
        c.url + R"("))");
    // Two events are the least that a load gives: started, then finished or an error. The message
    // of the last page is a third one, and the frames that follow leave time for it.
    ASSERT_TRUE(LuaUntil("#events >= 2 and not view.isLoading"));
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(Text("table.concat(events, '|')"), c.expected);
  }
}

TEST_F(WebViewLuaTest, TheBackKeyClosesAPresenterOpenedFromLua) {
  const std::string page = nginx->url("/index.html");
  // presenter() looks the component up anew at each call and gives nil while the root has no
  // child, so the script holds no reference to an object that may be destroyed.
  Run(R"(
    root = SceneObject.New("UIRoot")
    Utility.ShowWebView(root.transform, ")" +
      page + R"(")
    function presenter()
      if root.transform.childCount == 0 then return nil end
      return root.transform:GetChild(0).sceneObject:GetComponent("WebViewPresenter")
    end)");
  // The order of the tests matters: Lua stops at the first false part, so neither a nil presenter
  // nor a nil m_WebView is indexed.
  ASSERT_TRUE(LuaUntil("presenter() ~= nil and presenter().m_WebView ~= nil and not presenter().m_WebView.isLoading"));
  EXPECT_EQ(Text("presenter().m_Url"), page);
  EXPECT_EQ(Text("presenter().m_WebView.isVisible"), "true");
  EXPECT_EQ(Text("presenter().m_WebView.title"), "Welcome");
  const auto before = EngineErrors().size();
  // Uses the device's key path, so it also depends on the shown view listening to the keys. The
  // template's object still exists right after the call, which lets the next line read isVisible.
  Run("KeyInput.Inject(4)");
  EXPECT_EQ(Text("presenter().m_WebView.isVisible"), "false");
  Step();
  EXPECT_EQ(Text("root.transform.childCount"), "0") << "the template's object is destroyed";
  const auto lines = EngineErrors();
  const std::vector<std::string> expected{"[WebViewPresenter]  OnClose ",
                                          "[WebViewPresenter]  OnKeyCodeReceived keycode:4",
                                          "[WebViewPresenter]  OnShouldClose"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()), expected);
  // Any further line would mean that the destroyed view is still subscribed to the keys.
  Run("KeyInput.Inject(4)");
  EXPECT_EQ(EngineErrors().size(), lines.size()) << "a closed view hears no more keys";
}

TEST_F(WebViewLuaTest, AnEmptyAddressFromLuaDestroysTheTemplate) {
  Run(R"(root = SceneObject.New("UIRoot"); Utility.ShowWebView(root.transform, ""))");
  // Waits until the template has been instantiated. Without this the child count would be 0 simply
  // because nothing had arrived yet.
  ASSERT_TRUE(StepUntil([&] { return !ResourcesMgr::InstantiateSceneObjectResNameDict.empty(); }));
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(Text("root.transform.childCount"), "0");
  EXPECT_EQ(EngineErrors(), std::vector<std::string>{"Init WebView ："});
}

TEST_F(WebViewLuaTest, CallWebViewFromLuaShowsAndLoadsTwoFramesLater) {
  const std::string page = nginx->url("/index.html");
  // The script fetches the hosted view in the same chunk, which works only because the host is
  // created during the call. Its isVisible is still false until frames have passed.
  Run(R"(
    panel = SceneObject.New("Panel"):AddComponent("RectTransform")
    Utility.CallWebView(panel, ")" +
      page + R"(")
    hosted = panel.transform:GetChild(0).sceneObject:GetComponent("WebView"))");
  EXPECT_EQ(Text("hosted.isVisible"), "false");
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(Text("hosted.isVisible"), "true");
  EXPECT_EQ(Text("hosted.url"), page);
  EXPECT_EQ(EngineErrors().front(), "CallWebView:" + page);
}

}  // namespace
}  // namespace skiff::test
