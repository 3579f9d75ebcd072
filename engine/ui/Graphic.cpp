#include "engine/ui/Graphic.h"

#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace skiff::engine {

void Graphic::Awake() { RectTransform::Of(sceneObject()); }

RectTransform& Graphic::rectTransform() { return RectTransform::Of(sceneObject()); }

Canvas* Graphic::canvas() const { return sceneObject().GetComponentInParent<Canvas>(); }

bool Graphic::Raycast(Vector2 screenPoint) {
  if (!raycastTarget || !isActiveAndEnabled() || canvas() == nullptr) return false;
  return rectTransform().screenRect().Contains(screenPoint);
}

}  // namespace skiff::engine
