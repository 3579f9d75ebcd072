/*
 * Drives a UI window whose behaviour lives in a Lua script. Awake prepares the script's parameters
 * and records where the side panels rest; InitWindowBase then runs the script with those
 * parameters, so it must come after Awake. A red dot requested through RefreshRedDot waits in
 * redDotInfo until Update finds its node, is then loaded through UILoadObject, and ends up in both
 * redDotMap and uiLoadObjectList. loadObjectCount links loading to closing: DestoryWindow waits
 * for it to reach zero before it releases the loaded objects.
 */
#include "lua/UILuaWindowBase.h"

#include <algorithm>

#include "assets/ResourcesMgr.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "lua/ScriptFunctions.h"
#include "startup/definitions/SDKInfo.h"

namespace skiff {

using engine::SceneObject;
using engine::lua::LuaFunction;
using engine::lua::LuaTable;
using engine::lua::LuaValue;
using engine::lua::LuaValues;
using lua::CallIfPresent;

namespace {
// The window's own hooks, besides the life cycle.
constexpr lua::ScriptHook<UILuaWindowBase> kOwnHooks[] = {
    {"RefreshWindowData", &UILuaWindowBase::luaRefreshWindowData},
    {"EscapeWindow", &UILuaWindowBase::luaEscapeWindow},
};
}  // namespace

void UILuaWindowBase::Awake() {
  // A negative time would keep Update's countdown from running, and the end of the animation would
  // never be reported. A window set to 0 gets 0.01, so a first frame of 0.016 s takes it to -0.006
  // and reports the end.
  animationTime = std::max(animationTime, 0.01f);
  if (auto* canvas = sceneObject().GetComponent<engine::Canvas>(); canvas != nullptr && UICameraProvider) {
    if (engine::Camera* camera = UICameraProvider()) {
      canvas->renderMode = engine::RenderMode::ScreenSpaceCamera;
      canvas->worldCamera = engine::Ref<engine::Camera>(camera);
    }
  }
  parameters.emplace_back("this", this);
  parameters.emplace_back("ComponentTable", &luaWindowComponent);
  // The resting positions must be read before LayoutInsets moves the panels, because later shifts
  // are computed from them; read afterwards, they would already contain the inset.
  if (leftInset) leftLocalPosition = leftInset->transform().localPosition();
  if (rightInset) rightLocalPosition = rightInset->transform().localPosition();
  LayoutInsets();
}

LuaTable UILuaWindowBase::InitWindowBase() {
  Normalization();
  RunScript(*this, sceneObject().name(), kOwnHooks);
  return scriptEnv;
}

void UILuaWindowBase::Normalization() {
  engine::RectTransform* root = windowRoot.get();
  if (root == nullptr) return;
  root->StretchOverParent();
  root->pivot = {0.5f, 0.5f};
  root->transform().SetLocalScale({1, 1, 1});
}

void UILuaWindowBase::CallLuaStart() { CallIfPresent(luaStart); }
void UILuaWindowBase::RefreshWindowData(const LuaValue& windowData) { CallIfPresent(luaRefreshWindowData, windowData); }
void UILuaWindowBase::EscapeWindow() { CallIfPresent(luaEscapeWindow); }

std::optional<LuaValues> UILuaWindowBase::ReflectLuaMethod(const std::string& methodName, const LuaValues& param) {
  return lua::CallIn(scriptEnv, methodName, param);
}

LuaFunction UILuaWindowBase::GetLuaMethod(const std::string& methodName) const {
  return lua::FunctionIn(scriptEnv, methodName);
}

engine::Component* UILuaWindowBase::GetLuaComponent(int index) const {
  // Indices count from 0, unlike Lua's own lists: with three components, 2 is the last one
  // accepted and 3 is refused. The size is cast to int so that the comparison stays signed.
  if (index < 0 || index >= static_cast<int>(luaWindowComponent.size())) {
    engine::Log::Error("");
    return nullptr;
  }
  return luaWindowComponent[static_cast<std::size_t>(index)].get();
}

// ---- per-frame work

void UILuaWindowBase::Start() {
  if (AnimationStartCallBack) AnimationStartCallBack(sceneObject().name());
}

void UILuaWindowBase::Update() {
  LayoutInsets();
  CheckRedDots();
  CallIfPresent(luaUpdate);
  // Once the time drops below zero this test fails on later frames, which is what limits the
  // callback to one call. From 0.02 with frames of 0.016 s it goes to 0.004, then to -0.012, and
  // reports there.
  if (animationTime >= 0) {
    animationTime -= engine::Time::deltaTime();
    if (animationTime < 0 && AnimationOverCallBack) AnimationOverCallBack(sceneObject().name());
  }
}

// Bar widths are written on each call, positions only when the landscape side changes. With an
// inset of 80 in LandscapeLeft, the left panel moves 80 to the right, the right panel returns to
// rest, and the bars become 80 narrower and move by 40.
void UILuaWindowBase::LayoutInsets() {
  SDKInfo* info = SDKInfo::Instance();
  const float w = info != nullptr ? static_cast<float>(info->GetInsetWidth()) : 0.0f;
  for (auto* bar : {topInset.get(), bottomInset.get()})
    if (bar != nullptr) bar->sizeDelta.x = -w;

  const engine::ScreenOrientation orientation = engine::Screen::orientation();
  if (orientation != engine::ScreenOrientation::LandscapeLeft &&
      orientation != engine::ScreenOrientation::LandscapeRight)
    return;
  // Other orientations have returned before this point without touching screenOrientation, so
  // coming back to the same landscape side moves nothing.
  if (orientation == screenOrientation) return;
  screenOrientation = orientation;

  const engine::Vector3 shift{w, 0, 0};
  const bool cutOutLeft = orientation == engine::ScreenOrientation::LandscapeLeft;
  if (leftInset) leftInset->transform().SetLocalPosition(cutOutLeft ? leftLocalPosition + shift : leftLocalPosition);
  if (rightInset)
    rightInset->transform().SetLocalPosition(cutOutLeft ? rightLocalPosition : rightLocalPosition - shift);
  // Narrowing a stretched, centre-pivoted bar by w takes w/2 off both ends; moving it by w/2 away
  // from the cut-out puts the whole gap on that side.
  const float s = cutOutLeft ? w : -w;
  for (auto* bar : {topInset.get(), bottomInset.get()})
    if (bar != nullptr) bar->anchoredPosition.x = s * 0.5f;
}

// ---- red dots

SceneObject* UILuaWindowBase::NodeAt(const std::string& path) const { return sceneObject().Find(path); }

void UILuaWindowBase::PlaceDot(SceneObject& dot, const std::string& path, float x, float y) const {
  SceneObject* node = NodeAt(path);
  if (node == nullptr) return;
  // Parenting comes first, so the position and scale set next are relative to the node.
  dot.transform().SetParent(&node->transform(), false);
  dot.transform().SetLocalPosition({x, y, 0});
  dot.transform().SetLocalScale({1, 1, 1});
}

void UILuaWindowBase::RefreshRedDot(const std::string& path, bool isShow, const std::string& resource, float x,
                                    float y) {
  auto entry = redDotMap.find(path);
  if (!isShow) {
    if (entry != redDotMap.end())
      if (SceneObject* dot = entry->second.get()) dot->SetActive(false);
    return;
  }
  if (entry == redDotMap.end()) {
    redDotInfo.emplace_back(path, resource, x, y);
    // The empty handle marks the path as requested. Further show calls before the object arrives
    // find this entry and do not queue a second load.
    redDotMap.emplace(path, engine::Ref<SceneObject>());
    return;
  }
  if (SceneObject* dot = entry->second.get()) {
    dot->SetActive(true);
    PlaceDot(*dot, path, x, y);
  }
}

void UILuaWindowBase::CheckRedDots() {
  redDotInfoCount = static_cast<int>(redDotInfo.size());
  // Walking backwards keeps the unvisited indices valid after an erase: removing entry 2 of three
  // leaves 0 and 1 in place.
  for (int i = redDotInfoCount - 1; i >= 0; --i) {
    // A copy, because the entry is erased below while the load callback still needs its path and
    // coordinates.
    const RedDot dot = redDotInfo[static_cast<std::size_t>(i)];
    if (NodeAt(dot.path) == nullptr) continue;
    redDotInfo.erase(redDotInfo.begin() + i);
    engine::Ref<UILuaWindowBase> self(this);
    UILoadObject(dot.resource, Callback<SceneObject*>::FromFunction([self, dot](SceneObject* made) {
                   UILuaWindowBase* window = self.get();
                   if (window == nullptr || made == nullptr) return;
                   window->PlaceDot(*made, dot.path, dot.x, dot.y);
                   window->redDotMap[dot.path] = engine::Ref<SceneObject>(made);
                 }));
  }
}

// ---- loaded objects

void UILuaWindowBase::UILoadObject(const std::string& assetName, const Callback<SceneObject*>& callBack) {
  // Counted before the call, since the facade may report before it returns. The callback writes to
  // the local flag by reference, so it has to run before this function ends.
  ++loadObjectCount;
  bool reported = false;
  engine::Ref<UILuaWindowBase> self(this);
  ResourcesMgr::InstantiateSceneObject(
      assetName, Callback<SceneObject*>::FromFunction([self, callBack, &reported](SceneObject* instance) {
        reported = true;
        if (UILuaWindowBase* window = self.get()) {
          --window->loadObjectCount;
          window->uiLoadObjectList.emplace_back(instance);
        }
        // Called after the bookkeeping, so the receiver can already pass the instance to
        // DestroyUILoadObject and have it found in the list. It is called even when the window is
        // gone.
        if (callBack) callBack(instance);
      }));
  // The facade stays silent about a name it cannot load; that load is over all the same.
  if (!reported && self) --loadObjectCount;
}

void UILuaWindowBase::DestroyUILoadObject(SceneObject* obj) {
  if (obj == nullptr) return;
  auto it = std::find_if(uiLoadObjectList.begin(), uiLoadObjectList.end(),
                         [obj](const engine::Ref<SceneObject>& held) { return held.get() == obj; });
  if (it != uiLoadObjectList.end()) {
    // Taken off the list before it is destroyed, so that DestoryWindow does not release it again.
    // Objects that were not loaded through this window go to the engine's Destroy instead.
    uiLoadObjectList.erase(it);
    ResourcesMgr::DestroyImmediate(obj);
  } else {
    engine::Destroy(obj);
  }
}

engine::Task<> UILuaWindowBase::DestoryWindow(Action callBack) {
  engine::Ref<UILuaWindowBase> self(this);
  // The window may be destroyed by other means while it waits; then only the callback is left.
  // Named, not a temporary of the co_await: g++ 12 destroys such temporaries twice, which let go
  // of the window's handle once too often.
  auto loadsDone = engine::WaitUntil([self] { return !self || self->loadObjectCount == 0; });
  co_await loadsDone;
  if (UILuaWindowBase* window = self.get()) {
    window->redDotInfo.clear();
    window->redDotMap.clear();
    // The list is moved out first, so anything that destroying an object does to the window's list
    // cannot disturb this loop. Handles whose object is already gone are skipped.
    auto loaded = std::move(window->uiLoadObjectList);
    window->uiLoadObjectList.clear();
    for (const auto& held : loaded)
      if (SceneObject* object = held.get()) ResourcesMgr::DestroyImmediate(object);
    ResourcesMgr::Destroy(&window->sceneObject());
  }
  if (callBack) callBack();
}

void UILuaWindowBase::ClearWindowInfo() {
  // Copied because forgetting the hooks empties luaOnDestroy. By the time the script's last
  // function runs, the window's other hooks are empty, so EscapeWindow or RefreshWindowData called
  // from it does nothing.
  LuaFunction onDestroy = luaOnDestroy;
  ForgetLifeCycleHooks();
  lua::ForgetHooks(*this, kOwnHooks);
  lua::CallLastHook(onDestroy, [this] { scriptEnv.Reset(); });
}

void UILuaWindowBase::EndWindow() {
  // Emptied before the script's "OnDestroy" runs, so GetLuaComponent finds no entries from there.
  luaWindowComponent.clear();
  ClearWindowInfo();
}

}  // namespace skiff
