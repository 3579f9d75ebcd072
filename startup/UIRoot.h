// UIRoot: the persistent root of the game's UI. When it is created it registers itself, keeps
// its object across scene loads, and sets up the canvas scaler on the same object to match
// the screen's longer side (height on a landscape screen, width on a portrait one). It then
// moves its object to the world origin, turns the screen to landscape-left and, when the scene
// left uiCamera empty, takes the first camera found on its object or below.
#pragma once

#include "core/Singleton.h"
#include "engine/Callback.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/ui/Camera.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Screen.h"

namespace skiff {

class UIRoot : public Singleton<UIRoot> {
 public:
  // Reference resolutions for the two screen shapes.
  static inline engine::Vector2 Landscape{1920, 1080};
  static inline engine::Vector2 Portrait{1080, 1920};

  engine::Ref<engine::Camera> uiCamera;
  engine::Ref<engine::CanvasScaler> canvasScaler;
  // For Lua; the framework never calls it.
  Callback<engine::DeviceOrientation> OnDeviceRotation;

  void Awake() override;
};

}  // namespace skiff
