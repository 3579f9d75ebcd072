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

float DepthFrom(const Camera& camera, const Component& what) {
  return camera.worldToCameraMatrix().MultiplyPoint3x4(what.transform().position()).z;
}
}  // namespace

std::vector<DrawItem> BuildDrawList(const Camera& camera) {
  struct Entry {
    DrawItem item;
    size_t withinCanvas;
  };
  std::vector<Entry> entries;
  for (Renderer* r : Renderer::enabledRenderers()) {
    if (!r->isActiveAndEnabled() || !camera.cullingMask.Contains(r->sceneObject().layer())) continue;
    const SortingKey key{SortingLayer::GetLayerValueFromID(r->sortingLayerID), r->sortingOrder, DepthFrom(camera, *r),
                         r->enableSequence()};
    entries.push_back({{r, r, nullptr, nullptr, key}, 0});
  }
  for (Canvas* canvas : Canvas::RootCanvasesTopFirst()) {
    if (!Sees(camera, *canvas) || !camera.cullingMask.Contains(canvas->sceneObject().layer())) continue;
    const float distance = canvas->effectiveRenderMode() == RenderMode::ScreenSpaceCamera ? canvas->planeDistance
                                                                                          : DepthFrom(camera, *canvas);
    const SortingKey key{SortingLayer::GetLayerValueFromID(canvas->sortingLayerID), canvas->sortingOrder, distance,
                         canvas->enableSequence()};
    size_t index = 0;
    for (Graphic* g : canvas->sceneObject().GetComponentsInChildren<Graphic>()) {
      if (!g->isActiveAndEnabled()) continue;
      const Canvas* own = g->canvas();
      if (own == nullptr || !camera.cullingMask.Contains(own->sceneObject().layer())) continue;
      entries.push_back({{g, nullptr, g, canvas, key}, index++});
    }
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
