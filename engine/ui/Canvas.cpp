/*
 * Keeps a list of enabled canvases and answers how a canvas nests, scales and sorts from the live
 * object tree, caching nothing but the enable sequence. OnEnable enters a canvas in the list,
 * OnDisable and the destructor take it out, and RootCanvasesTopFirst filters and sorts what is
 * there. Scale and size both climb to the root canvas first, so nested canvases share its answer.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <tuple>

#include "engine/SceneObject.h"
#include "engine/ui/Camera.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"

namespace skiff::engine {

namespace {
std::vector<Canvas*>& EnabledCanvases() {
  static std::vector<Canvas*> canvases;
  return canvases;
}

void Forget(Canvas* canvas) {
  auto& all = EnabledCanvases();
  all.erase(std::remove(all.begin(), all.end(), canvas), all.end());
}
}  // namespace

// The list holds plain pointers, so a dying canvas must leave it or later sorts would read freed
// memory.
Canvas::~Canvas() { Forget(this); }

void Canvas::Awake() { RectTransform::Of(sceneObject()); }

void Canvas::OnEnable() {
  // Dropping any old entry first keeps one entry per canvas even when it is enabled twice in a
  // row.
  Forget(this);
  enableSequence_ = NextDrawSequence();
  EnabledCanvases().push_back(this);
}

void Canvas::OnDisable() { Forget(this); }

void Canvas::SetSortingLayerName(std::string_view name) {
  SortingLayer::AssignByName(sortingLayerID, name, "canvas on \"" + sceneObject().name() + "\"");
}

bool Canvas::isRootCanvas() const {
  for (SceneObject* up = sceneObject().parent(); up != nullptr; up = up->parent())
    if (up->GetComponent<Canvas>()) return false;
  return true;
}

Canvas* Canvas::rootCanvas() {
  // Each canvas found higher up replaces the last, so the outermost wins.
  Canvas* root = this;
  for (SceneObject* up = sceneObject().parent(); up != nullptr; up = up->parent())
    if (auto* c = up->GetComponent<Canvas>()) root = c;
  return root;
}

float Canvas::scaleFactor() const {
  const Canvas* root = const_cast<Canvas*>(this)->rootCanvas();
  if (root->renderMode == RenderMode::WorldSpace) return 1.0f;
  if (auto* scaler = root->sceneObject().GetComponent<CanvasScaler>(); scaler && scaler->enabled())
    return scaler->ComputedScaleFactor();
  return 1.0f;
}

Vector2 Canvas::size() const {
  const float scale = scaleFactor();
  // A 1920 by 1080 screen at scale 2 gives 960 by 540 units.
  return {static_cast<float>(Screen::width()) / scale, static_cast<float>(Screen::height()) / scale};
}

RenderMode Canvas::effectiveRenderMode() const {
  if (renderMode == RenderMode::ScreenSpaceCamera && !worldCamera) return RenderMode::ScreenSpaceOverlay;
  return renderMode;
}

Camera* Canvas::eventCamera() const {
  return effectiveRenderMode() == RenderMode::ScreenSpaceOverlay ? nullptr : worldCamera.get();
}

std::vector<Canvas*> Canvas::RootCanvasesTopFirst() {
  std::vector<Canvas*> roots;
  for (Canvas* c : EnabledCanvases())
    if (c->isActiveAndEnabled() && c->isRootCanvas()) roots.push_back(c);
  auto drawKey = [](const Canvas* c) {
    const RenderMode mode = c->effectiveRenderMode();
    const int layer = mode == RenderMode::ScreenSpaceOverlay ? 2 : (mode == RenderMode::ScreenSpaceCamera ? 1 : 0);
    const float cameraDepth = mode == RenderMode::ScreenSpaceOverlay || !c->worldCamera ? 0.0f : c->worldCamera->depth;
    // The sort is descending, so the distance is negated: a plane at 10 gives -10, which beats
    // -100 and comes out on top.
    const float nearness = mode == RenderMode::ScreenSpaceCamera ? -c->planeDistance : 0.0f;
    return std::make_tuple(layer, cameraDepth, SortingLayer::GetLayerValueFromID(c->sortingLayerID), c->sortingOrder,
                           nearness, c->enableSequence_);
  };
  std::sort(roots.begin(), roots.end(), [&](const Canvas* a, const Canvas* b) { return drawKey(a) > drawKey(b); });
  return roots;
}

}  // namespace skiff::engine
