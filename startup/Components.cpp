#include "startup/Components.h"

#include "engine/Reflection.h"
#include "engine/ui/UiComponents.h"
#include "startup/DontDestory.h"
#include "startup/FPSCounter.h"
#include "startup/GameRoot.h"
#include "hotupdate/GameHotFix.h"
#include "net/PlatformBridge.h"
#include "hotupdate/UIHotFix.h"
#include "startup/Launch.h"
#include "startup/wrap_startup.h"
#include "lua/Components.h"
#include "lua/UILuaWindowBase.h"
#include "startup/UICamera.h"
#include "startup/UICamera.h"
#include "startup/UIRoot.h"
#include "startup/definitions/GameConfigField.h"
#include "startup/definitions/SDKInfo.h"
#include "util/CheckFrame.h"
#include "util/RuntimeDebug.h"

namespace skiff::startup {

void RegisterComponents() {
  using engine::ComponentRegistry;
  SDKInfo::Register();
  GameHotFix::Register();
  UIHotFix::Register();
  PlatformBridge::Register();
  lua::RegisterComponents();
  // Lua windows put their canvases on the UI camera, which lives up here.
  UILuaWindowBase::UICameraProvider = [] {
    UICamera* camera = UICamera::Instance();
    return camera != nullptr ? camera->Camera() : nullptr;
  };
  RegisterLuaBindings();
  ComponentRegistry::Register<RuntimeDebug>("RuntimeDebug");
  ComponentRegistry::Register<CheckFrame>("CheckFrame");
  ComponentRegistry::Register<DontDestory>("DontDestory");
  ComponentRegistry::Register<GameRoot>("GameRoot");
  ComponentRegistry::Register<FPSCounter>("FPSCounter")
      .Field("updateColor", &FPSCounter::updateColor)
      .Field("allowDrag", &FPSCounter::allowDrag)
      .Field("frequency", &FPSCounter::frequency)
      .Field("nbDecimal", &FPSCounter::nbDecimal);
  ComponentRegistry::Register<Launch>("Launch")
      .Field("gameConfig", &Launch::gameConfig)
      .Field("nativeLaunch", &Launch::nativeLaunch)
      .Field("showLaunch", &Launch::showLaunch)
      .Field("runInBackground", &Launch::runInBackground)
      .Field("uiHotFix", &Launch::uiHotFix)
      .Field("uiLaunch", &Launch::uiLaunch)
      .Method("StartLaunch", &Launch::StartLaunchMessage);
  engine::RegisterUiComponents();
  ComponentRegistry::Register<UIRoot>("UIRoot")
      .Field("uiCamera", &UIRoot::uiCamera)
      .Field("canvasScaler", &UIRoot::canvasScaler);
  ComponentRegistry::Register<UICamera>("UICamera").Field("uiCamera", &UICamera::uiCamera);
}

}  // namespace skiff::startup
