// The start-up classes' remaining Lua members: the boot component's configuration asset, the UI
// root's reference resolutions, canvas scaler and rotation handler (with the device orientations
// it is called with), and the UI camera component's camera field. They reopen what BindStartup
// bound.
#include "engine/lua/Lua.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Screen.h"
#include "startup/Launch.h"
#include "startup/UICamera.h"
#include "startup/UIRoot.h"
#include "startup/definitions/GameConfig.h"
#include "startup/wrap_startup.h"

namespace skiff::startup {

using namespace engine::lua;

void BindStartupFields(LuaState& s) {
  BindClass<Launch>(s, "Launch").Field("gameConfig", &Launch::gameConfig);

  BindClass<UIRoot>(s, "UIRoot")
      .StaticField("Landscape", &UIRoot::Landscape)
      .StaticField("Portrait", &UIRoot::Portrait)
      .Property(
          "canvasScaler", [](const UIRoot& r) { return r.canvasScaler.get(); },
          [](UIRoot& r, engine::CanvasScaler* scaler) { r.canvasScaler = scaler; })
      .Field("OnDeviceRotation", &UIRoot::OnDeviceRotation);

  BindClass<UICamera>(s, "UICamera")
      .Property(
          "uiCamera", [](const UICamera& c) { return c.uiCamera.get(); },
          [](UICamera& c, engine::Camera* camera) { c.uiCamera = camera; });
}

}  // namespace skiff::startup
