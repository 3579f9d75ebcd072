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
// begins once the pointer has moved pixelDragThreshold pixels from the press (at once when the
// potential-drag handler cleared useDragThreshold); at the release of a drag the object under
// the pointer gets the drop, then the dragged object the drag's end. World objects come after
// the graphics, through the enabled pointer raycasters (PointerRaycaster.h).
//
// Enter and exit: when the object under a pointer changes, every object from the old one up to
// (not including) the first parent both share gets the exit, then every object from the new one
// up to it the enter, each on its own components only. A lifted touch leaves everything.
// Scroll goes to the first scroll handler from the object under the pointer upwards.
//
// Selection: a press selects the first object from the one hit upwards that has a select or a
// move handler, or deselects when there is none (EventData.h).
// Keyboard: text and keys are queued with the pointer input, in order, and go to the selected
// object's text-input handlers (nothing selected: they are dropped).
// Axis moves (a stick, the arrow keys) go as move events to the selected object, the first move
// handler from it upwards. A zero move is not sent.
//
// Pointers: the mouse (PointerDown/Move/Up) and any number of touches by finger id, each with
// its own press, drag and record; touches are listed in the order they went down.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/EventData.h"
#include "engine/ui/ExecuteEvents.h"

namespace skiff::engine {

class Graphic;
class RectTransform;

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
  // A wheel turn (or two-finger pan) of scrollDelta with the mouse at screenPoint.
  void Scroll(Vector2 screenPoint, Vector2 scrollDelta);
  // Touches by finger id (0 and up; a negative id is refused with an error line).
  void TouchDown(int fingerId, Vector2 screenPoint);
  void TouchMove(int fingerId, Vector2 screenPoint);
  void TouchUp(int fingerId, Vector2 screenPoint);

  // Typed text (UTF-8) and editing keys for the selected object, processed in the next Update.
  void TextInput(std::string utf8);
  void KeyDown(KeyCode key, bool shift = false, bool control = false);
  // A move of the navigation axes, for the selected object.
  void Move(Vector2 moveVector);
  // The object that has the keyboard and the axes, or nullptr. Setting it deselects the one
  // before at once.
  SceneObject* currentSelectedGameObject() const { return selected_.get(); }
  void SetSelectedGameObject(SceneObject* object);
  // Left, Right, Up or Down by the larger component; None for zero.
  static MoveDirection DirectionOf(Vector2 moveVector);

  // Finger ids of the touches down now (as processed), first pressed first.
  const std::vector<int>& activeTouches() const { return activeTouches_; }
  // The record of a pointer the system knows (the mouse once it moved, a touch while down).
  const PointerEventData* GetPointerEventData(int pointerId) const;

  // The graphics under screenPoint, topmost first, then the raycasters' hits.
  std::vector<RaycastResult> RaycastAll(Vector2 screenPoint) const;
  // Whether the mouse's last position is over a UI graphic.
  bool IsPointerOverGameObject() const;
  // Whether that pointer's last position (a touch's while it is down) is over a UI graphic.
  bool IsPointerOverGameObjectWithId(int pointerId) const;

  // The object from start upwards that has an enabled component implementing Handler.
  template <class Handler>
  static SceneObject* GetEventHandler(SceneObject* start) {
    return ExecuteEvents::GetEventHandler<Handler>(start);
  }
  template <class Handler>
  static std::vector<Handler*> HandlersOn(const SceneObject& object) {
    return ExecuteEvents::HandlersOn<Handler>(object);
  }

  void Update() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  enum class Kind { Down, Move, Up, Scroll, Text, Key, Axis };
  struct Input {
    Kind kind;
    int pointerId;
    Vector2 position;
    Vector2 scrollDelta;
    std::string text;
    KeyEventData key;
  };
  struct Pointer {
    PointerEventData data;
    bool pressed = false;
  };

  void Queue(Kind kind, int pointerId, Vector2 position, Vector2 scrollDelta = {});
  void Process(const Input& input);
  void ProcessKeyboard(const Input& input);
  void ProcessDown(Pointer& pointer, Vector2 position);
  void ProcessMove(Pointer& pointer, Vector2 position);
  void ProcessUp(Pointer& pointer, Vector2 position);
  void ProcessScroll(Pointer& pointer, Vector2 scrollDelta);
  void ProcessAxis(Vector2 moveVector);
  // What a press on `hit` selects: the first object upwards with a select or a move handler.
  static SceneObject* SelectableAt(SceneObject* hit);
  RaycastResult HitAt(Vector2 position) const;
  void Enter(Pointer& pointer, const RaycastResult& hit);
  void ExitAndEnter(PointerEventData& data, SceneObject* entered);

  std::vector<Input> pending_;
  std::map<int, Pointer> pointers_;
  std::vector<int> activeTouches_;
  Ref<SceneObject> selected_;
};

}  // namespace skiff::engine
