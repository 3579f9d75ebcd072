// PointerRaycaster: a source of pointer hits beside the canvases' graphics, such as world
// objects seen through a camera (the physics raycaster of engine/physics). The event system
// asks every enabled raycaster after the graphics: hits on graphics come first (the UI is drawn
// over the world), then each raycaster's hits, the raycaster whose camera has the higher depth
// first (equal depths: the one enabled last first), each raycaster's own hits nearest first.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/EventSystem.h"

namespace skiff::engine {

class Camera;

class PointerRaycaster : public Component {
 public:
  // The camera the hits are seen through; a raycaster without one reports nothing.
  virtual Camera* eventCamera() const = 0;
  // Appends the hits under screenPoint (screen pixels, origin bottom-left), nearest first.
  virtual void Raycast(Vector2 screenPoint, std::vector<RaycastResult>& hits) const = 0;

  // Enabled raycasters of active objects in the order their hits count.
  static std::vector<PointerRaycaster*> enabledRaycasters();

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace skiff::engine
