// Lua-bound windows: binding, forwarding order, the animation countdown, inset layout, red dots,
// loaded objects and closing, driven by the engine's test clock.
#include "LuaWindowFixture.h"
#include "engine/SceneObject.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "startup/definitions/SDKInfo.h"

namespace skiff::test {
namespace {

using engine::RectTransform;
using engine::SceneObject;
using engine::ScreenOrientation;
using engine::Vector2;
using engine::Vector3;
using nlohmann::json;

// Builds one template object. The nested braces become a JSON object because each inner pair
// starts with a string. Callers wrap their lists in `json::array` so that braces are not read as
// an object by the same rule.
json Node(const std::string& name, json components = json::array(), json children = json::array()) {
  return {{"name", name}, {"active", true}, {"components", std::move(components)}, {"children", std::move(children)}};
}
json Rect(json fields = json::object()) { return {{"type", "RectTransform"}, {"fields", std::move(fields)}}; }

// A window root with a canvas, a stretched child "Root", side panels "Left"/"Right" placed at
// x = -400/400 and bars "Top"/"Bottom" (size 300x40, anchored at y = 10).
json WindowTemplate(const std::string& name, float animationTime = 0) {
  // The bars start with width 300, height 40 and y = 10. The inset layout changes their x and
  // width but must keep y and height, which the orientation test checks.
  json bar = Rect({{"sizeDelta", {300, 40}}, {"anchoredPosition", {0, 10}}});
  json left = Node("Left", json::array({Rect()}));
  left["transform"] = {{"localPosition", {-400, 0, 0}}};
  json right = Node("Right", json::array({Rect()}));
  right["transform"] = {{"localPosition", {400, 0, 0}}};
  // The window's references are given as paths relative to the template root, so these names must
  // match the children added below.
  json window = {{"type", "UILuaWindowBase"},
                 {"fields",
                  {{"windowRoot", "Root"},
                   {"leftInset", "Left"},
                   {"rightInset", "Right"},
                   {"topInset", "Top"},
                   {"bottomInset", "Bottom"},
                   {"animationTime", animationTime}}}};
  // "Root" starts as a 10x10 box at (5, 5), so a test can tell that binding really stretched it.
  return Node(name, json::array({Rect(), {{"type", "Canvas"}}, window}),
              json::array({Node("Root", json::array({Rect({{"sizeDelta", {10, 10}}, {"anchoredPosition", {5, 5}}})})),
                           left, right, Node("Top", json::array({bar})), Node("Bottom", json::array({bar}))}));
}

// Base for the window tests. A test normally calls `StartWith` once with its templates, writes a
// script if it needs one, then opens the window and steps frames.
class UILuaWindow : public LuaWindowFixture {
 protected:
  void SetUp() override {
    LuaWindowFixture::SetUp();
    auto* sdk = SceneObject::Create("SDK")->AddComponent<SDKInfo>();
    // The width is stored as text. The insets below follow from it: the side panels move by 50 and
    // the bars by half of that, 25.
    sdk->SetInfo("InsetWidth", "50");
  }
  // A bundle with the given window templates and the marker "Dot", then the manager's start.
  void StartWith(std::initializer_list<json> windows) {
    // Windows and the "Dot" marker share the bundle "ui_1.u", so its reference count covers open
    // windows and loaded markers together. The bundle is added before `Start`.
    engine::BundleWriter ui;
    for (const auto& w : windows)
      ui.AddJson(w["name"].get<std::string>() + ".prefab", engine::AssetType::SceneObjectTemplate, w);
    ui.AddJson("Dot.prefab", engine::AssetType::SceneObjectTemplate, Node("Dot", json::array({Rect()})));
    AddBundle("ui_1.u", ui);
    Start();
  }
  // The callback writes to a local variable by reference, so it has to run before this function
  // returns. If it does not, the expectation fails and the result is null, which is why callers
  // assert on it before going on.
  UILuaWindowBase* Open(const std::string& name) {
    SceneObject* made = nullptr;
    ResourcesMgr::InstantiateSceneObject(name, Callback<SceneObject*>::FromFunction([&](SceneObject* o) { made = o; }));
    EXPECT_NE(made, nullptr) << name;
    return made ? made->GetComponent<UILuaWindowBase>() : nullptr;
  }
};

// Reports each hook by name. The first line is outside any function, so it runs while the script
// is loaded, ahead of `Awake`, and shows that `this` and `ComponentTable` are already set by then.
constexpr const char* kRecordingWindow = R"(
record("run:" .. this.sceneObject.name .. ":" .. tostring(ComponentTable.Count))
function Awake() record("Awake") end
function Start() record("Start") end
function Update() record("Update") end
function FixedUpdate() record("FixedUpdate") end
function LateUpdate() record("LateUpdate") end
function OnEnable() record("OnEnable") end
function OnDisable() record("OnDisable") end
function OnDestroy() record("OnDestroy") end
function EscapeWindow() record("EscapeWindow") end
function RefreshWindowData(data) record("Refresh:" .. tostring(data)) end
)";

TEST_F(UILuaWindow, ScriptNamedLikeTheWindowIsBoundByLuaAndForwardedInOrder) {
  StartWith({WindowTemplate("LoginWindow")});
  Script("LoginWindow", kRecordingWindow);
  // `InitWindowBase` runs the script and then its `Awake`, and `Start` comes from the separate
  // `CallLuaStart`. The window was enabled before the script was bound, so no `OnEnable` is
  // recorded here. The count is 0 because the template lists no components.
  Run(R"(
ResourcesMgr.InstantiateSceneObject("LoginWindow", function(go)
  window = go:GetComponent("UILuaWindowBase")
  env = window:InitWindowBase()
  window:CallLuaStart()
end)
)");
  EXPECT_EQ(Calls(), "run:LoginWindow:0,Awake,Start");
  // The returned environment is the same table the window holds, not a copy, so changes made
  // through either are seen by both.
  EXPECT_TRUE(Eval("rawequal(env, window:GetLuaTable())").As<bool>());
  ClearCalls();

  Step(2);  // the fixed steps of a frame come before its updates
  const std::string frames = Calls();
  EXPECT_TRUE(frames.ends_with("FixedUpdate,Update,LateUpdate")) << frames;
  // The test does not fix how many fixed steps fall in a frame, so they are removed before the
  // exact comparison. Each pass shortens the string by one entry, so the loop ends, and two frames
  // must leave two Update and LateUpdate pairs.
  std::string updates = frames;
  for (auto at = updates.find("FixedUpdate,"); at != std::string::npos; at = updates.find("FixedUpdate,"))
    updates.erase(at, std::string("FixedUpdate,").size());
  EXPECT_EQ(updates, "Update,LateUpdate,Update,LateUpdate");
  ClearCalls();

  Run(R"(
window:RefreshWindowData(7)
window:EscapeWindow()
window.sceneObject:SetActive(false)
window.sceneObject:SetActive(true)
)");
  auto* window = Eval("window").As<UILuaWindowBase*>();
  ASSERT_NE(window, nullptr);
  // The object goes at once rather than at the end of the frame, so the calls can be checked
  // without another step.
  engine::DestroyImmediate(&window->sceneObject());
  // Destroying an enabled window disables it first.
  EXPECT_EQ(Calls(), "Refresh:7,EscapeWindow,OnDisable,OnEnable,OnDisable,OnDestroy");
}

TEST_F(UILuaWindow, InitWindowBaseStretchesTheRootAndAWindowWithoutAwakeBindsQuietly) {
  StartWith({WindowTemplate("Plain")});
  // A top-level assignment lands in the window's own table, so two windows can use the same names
  // without touching each other or the globals.
  Script("Plain", "marker = 1");
  auto* window = Open("Plain");
  ASSERT_NE(window, nullptr);
  auto env = window->InitWindowBase();
  ASSERT_TRUE(env.valid());
  EXPECT_EQ(env.RawGet("marker").As<int>(), 1);
  EXPECT_TRUE(Eval("marker").isNil());  // the globals stay clean
  // The box of 10x10 at (5, 5) must now fill its parent: anchors at opposite corners, no offsets,
  // and a centred pivot.
  RectTransform* root = window->windowRoot.get();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->anchorMin, (Vector2{0, 0}));
  EXPECT_EQ(root->anchorMax, (Vector2{1, 1}));
  EXPECT_EQ(root->offsetMin(), (Vector2{0, 0}));
  EXPECT_EQ(root->offsetMax(), (Vector2{0, 0}));
  EXPECT_EQ(root->pivot, (Vector2{0.5f, 0.5f}));
  window->CallLuaStart();  // no Start: nothing happens
  // Looking up a function the script lacks gives an empty result instead of an error, so a caller
  // must check it before use.
  EXPECT_FALSE(window->ReflectLuaMethod("Missing").has_value());
  EXPECT_FALSE(window->GetLuaMethod("Missing").valid());
}

TEST_F(UILuaWindow, TheCanvasGoesOnTheUICameraWhenTheStartUpLayerProvidesOne) {
  auto* cameraObject = SceneObject::Create("UICamera");
  auto* camera = cameraObject->AddComponent<engine::Camera>();
  // The provider is set before the window is opened. `InitWindowBase` is never called here, so the
  // canvas must get its camera while the window is being instantiated.
  UILuaWindowBase::UICameraProvider = [camera] { return camera; };
  StartWith({WindowTemplate("Shop")});
  auto* window = Open("Shop");
  ASSERT_NE(window, nullptr);
  auto* canvas = window->sceneObject().GetComponent<engine::Canvas>();
  EXPECT_EQ(canvas->renderMode, engine::RenderMode::ScreenSpaceCamera);
  EXPECT_EQ(canvas->worldCamera.get(), camera);
}

TEST_F(UILuaWindow, AnimationOverFiresOnceInTheFrameTheTimeCrossesZero) {
  struct Case {
    const char* window;
    float animationTime;
    int overFrame;  // 1-based frame of the over callback at 0.02 s per frame
  };
  // Each frame takes 0.02 off the time. From 0.05 it goes 0.03, 0.01, -0.01 and crosses zero in
  // frame 3; from 0.09 it takes five frames. A time of 0 is first raised to at least 0.01, so that
  // window still starts and ends, both in frame 1.
  const Case cases[] = {{"Instant", 0.0f, 1}, {"Short", 0.05f, 3}, {"Longer", 0.09f, 5}};
  StartWith({WindowTemplate("Instant", 0.0f), WindowTemplate("Short", 0.05f), WindowTemplate("Longer", 0.09f)});
  std::map<std::string, std::vector<int>> startFrames, overFrames;
  int frame = 0;
  // Both callbacks note the value of `frame`, which is still 0 while the windows open. A start
  // recorded as 1 therefore comes from the first step and not from opening.
  UILuaWindowBase::AnimationStartCallBack =
      Callback<std::string>::FromFunction([&](std::string n) { startFrames[n].push_back(frame); });
  UILuaWindowBase::AnimationOverCallBack =
      Callback<std::string>::FromFunction([&](std::string n) { overFrames[n].push_back(frame); });
  for (const Case& c : cases) {
    auto* window = Open(c.window);
    ASSERT_NE(window, nullptr);
    EXPECT_GE(window->animationTime, 0.01f);
  }
  // Eight frames run past the latest end, frame 5, so a callback that fired twice would leave a
  // second entry in its list.
  for (frame = 1; frame <= 8; ++frame) Step();
  for (const Case& c : cases) {
    EXPECT_EQ(startFrames[c.window], std::vector<int>{1}) << c.window;
    EXPECT_EQ(overFrames[c.window], std::vector<int>{c.overFrame}) << c.window;
  }
}

TEST_F(UILuaWindow, InsetsFollowTheCutOutInEachOrientation) {
  StartWith({WindowTemplate("Main")});
  struct Case {
    ScreenOrientation orientation;
    float leftX, rightX, barX;
  };
  // Landscape-left first (the screen's start), then turned right, then portrait keeps the rest.
  const Case cases[] = {{ScreenOrientation::LandscapeLeft, -350, 400, 25},
                        {ScreenOrientation::LandscapeRight, -400, 350, -25},
                        {ScreenOrientation::Portrait, -400, 350, -25}};
  engine::Screen::SetOrientation(ScreenOrientation::LandscapeLeft);
  auto* window = Open("Main");
  ASSERT_NE(window, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.orientation));
    engine::Screen::SetOrientation(c.orientation);
    Step();
    EXPECT_EQ(window->leftInset->transform().localPosition(), (Vector3{c.leftX, 0, 0}));
    EXPECT_EQ(window->rightInset->transform().localPosition(), (Vector3{c.rightX, 0, 0}));
    for (RectTransform* bar : {window->topInset.get(), window->bottomInset.get()}) {
      // The bars' width becomes -50, the negative of the inset width, while the height of 40 and y
      // of 10 stay as the template set them.
      EXPECT_EQ(bar->sizeDelta, (Vector2{-50, 40}));
      EXPECT_EQ(bar->anchoredPosition, (Vector2{c.barX, 10}));
    }
  }
}

TEST_F(UILuaWindow, GetLuaComponentOutsideTheListIsNullWithAnEmptyErrorLine) {
  StartWith({WindowTemplate("List")});
  auto* window = Open("List");
  ASSERT_NE(window, nullptr);
  auto* canvas = window->sceneObject().GetComponent<engine::Canvas>();
  window->luaWindowComponent.emplace_back(canvas);
  EXPECT_EQ(window->GetLuaComponent(0), canvas);
  // The list holds one component, so -1 and 1 are the nearest indexes outside it on either side.
  for (int index : {-1, 1}) {
    // Clearing the log in each round shows that one bad index writes exactly one error line, and
    // that the line is empty.
    log.Clear();
    EXPECT_EQ(window->GetLuaComponent(index), nullptr) << index;
    EXPECT_EQ(Errors(), std::vector<std::string>{""}) << index;
  }
}

TEST_F(UILuaWindow, RedDotIsMadeInTheFrameItsNodeFirstExistsAndReusedWhenShownAgain) {
  StartWith({WindowTemplate("Bag")});
  auto* window = Open("Bag");
  ASSERT_NE(window, nullptr);
  // "Root/Slot" does not exist yet, so the request waits in `redDotInfo` and the map holds an
  // empty entry for the path.
  window->RefreshRedDot("Root/Slot", true, "Dot", 3, 4);
  Step(2);
  EXPECT_EQ(window->redDotInfo.size(), 1u);
  // The key is checked with `count` first, because reading a missing key with `[]` would insert an
  // empty entry and the next check would pass for the wrong reason.
  ASSERT_TRUE(window->redDotMap.count("Root/Slot"));
  EXPECT_FALSE(window->redDotMap["Root/Slot"]);  // still waiting for its node

  // Once the node exists, the next step makes the dot under it, places it at the requested (3, 4)
  // and drops the request from the waiting list.
  SceneObject::Create("Slot", window->sceneObject().Find("Root"));
  Step();
  EXPECT_TRUE(window->redDotInfo.empty());
  SceneObject* dot = window->redDotMap["Root/Slot"].get();
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->parent(), window->sceneObject().Find("Root/Slot"));
  EXPECT_EQ(dot->transform().localPosition(), (Vector3{3, 4, 0}));
  EXPECT_EQ(window->loadObjectCount, 0);

  window->RefreshRedDot("Root/Slot", false, "Dot", 0, 0);
  EXPECT_FALSE(dot->activeSelf());
  // The path already has a dot, so the new resource name is not used: "Other" is not in the
  // bundle, yet the same object is shown again and moved to (7, 8).
  window->RefreshRedDot("Root/Slot", true, "Other", 7, 8);
  EXPECT_EQ(window->redDotMap["Root/Slot"].get(), dot);
  EXPECT_TRUE(dot->activeSelf());
  EXPECT_EQ(dot->transform().localPosition(), (Vector3{7, 8, 0}));
}

TEST_F(UILuaWindow, DestoryWindowReleasesLoadedObjectsAndTheWindowThenCallsBack) {
  StartWith({WindowTemplate("Mail")});
  auto* window = Open("Mail");
  ASSERT_NE(window, nullptr);
  // Taken while the window is open, so it includes the window's own reference. The loaded marker
  // adds one, and closing gives back both, which leaves one less than this number.
  const int windowRefs = RefCount("ui_1.u");
  SceneObject* loaded = nullptr;
  window->UILoadObject("Dot", Callback<SceneObject*>::FromFunction([&](SceneObject* o) { loaded = o; }));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(RefCount("ui_1.u"), windowRefs + 1);
  // A name that does not resolve is never reported; it must not keep the window open.
  window->UILoadObject("NoSuchThing", Callback<SceneObject*>::FromFunction([&](SceneObject*) { ADD_FAILURE(); }));
  // A failed load must not stay counted as pending, since closing the window would then wait for a
  // callback that never comes.
  EXPECT_EQ(window->loadObjectCount, 0);

  // These references become empty once their objects are destroyed, so they can be tested after
  // closing, when the raw pointers must no longer be used.
  engine::Ref<SceneObject> loadedRef(loaded), windowRef(&window->sceneObject());
  bool closed = false;
  auto task = window->DestoryWindow(Action::FromFunction([&] { closed = true; }));
  Step(2);
  EXPECT_TRUE(task.IsCompleted());
  EXPECT_TRUE(closed);
  EXPECT_FALSE(loadedRef);
  EXPECT_FALSE(windowRef);
  EXPECT_EQ(RefCount("ui_1.u"), windowRefs - 1);
}

TEST_F(UILuaWindow, DestroyUILoadObjectGivesTheBundleBackOnlyForItsOwnObjects) {
  StartWith({WindowTemplate("Quest")});
  auto* window = Open("Quest");
  ASSERT_NE(window, nullptr);
  SceneObject* loaded = nullptr;
  window->UILoadObject("Dot", Callback<SceneObject*>::FromFunction([&](SceneObject* o) { loaded = o; }));
  // Counted with the marker loaded, so destroying it must bring the number down by exactly one.
  const int refs = RefCount("ui_1.u");
  engine::Ref<SceneObject> loadedRef(loaded);
  window->DestroyUILoadObject(loaded);
  EXPECT_FALSE(loadedRef);  // at once
  EXPECT_EQ(RefCount("ui_1.u"), refs - 1);
  EXPECT_TRUE(window->uiLoadObjectList.empty());

  // An object the window did not load is still destroyed, but at the end of the frame and without
  // touching the bundle's count, which had no reference for it.
  engine::Ref<SceneObject> stranger(SceneObject::Create("Stranger"));
  window->DestroyUILoadObject(stranger.get());
  EXPECT_TRUE(stranger);  // at the end of the frame
  Step();
  EXPECT_FALSE(stranger);
  EXPECT_EQ(RefCount("ui_1.u"), refs - 1);
}

TEST_F(UILuaWindow, ClearWindowInfoUnbindsButTheWindowKeepsCountingDown) {
  StartWith({WindowTemplate("Chat", 0.05f)});
  Script("Chat", kRecordingWindow);
  auto* window = Open("Chat");
  ASSERT_NE(window, nullptr);
  window->InitWindowBase();
  window->ClearWindowInfo();
  EXPECT_FALSE(window->GetLuaTable().valid());
  // Binding and clearing both run script code that records, so the list is emptied here to leave
  // just what happens after the window is unbound.
  ClearCalls();
  Step(4);
  window->RefreshWindowData(engine::lua::LuaValue(1));
  EXPECT_EQ(Calls(), "");
  // The countdown belongs to the window and not to its script: four frames of 0.02 take 0.05 down
  // to about -0.03.
  EXPECT_LT(window->animationTime, 0.0f);
}

TEST_F(UILuaWindow, ClearWindowInfoForgetsAllNineHooks) {
  StartWith({WindowTemplate("Mail")});
  Script("Mail", kRecordingWindow);
  auto* window = Open("Mail");
  ASSERT_NE(window, nullptr);
  window->InitWindowBase();
  using Slot = engine::lua::LuaFunction UILuaWindowBase::*;
  // Pairs each hook's name in the script with the window member that stores it, so both loops
  // below test the same nine members and name the one that fails.
  const std::pair<const char*, Slot> hooks[] = {
      {"Start", &UILuaWindowBase::luaStart},
      {"Update", &UILuaWindowBase::luaUpdate},
      {"FixedUpdate", &UILuaWindowBase::luaFixedUpdate},
      {"LateUpdate", &UILuaWindowBase::luaLateUpdate},
      {"OnEnable", &UILuaWindowBase::luaOnEnable},
      {"OnDisable", &UILuaWindowBase::luaOnDisable},
      {"OnDestroy", &UILuaWindowBase::luaOnDestroy},
      {"RefreshWindowData", &UILuaWindowBase::luaRefreshWindowData},
      {"EscapeWindow", &UILuaWindowBase::luaEscapeWindow},
  };
  // Checking that the hooks were filled first matters, because an unbound member would pass the
  // later check without ever having been cleared.
  for (const auto& [hook, slot] : hooks) EXPECT_TRUE((window->*slot).valid()) << hook << " read at binding";
  window->ClearWindowInfo();
  for (const auto& [hook, slot] : hooks) EXPECT_FALSE((window->*slot).valid()) << hook << " kept after clearing";
}

TEST_F(UILuaWindow, ClearWindowInfoLetsGoOfTheScriptEvenWhenOnDestroyFails) {
  StartWith({WindowTemplate("Shop")});
  Script("Shop", "function OnDestroy() error('end failed') end");
  auto* window = Open("Shop");
  ASSERT_NE(window, nullptr);
  window->InitWindowBase();
  ASSERT_TRUE(window->GetLuaTable().valid());
  // Clearing runs the script's `OnDestroy`, and its error reaches the caller. The table and the
  // hook must be released all the same, or the window would stay tied to a script that has already
  // ended.
  EXPECT_THROW(window->ClearWindowInfo(), engine::lua::LuaException);
  EXPECT_FALSE(window->GetLuaTable().valid());
  EXPECT_FALSE(window->luaOnDestroy.valid());
}

}  // namespace
}  // namespace skiff::test
