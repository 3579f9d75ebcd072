/*
 * Works out a UI rectangle from its anchors, pivot and offsets by asking up the parent chain until
 * a screen-space root canvas, or failing that the screen, gives a known rectangle. CanvasRectIn
 * applies one level of that layout; rect and screenRect only express the result relative to the
 * pivot or in pixels. Nothing is cached, so each query repeats the walk and sees changed fields at
 * once.
 */
#include "engine/ui/RectTransform.h"

#include <cmath>

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"

namespace skiff::engine {

RectTransform& RectTransform::Of(SceneObject& object) {
  if (auto* existing = object.GetComponent<RectTransform>()) return *existing;
  return *object.AddComponent<RectTransform>();
}

void RectTransform::StretchOverParent() {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  sizeDelta = {0, 0};
  anchoredPosition = {0, 0};
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  const int i = static_cast<int>(axis);
  const Rect parent = parentCanvasRect();
  const float parentSize = i == 0 ? parent.width : parent.height;
  // The anchored span already supplies part of the size, so only the rest goes into sizeDelta:
  // anchors 0.25 to 0.75 in a parent 400 wide span 200, and a size of 300 then stores 100.
  const float span = (i == 0 ? anchorMax.x - anchorMin.x : anchorMax.y - anchorMin.y) * parentSize;
  (i == 0 ? sizeDelta.x : sizeDelta.y) = size - span;
}

Vector2 RectTransform::offsetMin() const { return anchoredPosition - Vector2::Scale(sizeDelta, pivot); }
Vector2 RectTransform::offsetMax() const {
  return anchoredPosition + Vector2::Scale(sizeDelta, Vector2::one() - pivot);
}

void RectTransform::SetOffsetMin(Vector2 offset) {
  // Moves the lower-left corner alone: the size shrinks by delta and the pivot shifts by the share
  // that leaves offsetMax as it was. With pivot 0.5, sizeDelta 100 and position 0, an offset of
  // -30 gives delta 20, size 80 and position 10, so the corners are -30 and 50.
  const Vector2 delta = offset - offsetMin();
  sizeDelta -= delta;
  anchoredPosition += Vector2::Scale(delta, Vector2::one() - pivot);
}

void RectTransform::SetOffsetMax(Vector2 offset) {
  // The mirror case: growing by delta and shifting by the pivot's share keeps offsetMin fixed.
  const Vector2 delta = offset - offsetMax();
  sizeDelta += delta;
  anchoredPosition += Vector2::Scale(delta, pivot);
}

namespace {
// A root screen-space canvas drives its object's rectangle: the whole screen in canvas units.
bool DrivenByCanvas(const SceneObject& object, Rect& area) {
  auto* canvas = object.GetComponent<Canvas>();
  if (!canvas || !canvas->isRootCanvas() || canvas->renderMode == RenderMode::WorldSpace) return false;
  const Vector2 size = canvas->size();
  area = {0, 0, size.x, size.y};
  return true;
}
}  // namespace

Rect RectTransform::parentCanvasRect() const {
  Rect area;
  // Ancestors with neither a driving canvas nor a RectTransform are skipped, so a plain grouping
  // object does not interrupt the layout.
  for (SceneObject* up = sceneObject().parent(); up != nullptr; up = up->parent()) {
    if (DrivenByCanvas(*up, area)) return area;
    if (auto* parent = up->GetComponent<RectTransform>()) return parent->canvasRect();
  }
  return {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

Rect RectTransform::canvasRect() const {
  // The canvas check comes first because a driven object's own anchors and sizeDelta do not count.
  if (Rect area; DrivenByCanvas(sceneObject(), area)) return area;
  return CanvasRectIn(parentCanvasRect());
}

Rect RectTransform::CanvasRectIn(const Rect& parent) const {
  const Vector2 span = Vector2::Scale(anchorMax - anchorMin, parent.size());
  const Vector2 size = span + sizeDelta;
  const Vector2 anchorPoint =
      parent.position() + Vector2::Scale(anchorMin, parent.size()) + Vector2::Scale(span, pivot);
  const Vector2 pivotPoint = anchorPoint + anchoredPosition;
  const Vector2 min = pivotPoint - Vector2::Scale(size, pivot);
  return {min.x, min.y, size.x, size.y};
}

Rect RectTransform::rect() const {
  const Rect r = canvasRect();
  return {-pivot.x * r.width, -pivot.y * r.height, r.width, r.height};
}

Rect RectTransform::screenRect() const {
  const Rect r = canvasRect();
  const Canvas* root = rootCanvas();
  const float scale = root ? root->scaleFactor() : 1.0f;
  return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

bool RectTransform::ScreenPointToWorldPoint(Vector2 screenPoint, const Camera* camera, Vector3& world) const {
  const Canvas* root = rootCanvas();
  const RenderMode mode = root ? root->effectiveRenderMode() : RenderMode::ScreenSpaceOverlay;
  if (camera == nullptr || mode == RenderMode::ScreenSpaceOverlay) {
    world = {screenPoint.x, screenPoint.y, 0.0f};
    return true;
  }
  if (mode == RenderMode::ScreenSpaceCamera) {
    world = camera->ScreenToWorldPoint({screenPoint.x, screenPoint.y, root->planeDistance});
    return true;
  }
  const Ray ray = camera->ScreenPointToRay(screenPoint);
  const Vector3 normal = transform().rotation() * Vector3::forward();
  const float facing = Vector3::Dot(ray.direction, normal);
  // A ray almost parallel to the plane would divide by nearly zero below. The sign of normal
  // cancels in that division, so the plane can be hit from either side.
  if (std::fabs(facing) < 1e-6f) return false;
  const float distance = Vector3::Dot(transform().position() - ray.origin, normal) / facing;
  if (distance < 0.0f) return false;
  world = ray.origin + ray.direction * distance;
  return true;
}

Canvas* RectTransform::canvas() const { return sceneObject().GetComponentInParent<Canvas>(); }

Canvas* RectTransform::rootCanvas() const {
  Canvas* found = nullptr;
  for (SceneObject* o = &sceneObject(); o != nullptr; o = o->parent())
    if (auto* c = o->GetComponent<Canvas>()) found = c;
  return found;
}

}  // namespace skiff::engine
