/*
 * Both masks call RectTransform::Of for their object on waking, and whether a Mask takes effect is
 * worked out afresh on each call, with nothing cached.
 */
#include "engine/ui/Mask.h"

#include "engine/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace skiff::engine {

void RectMask::Awake() { RectTransform::Of(sceneObject()); }

void Mask::Awake() { RectTransform::Of(sceneObject()); }

Graphic* Mask::graphic() const { return sceneObject().GetComponent<Graphic>(); }

bool Mask::MaskEnabled() const {
  if (!isActiveAndEnabled()) return false;
  const Graphic* g = graphic();
  return g != nullptr && g->isActiveAndEnabled();
}

}  // namespace skiff::engine
