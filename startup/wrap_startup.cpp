// The start-up classes in Lua. They sit above the Lua host, so they join every Lua state
// through LuaManager's binder list instead of the host's own wrap files.
#include "startup/wrap_startup.h"

#include <string>

#include "assets/scene/wrap_scene.h"
#include "engine/SceneObject.h"
#include "engine/lua/Lua.h"
#include "engine/ui/Camera.h"
#include "language/wrap_language.h"
#include "lua/LuaManager.h"
#include "motion/skeleton/wrap_skeleton.h"
#include "motion/wrap_motion.h"
#include "net/wrap_net.h"
#include "sound/wrap_sound.h"
#include "startup/DontDestory.h"
#include "startup/GameRoot.h"
#include "startup/Launch.h"
#include "startup/UICamera.h"
#include "startup/UIRoot.h"
#include "ui/Behaviours.h"
#include "ui/PourOnParticle.h"
#include "ui/wrap_ui.h"

namespace skiff::startup {

using namespace engine::lua;

void BindStartup(LuaState& s) {
  BindClass<GameRoot>(s, "GameRoot")
      .Base<engine::Component>()
      .StaticProperty("Instance", [] { return GameRoot::Instance(); })
      .Static("AddUpdateDelegate", &GameRoot::AddUpdateDelegate, Params{"callback"})
      .Static("RemoveUpdateDelegate", &GameRoot::RemoveUpdateDelegate, Params{"callback"})
      .Static("AddFixUpdateDelegate", &GameRoot::AddFixUpdateDelegate, Params{"callback"})
      .Static("RemoveFixUpdateDelegate", &GameRoot::RemoveFixUpdateDelegate, Params{"callback"})
      .StaticField("OnAppPause", &GameRoot::OnAppPause)
      .StaticField("OnAppFocus", &GameRoot::OnAppFocus)
      .StaticField("OnAppQuit", &GameRoot::OnAppQuit);

  BindClass<Launch>(s, "Launch")
      .Base<engine::Component>()
      .StaticProperty("Instance", [] { return Launch::Instance(); })
      .Field("nativeLaunch", &Launch::nativeLaunch)
      .Field("showLaunch", &Launch::showLaunch)
      .Field("runInBackground", &Launch::runInBackground)
      .Property(
          "uiHotFix", [](const Launch& l) { return l.uiHotFix.get(); },
          [](Launch& l, engine::SceneObject* o) { l.uiHotFix = o; })
      .Property(
          "uiLaunch", [](const Launch& l) { return l.uiLaunch.get(); },
          [](Launch& l, engine::SceneObject* o) { l.uiLaunch = o; })
      // The boot chain is fire-and-forget from Lua as well: its end is the hot-update screen.
      .Method(
          "StartLaunch", [](Launch& l, std::string sdkinfo) { l.StartLaunch(std::move(sdkinfo)).Forget(); },
          Params{"sdkinfo"});

  BindClass<DontDestory>(s, "DontDestory").Base<engine::Component>().StaticProperty("Instance", [] {
    return DontDestory::Instance();
  });

  BindClass<UIRoot>(s, "UIRoot")
      .Base<engine::Component>()
      .StaticProperty("Instance", [] { return UIRoot::Instance(); })
      .Property(
          "uiCamera", [](const UIRoot& r) { return r.uiCamera.get(); },
          [](UIRoot& r, engine::Camera* c) { r.uiCamera = c; });

  BindClass<UICamera>(s, "UICamera")
      .Base<engine::Component>()
      .StaticProperty("Instance", [] { return UICamera::Instance(); })
      .Property("Camera", [](const UICamera& c) { return c.Camera(); });
  BindStartupFields(s);  // reopens the classes above
}

void RegisterLuaBindings() {
  static const bool added = [] {
    // The server link binds itself in net/; the host adds it to every state like the start-up classes.
    LuaManager::AddBinder(BindNet);
    LuaManager::AddBinder(BindMotion);
    LuaManager::AddBinder(BindSkeleton);
    LuaManager::AddBinder(BindScene);
    LuaManager::AddBinder(BindSound);
    LuaManager::AddBinder(ui::BindUiComponents);
    LuaManager::AddBinder(ui::BindUiBehaviours);
    LuaManager::AddBinder(ui::BindUiParticles);
    LuaManager::AddBinder(BindLanguage);
    LuaManager::AddBinder(BindStartup);
    return true;
  }();
  (void)added;
}

}  // namespace skiff::startup
