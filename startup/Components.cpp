#include "startup/Components.h"

#include "engine/Reflection.h"
#include "engine/ui/UiComponents.h"
#include "startup/DontDestory.h"
#include "startup/FPSCounter.h"
#include "startup/GameRoot.h"
#include "startup/Launch.h"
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
      .Field("uiLaunch", &Launch::uiLaunch);
  engine::RegisterUiComponents();
  ComponentRegistry::Register<UIRoot>("UIRoot")
      .Field("uiCamera", &UIRoot::uiCamera)
      .Field("canvasScaler", &UIRoot::canvasScaler);
  ComponentRegistry::Register<UICamera>("UICamera").Field("uiCamera", &UICamera::uiCamera);
}

}  // namespace skiff::startup
