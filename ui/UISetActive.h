// Showing and hiding UI without switching objects on and off where possible: a real switch
// re-runs the life cycle of every component below and rebuilds layouts. A canvas is hidden by
// moving it to a layer no camera draws; graphics without a canvas of their own are culled (not
// drawn, not hit) and marked for a material rebuild. Hidden objects stay switched on, so their
// components keep running. Main thread only: the scratch lists make it non-reentrant.
#pragma once

namespace skiff::engine {
class CanvasGroup;
class SceneObject;
}  // namespace skiff::engine

namespace skiff::ui {

class UISetActive {
 public:
  // Layers of visible and hidden canvases ("UI" and "Hidden" at start).
  static int UILayer;
  static int HiddenLayer;

  // Alpha 1 and blocking input when active; alpha 0 and letting input through otherwise.
  static void SetActive(engine::CanvasGroup* group, bool active);
  // Switches the object on or off.
  static void SetUIActive(engine::SceneObject* go, bool active);
  // The cheapest means: a switched-off object is switched the ordinary way; one with a canvas
  // moves its canvases' objects (its own and its switched-on descendants') between the layers;
  // otherwise the graphics there are culled or unculled.
  static void SetUIActiveFast(engine::SceneObject* go, bool active);
};

}  // namespace skiff::ui
