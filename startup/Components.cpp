/*
 * Puts component types into the engine's registry under fixed names and connects lower layers to
 * the cameras. RegisterComponents is the entry point: it runs the registration function of each
 * layer, RegisterStartupComponents among them, then installs the camera callbacks and ends with
 * the Lua bindings. The callbacks look up their singleton at the moment they are called, so they
 * can be installed before any camera exists and follow a camera that is replaced later.
 */
#include "startup/Components.h"

#include "assets/Components.h"
#include "assets/scene/SceneBack.h"
#include "engine/Reflection.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Physics.h"
#include "engine/ui/TextLinkHandler.h"
#include "engine/ui/UiComponents.h"
#include "hotupdate/flow/Components.h"
#include "language/MultiLanguage.h"
#include "lua/Components.h"
#include "lua/UILuaWindowBase.h"
#include "motion/Cameras.h"
#include "motion/FrameAnimation.h"
#include "motion/UITweenAnimation.h"
#include "motion/skeleton/SkeletonControler.h"
#include "net/Components.h"
#include "sound/Components.h"
#include "startup/DontDestory.h"
#include "startup/FPSCounter.h"
#include "startup/GameRoot.h"
#include "startup/Launch.h"
#include "startup/UICamera.h"
#include "startup/UIRoot.h"
#include "startup/definitions/Components.h"
#include "startup/definitions/GameConfigField.h"
#include "startup/wrap_startup.h"
#include "ui/Behaviours.h"
#include "ui/Components.h"
#include "ui/PourOnParticle.h"
#include "util/Components.h"
#include "util/console/Components.h"

namespace skiff::startup {

void RegisterStartupComponents() {
  using engine::ComponentRegistry;
  // The strings are the names by which a scene finds its components. They are independent of the
  // C++ type names, so a class can be renamed freely, but changing a string breaks the scenes that
  // use it.
  ComponentRegistry::Register<DontDestory>("DontDestory");
  ComponentRegistry::Register<GameRoot>("GameRoot");
  // Only the settings are registered; the running values accum, frames and sFPS stay internal to
  // the counter.
  ComponentRegistry::Register<FPSCounter>("FPSCounter")
      .Field("updateColor", &FPSCounter::updateColor)
      .Field("allowDrag", &FPSCounter::allowDrag)
      .Field("frequency", &FPSCounter::frequency)
      .Field("nbDecimal", &FPSCounter::nbDecimal);
  // The name "StartLaunch" leads to StartLaunchMessage, the void form that starts the task and
  // lets it go, because a call by name has no one to await the task that Launch::StartLaunch
  // returns.
  ComponentRegistry::Register<Launch>("Launch")
      .Field("gameConfig", &Launch::gameConfig)
      .Field("nativeLaunch", &Launch::nativeLaunch)
      .Field("showLaunch", &Launch::showLaunch)
      .Field("runInBackground", &Launch::runInBackground)
      .Field("uiHotFix", &Launch::uiHotFix)
      .Field("uiLaunch", &Launch::uiLaunch)
      .Method("StartLaunch", &Launch::StartLaunchMessage);
  ComponentRegistry::Register<UIRoot>("UIRoot")
      .Field("uiCamera", &UIRoot::uiCamera)
      .Field("canvasScaler", &UIRoot::canvasScaler);
  ComponentRegistry::Register<UICamera>("UICamera").Field("uiCamera", &UICamera::uiCamera);
}

void RegisterComponents() {
  engine::RegisterUiComponents();
  engine::RegisterPhysicsComponents();
  engine::RegisterAudioComponents();
  RegisterUtilComponents();
  RegisterConsoleComponents();
  RegisterDefinitionComponents();
  RegisterHotUpdateComponents();
  lua::RegisterLuaComponents();
  RegisterNetComponents();
  RegisterSoundComponents();
  RegisterMotionComponents();
  RegisterFrameAnimationComponents();
  RegisterSkeletonControlers();
  ui::RegisterUiFrameworkComponents();
  ui::RegisterUiBehaviourComponents();
  ui::RegisterParticleUiComponents();
  RegisterStartupComponents();
  RegisterAssetComponents();
  RegisterLanguageComponents();
  RegisterSceneBackComponents();
  // Lua windows put their canvases on the UI camera, which lives up here.
  UILuaWindowBase::UICameraProvider = [] {
    // Without a UICamera in the scene the answer is null.
    UICamera* camera = UICamera::Instance();
    return camera != nullptr ? camera->Camera() : nullptr;
  };
  // Takes the value of the provider set just above, so it has to come after that assignment.
  engine::TextLinkHandler::UICameraProvider = UILuaWindowBase::UICameraProvider;
  // The backdrop scales to the rig's height; the rig sits above the backdrop's layer.
  SceneControl::cameraHeightSize = [] {
    // Without a rig the height is 0.
    const TargetCamera* rig = TargetCamera::Instance();
    return rig != nullptr ? rig->cameraHeightSize() : 0.0f;
  };
  RegisterLuaBindings();
}

}  // namespace skiff::startup
