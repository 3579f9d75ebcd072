// RectTransform: the rectangle of a UI object, laid out inside its parent's rectangle.
//
// The anchors are fractions of the parent rectangle (min and max corner); where they differ
// the object stretches with the parent. sizeDelta is the size beyond the anchored span,
// anchoredPosition the pivot's offset from the anchors' pivot-weighted point, pivot the fraction
// of the object's own rectangle it turns and scales about. So:
//   size  = (anchorMax - anchorMin) * parent.size + sizeDelta
//   pivot = parent.min + lerp(anchorMin, anchorMax, pivot) * parent.size + anchoredPosition
//   rect  = from pivot - pivot * size, of that size.
// Canvas space is the root canvas's units with the origin at its bottom-left corner; screen
// space multiplies by the canvas's scale factor (pixels, origin bottom-left, y up). The root
// canvas's own rectangle is driven: it always covers the screen. Rotation and scale of UI
// objects are not part of the layout. Everything is computed on demand from the chain of
// parents, so there is nothing to rebuild after a change.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace skiff::engine {

class Camera;
class Canvas;

class RectTransform : public Component {
 public:
  enum class Axis { Horizontal = 0, Vertical = 1 };

  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 sizeDelta{100.0f, 100.0f};
  Vector2 anchoredPosition{0.0f, 0.0f};

  // The object's RectTransform, added when it has none yet.
  static RectTransform& Of(SceneObject& object);

  // Anchors at the parent's corners, no offsets: the object covers its parent exactly.
  void StretchOverParent();
  // Keeps the anchors and pivot point; the size on that axis becomes size.
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Corner offsets from the anchor corners (lower-left and upper-right).
  Vector2 offsetMin() const;
  Vector2 offsetMax() const;
  void SetOffsetMin(Vector2 offset);
  void SetOffsetMax(Vector2 offset);

  // Relative to the pivot, as the object's own drawing sees it.
  Rect rect() const;
  // In the root canvas's units, origin at its bottom-left.
  Rect canvasRect() const;
  // The same given the parent's canvas rectangle (a walk down the tree knows it already).
  Rect CanvasRectIn(const Rect& parent) const;
  // In screen pixels, origin bottom-left.
  Rect screenRect() const;

  // The parent's rectangle in canvas space (the screen for an object outside any canvas).
  Rect parentCanvasRect() const;
  // The world point under a screen point in the plane this rectangle is drawn in, seen through
  // camera: a camera-space canvas's plane (planeDistance in front of camera), a world-space
  // canvas's plane through this object facing its forward, and without a camera or on an
  // overlay canvas the screen plane itself (x and y in pixels, z 0). False, world unchanged,
  // when the camera's ray misses the plane (parallel to it or facing away).
  bool ScreenPointToWorldPoint(Vector2 screenPoint, const Camera* camera, Vector3& world) const;

  // Nearest canvas on this object or above it, and the outermost one.
  Canvas* canvas() const;
  Canvas* rootCanvas() const;
};

}  // namespace skiff::engine
