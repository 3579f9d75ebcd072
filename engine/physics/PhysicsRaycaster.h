// PhysicsRaycaster: on a camera's object, lets the event system reach world objects through
// their colliders. For a pointer position inside the camera's viewport it casts the camera's
// screen ray, from the near plane to the far plane, against the colliders on layers in both the
// camera's culling mask and eventMask (triggers left out), and reports every collider it
// enters, nearest first, as a hit on the collider's object seen through that camera. The event
// system then treats the object as it treats a graphic: the handlers from it upwards get the
// pointer's events (a click on a box collider's object reaches its click handler).
#pragma once

#include "engine/Layer.h"
#include "engine/ui/PointerRaycaster.h"

namespace skiff::engine {

class PhysicsRaycaster : public PointerRaycaster {
 public:
  LayerMask eventMask = LayerMask::Everything();

  // The camera on this object, or nullptr.
  Camera* eventCamera() const override;
  void Raycast(Vector2 screenPoint, std::vector<RaycastResult>& hits) const override;
};

}  // namespace skiff::engine
