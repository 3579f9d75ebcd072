// EventSystem: turns pointer input into events on UI objects.
//
// Input is injected (by the client's window presenter, the client's own automation or a test)
// and queued; the enabled event system that was enabled last processes the queue in its
// Update, so the handlers run inside the frame like any component code. For each pointer event
// it ray-casts onto the graphics of all root canvases, topmost canvas first and within a canvas
// the graphic drawn last first (depth-first hierarchy order); the first hit's object is where
// the event starts, and the handler is the first object from there up the parents that has an
// enabled component implementing the event's interface (all such components on that object get
// the call). Pointer down goes to the down handler; the press belongs to it (or, without one,
// to the click handler). Pointer up goes to the pressed object, and a click follows when the
// click handler under the release is the pressed object and no drag took the press. A drag
// begins once the pointer has moved pixelDragThreshold pixels from the press. World objects
// come after the graphics, through the enabled pointer raycasters (PointerRaycaster.h).
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/EventData.h"

namespace skiff::engine {

class Graphic;
class RectTransform;

struct RaycastResult {
  Graphic* graphic = nullptr;
  SceneObject* sceneObject = nullptr;
  Camera* camera = nullptr;  // the camera of the graphic's canvas; none for an overlay
  float distance = 0;        // from the camera, for a world object a raycaster found
};

class EventSystem : public Component {
 public:
  int pixelDragThreshold = 10;

  // The system that processes input: the one enabled last, or nullptr.
  static EventSystem* current();

  // Input for the next Update, in order. Screen pixels, origin bottom-left.
  void PointerDown(Vector2 screenPoint);
  void PointerMove(Vector2 screenPoint);
  void PointerUp(Vector2 screenPoint);
  void Click(Vector2 screenPoint);
  // A click at the centre of the object's screen rectangle (what a finger tapping it does).
  void Click(const RectTransform& target);

  // The graphics under screenPoint, topmost first, then the raycasters' hits.
  std::vector<RaycastResult> RaycastAll(Vector2 screenPoint) const;
  // Whether the pointer's last position is over a UI graphic.
  bool IsPointerOverGameObject() const;

  // The object from start upwards that has an enabled component implementing Handler.
  template <class Handler>
  static SceneObject* GetEventHandler(SceneObject* start) {
    for (SceneObject* o = start; o != nullptr; o = o->parent())
      if (!HandlersOn<Handler>(*o).empty()) return o;
    return nullptr;
  }
  template <class Handler>
  static std::vector<Handler*> HandlersOn(const SceneObject& object) {
    std::vector<Handler*> found;
    if (!object.activeInHierarchy()) return found;
    for (const auto& c : object.components())
      if (c->isActiveAndEnabled())
        if (auto* h = dynamic_cast<Handler*>(c.get())) found.push_back(h);
    return found;
  }

  void Update() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  enum class Kind { Down, Move, Up };
  struct Input {
    Kind kind;
    Vector2 position;
  };

  void Process(const Input& input);
  void ProcessDown(Vector2 position);
  void ProcessMove(Vector2 position);
  void ProcessUp(Vector2 position);
  RaycastResult HitAt(Vector2 position) const;
  void Enter(const RaycastResult& hit);

  std::vector<Input> pending_;
  PointerEventData pointer_;
  bool pressed_ = false;
  Vector2 lastPosition_;
  bool hasPosition_ = false;
};

}  // namespace skiff::engine
