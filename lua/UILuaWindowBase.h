// UILuaWindowBase: the root component of a UI window whose logic is a Lua script of the same
// name as the window object.
//
// At creation it puts the window's canvas on the UI camera, prepares the parameters ("this",
// "ComponentTable") and lays the side panels and bars out around the display cut-out. Lua then
// binds the script (InitWindowBase: the root is stretched over its parent, the script runs in a
// new environment, "Awake" is called), starts it (CallLuaStart), refreshes it and finally closes
// it (DestoryWindow). Every frame the insets are laid out again, waiting red dots are placed on
// nodes that now exist, "Update" runs, and the opening-animation countdown reports its end once.
//
// The UI camera lives in the start-up layer above this one; it is reached through
// UICameraProvider, which that layer sets. Without a provider (or a camera) the canvas is left
// as the template made it.
//
// A UILoadObject whose name does not resolve is never reported by the resources facade; it is
// counted as finished as soon as the facade returns without reporting, so DestoryWindow cannot
// wait for it forever.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Callback.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Task.h"
#include "engine/lua/Lua.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "lua/LuaParameter.h"
#include "lua/ScriptedComponent.h"

namespace skiff {

namespace engine {
class Camera;
}

// The life-cycle hooks (luaOnEnable ... luaOnDestroy) come from ScriptedComponent.
class UILuaWindowBase : public lua::ScriptedComponent {
 public:
  struct RedDot {
    std::string path;
    std::string resource;
    float x = 0;
    float y = 0;
    RedDot(std::string p, std::string r, float x, float y) : path(std::move(p)), resource(std::move(r)), x(x), y(y) {}
  };

  static inline Callback<std::string> AnimationStartCallBack;
  static inline Callback<std::string> AnimationOverCallBack;
  // Set by the start-up layer: the camera that renders the UI (nullptr when there is none yet).
  static inline std::function<engine::Camera*()> UICameraProvider;

  engine::Ref<engine::RectTransform> leftInset, rightInset, topInset, bottomInset;
  engine::Ref<engine::RectTransform> windowRoot;
  std::vector<engine::Ref<engine::Component>> luaWindowComponent;
  float animationTime = 0;

  engine::lua::LuaFunction luaRefreshWindowData;
  engine::lua::LuaFunction luaEscapeWindow;
  engine::lua::LuaTable scriptEnv;
  std::vector<engine::Ref<engine::SceneObject>> uiLoadObjectList;
  std::vector<LuaParameter> parameters;
  engine::ScreenOrientation screenOrientation = static_cast<engine::ScreenOrientation>(0);
  engine::Vector3 leftLocalPosition{}, rightLocalPosition{};
  std::vector<RedDot> redDotInfo;
  std::map<std::string, engine::Ref<engine::SceneObject>> redDotMap;
  int redDotInfoCount = 0;
  int loadObjectCount = 0;

  // Stretches the root, runs the script named like the window object, calls "Awake".
  engine::lua::LuaTable InitWindowBase();
  void Normalization();
  void CallLuaStart();
  void InitWindowOnAwake() { CallLuaStart(); }
  void RefreshWindowData(const engine::lua::LuaValue& windowData);
  void EscapeWindow();
  engine::lua::LuaTable GetLuaTable() const { return scriptEnv; }
  // The function's results; nullopt when there is no environment or no such function.
  std::optional<engine::lua::LuaValues> ReflectLuaMethod(const std::string& methodName,
                                                         const engine::lua::LuaValues& param = {});
  // The environment's field as a function; empty when there is no environment or it is no function.
  engine::lua::LuaFunction GetLuaMethod(const std::string& methodName) const;
  // Element index of luaWindowComponent; outside the list an empty error line and nullptr.
  engine::Component* GetLuaComponent(int index) const;
  void RefreshRedDot(const std::string& path, bool isShow, const std::string& resource, float x, float y);
  void UILoadObject(const std::string& assetName, const Callback<engine::SceneObject*>& callBack);
  void DestroyUILoadObject(engine::SceneObject* obj);
  // Waits for running loads, releases every loaded object and the window itself, then calls back.
  engine::Task<> DestoryWindow(Action callBack);
  // Calls "OnDestroy", forgets the script's functions and releases the environment.
  void ClearWindowInfo();
  // The end step (Lua "OnDestroy"): empties luaWindowComponent, then ClearWindowInfo.
  void EndWindow();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override { EndWindow(); }

 private:
  void LayoutInsets();
  void CheckRedDots();
  engine::SceneObject* NodeAt(const std::string& path) const;
  void PlaceDot(engine::SceneObject& dot, const std::string& path, float x, float y) const;
};

}  // namespace skiff
