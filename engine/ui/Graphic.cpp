#include "engine/ui/Graphic.h"

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/RectTransform.h"

namespace skiff::engine {

void Graphic::Awake() { RectTransform::Of(sceneObject()); }

RectTransform& Graphic::rectTransform() { return RectTransform::Of(sceneObject()); }

Canvas* Graphic::canvas() const { return sceneObject().GetComponentInParent<Canvas>(); }

bool Graphic::Raycast(Vector2 screenPoint) {
  if (!raycastTarget || !isActiveAndEnabled()) return false;
  Canvas* own = canvas();
  if (own == nullptr) return false;
  Canvas* root = own->rootCanvas();
  const Camera* eye = root->eventCamera();
  if (eye == nullptr) return rectTransform().screenRect().Contains(screenPoint);
  if (!DrawsGraphic(*eye, *this) || !eye->pixelRect().Contains(screenPoint)) return false;
  // A camera-space canvas covers the camera's view, laid out over the screen.
  if (root->effectiveRenderMode() == RenderMode::ScreenSpaceCamera)
    return rectTransform().screenRect().Contains(screenPoint);
  // World space: the root's transform puts its pivot in the world, turns the canvas plane and
  // scales canvas units to world units; the camera's ray meets that plane at one canvas point.
  RectTransform& rootRect = RectTransform::Of(root->sceneObject());
  Vector3 world;
  if (!rootRect.ScreenPointToWorldPoint(screenPoint, eye, world)) return false;
  const Vector3 local = root->transform().InverseTransformPoint(world);
  const Rect area = rootRect.canvasRect();
  const Vector2 rootPivot = area.position() + Vector2::Scale(area.size(), rootRect.pivot);
  return rectTransform().canvasRect().Contains(rootPivot + Vector2{local.x, local.y});
}

}  // namespace skiff::engine
