// Canvas: the root of a tree of UI graphics. A root canvas in screen space covers the whole
// screen; its size in canvas units is the screen divided by the scale factor of the
// CanvasScaler on the same object (1 without one). Canvases nested in another canvas belong to
// it: their graphics are drawn and hit as part of the root's tree.
//
// Draw order, bottom to top, which is also the reverse of the hit order: world-space canvases,
// then camera-space canvases by their camera's depth, then overlay canvases; within the same
// group by sorting layer (Sorting.h), then sortingOrder, then (camera space) the nearer plane,
// then the canvas enabled later.
// A camera-space canvas without a camera is drawn as an overlay.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Sorting.h"

namespace skiff::engine {

class Camera;

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

class Canvas : public Component {
 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  Ref<Camera> worldCamera;
  int sortingLayerID = 0;
  int sortingOrder = 0;
  float planeDistance = 100.0f;
  // A nested canvas that sorts by its own sorting layer and order instead of drawing in its
  // parent's hierarchy order.
  bool overrideSorting = false;

  ~Canvas() override;

  std::string sortingLayerName() const { return SortingLayer::IDToName(sortingLayerID); }
  // An unknown name is refused with an error line naming it; the layer stays.
  void SetSortingLayerName(std::string_view name);
  unsigned long long enableSequence() const { return enableSequence_; }

  bool isRootCanvas() const;
  Canvas* rootCanvas();
  // Pixels per canvas unit (the root's scaler decides for nested canvases).
  float scaleFactor() const;
  // The screen in canvas units.
  Vector2 size() const;
  // The mode this canvas is drawn in: camera space without a camera counts as an overlay.
  RenderMode effectiveRenderMode() const;
  // The camera pointers see this canvas through: none for an overlay, else worldCamera.
  Camera* eventCamera() const;

  // Enabled root canvases of active objects, the topmost (hit first) first.
  static std::vector<Canvas*> RootCanvasesTopFirst();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  unsigned long long enableSequence_ = 0;
};

}  // namespace skiff::engine
