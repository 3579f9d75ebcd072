#include "engine/ui/DrawList.h"

#include <algorithm>

#include "engine/SceneObject.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Renderer.h"

namespace skiff::engine {

namespace {
bool Sees(const Camera& camera, const Canvas& canvas) {
  switch (canvas.effectiveRenderMode()) {
    case RenderMode::ScreenSpaceOverlay:
      return false;
    case RenderMode::ScreenSpaceCamera:
      return canvas.worldCamera.get() == &camera;
    case RenderMode::WorldSpace:
      return true;
  }
  return false;
}

float DepthFrom(const Matrix4x4& view, const Component& what) {
  return view.MultiplyPoint3x4(what.transform().position()).z;
}

// The graphic's object and every canvas from it up to the root are on layers in the mask, so a
// nested canvas on an excluded layer takes its whole subtree with it.
bool InMask(LayerMask mask, const Graphic& graphic, const Canvas& root) {
  const SceneObject* object = &graphic.sceneObject();
  if (!mask.Contains(object->layer())) return false;
  for (; object != nullptr; object = object->parent()) {
    if (object->GetComponent<Canvas>() != nullptr && !mask.Contains(object->layer())) return false;
    if (object == &root.sceneObject()) return true;
  }
  return false;
}
}  // namespace

bool DrawsGraphic(const Camera& camera, const Graphic& graphic) {
  if (!graphic.isActiveAndEnabled()) return false;
  const Canvas* own = graphic.canvas();
  if (own == nullptr) return false;
  const Canvas* root = const_cast<Canvas*>(own)->rootCanvas();
  return Sees(camera, *root) && InMask(camera.cullingMask, graphic, *root);
}

std::vector<DrawItem> BuildDrawList(const Camera& camera) {
  struct Entry {
    DrawItem item;
    size_t withinCanvas;
  };
  std::vector<Entry> entries;
  const Matrix4x4 view = camera.worldToCameraMatrix();
  for (Renderer* r : Renderer::enabledRenderers()) {
    if (!r->isActiveAndEnabled() || !camera.cullingMask.Contains(r->sceneObject().layer())) continue;
    const SortingKey key{SortingLayer::GetLayerValueFromID(r->sortingLayerID), r->sortingOrder, DepthFrom(view, *r),
                         r->enableSequence()};
    entries.push_back({{r, r, nullptr, nullptr, key}, 0});
  }
  for (Canvas* canvas : Canvas::RootCanvasesTopFirst()) {
    if (!Sees(camera, *canvas) || !camera.cullingMask.Contains(canvas->sceneObject().layer())) continue;
    const float distance = canvas->effectiveRenderMode() == RenderMode::ScreenSpaceCamera ? canvas->planeDistance
                                                                                          : DepthFrom(view, *canvas);
    const SortingKey key{SortingLayer::GetLayerValueFromID(canvas->sortingLayerID), canvas->sortingOrder, distance,
                         canvas->enableSequence()};
    size_t index = 0;
    for (Graphic* g : canvas->sceneObject().GetComponentsInChildren<Graphic>())
      if (g->isActiveAndEnabled() && InMask(camera.cullingMask, *g, *canvas))
        entries.push_back({{g, nullptr, g, canvas, key}, index++});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.item.key < b.item.key) return true;
    if (b.item.key < a.item.key) return false;
    return a.withinCanvas < b.withinCanvas;
  });
  std::vector<DrawItem> list;
  list.reserve(entries.size());
  for (const Entry& e : entries) list.push_back(e.item);
  return list;
}

}  // namespace skiff::engine
