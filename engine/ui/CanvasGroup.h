// CanvasGroup: settings shared by everything under an object. Its alpha multiplies the drawn
// alpha of the graphics on its object and below; interactable false makes the controls there
// refuse input; blocksRaycasts false lets pointers pass through its graphics to what lies
// beneath. Groups nest: each one combines with the groups above it (alpha multiplies, a false
// wins) unless it ignores its parent groups, where the combination starts afresh. Disabled
// groups count for nothing.
//
// RaycastFilter: a component that has the last word on whether a pointer hits the graphics on
// its object and below (an alpha hit test, a shaped button). The raycaster asks every enabled
// one after the rectangle and the masks agreed.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace skiff::engine {

class Camera;

class CanvasGroup : public Component {
 public:
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  // The combined alpha of the groups on object and above it.
  static float AlphaAt(const SceneObject& object);
  static bool InteractableAt(const SceneObject& object);
  static bool BlocksRaycastsAt(const SceneObject& object);
};

class RaycastFilter {
 public:
  virtual ~RaycastFilter() = default;
  // Whether a pointer at screenPoint (pixels) seen through eventCamera (nullptr for an overlay)
  // may hit.
  virtual bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) = 0;
};

}  // namespace skiff::engine
