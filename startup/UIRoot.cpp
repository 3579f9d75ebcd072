#include "startup/UIRoot.h"

#include <string>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"

namespace skiff {

void UIRoot::Awake() {
  Singleton<UIRoot>::Awake();
  if (!IsRegisteredInstance()) return;
  sceneObject().DontDestroyOnLoad();

  canvasScaler = sceneObject().GetComponent<engine::CanvasScaler>();
  if (engine::CanvasScaler* scaler = canvasScaler.get()) {
    scaler->screenMatchMode = engine::ScreenMatchMode::MatchWidthOrHeight;
    scaler->matchWidthOrHeight = engine::Screen::width() > engine::Screen::height() ? 1.0f : 0.0f;
  } else {
    // The rest of the set-up does not need the scaler, so it goes on without one.
    engine::Log::Error("UIRoot: no CanvasScaler on \"" + sceneObject().name() + "\"");
  }

  transform().SetPosition(engine::Vector3::zero());
  engine::Screen::SetOrientation(engine::ScreenOrientation::LandscapeLeft);
  if (!uiCamera) uiCamera = sceneObject().GetComponentInChildren<engine::Camera>();
}

}  // namespace skiff
