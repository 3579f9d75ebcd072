// What the event system hands to pointer handlers, and the handler interfaces components
// implement to receive them (a Button implements the click, a Lua-bound component may
// implement any of them). Positions are screen pixels, origin bottom-left. The cameras are those
// of the canvases hit (none for an overlay canvas), so a handler converts positions to world
// points through the camera that saw the object (RectTransform::ScreenPointToWorldPoint).
//
// Every pointer has its own record for as long as it is known: the mouse has pointerId -1,
// each injected touch its finger id (0 and up). A record is reused for the pointer's next
// event, so a handler copies what it wants to keep.
#pragma once

#include <string>

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/ui/Camera.h"

namespace skiff::engine {

class Graphic;

// One thing under a pointer: a UI graphic, or a world object a raycaster found.
struct RaycastResult {
  Graphic* graphic = nullptr;
  SceneObject* sceneObject = nullptr;
  Camera* camera = nullptr;  // the camera of the graphic's canvas; none for an overlay
  float distance = 0;        // from the camera, for a world object a raycaster found
  bool isValid() const { return sceneObject != nullptr; }
};

enum class InputButton { Left = 0, Right = 1, Middle = 2 };

struct PointerEventData {
  static constexpr int kMousePointerId = -1;

  int pointerId = kMousePointerId;
  InputButton button = InputButton::Left;
  Vector2 position;
  Vector2 pressPosition;
  Vector2 delta;                        // movement since the previous pointer event
  Vector2 scrollDelta;                  // the wheel's (or a two-finger pan's) amount, for scroll events
  Ref<SceneObject> pointerEnter;        // the object hit under the pointer now
  Ref<SceneObject> pointerPress;        // the object that took the press (down or click handler)
  Ref<SceneObject> rawPointerPress;     // the object hit at the press
  Ref<SceneObject> pointerDrag;         // the object that takes drag events
  Ref<Camera> pressEventCamera;         // the camera the press was seen through
  Ref<Camera> enterEventCamera;         // the camera the latest hit was seen through
  RaycastResult pointerCurrentRaycast;  // the topmost hit of the latest event
  RaycastResult pointerPressRaycast;    // the topmost hit of the press
  bool dragging = false;
  bool eligibleForClick = false;
  // A drag handler may clear it in its potential-drag handler to drag from the first pixel.
  bool useDragThreshold = true;
  int clickCount = 0;
  // Set by a handler that consumed the event; the system does not read it.
  bool used = false;

  bool IsPointerMoving() const { return delta.sqrMagnitude() > 0.0f; }
};

// A move of the navigation axes (a gamepad stick, the arrow keys), sent to the selected object.
enum class MoveDirection { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

struct AxisEventData {
  Vector2 moveVector;
  MoveDirection moveDir = MoveDirection::None;
  Ref<SceneObject> selectedObject;
  bool used = false;
};

struct IPointerEnterHandler {
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& eventData) = 0;
};
struct IPointerExitHandler {
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& eventData) = 0;
};
struct IPointerDownHandler {
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
struct IPointerUpHandler {
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
struct IPointerClickHandler {
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
// At the press, to the object that would take a drag: the moment to stop a running motion.
struct IInitializePotentialDragHandler {
  virtual ~IInitializePotentialDragHandler() = default;
  virtual void OnInitializePotentialDrag(PointerEventData& eventData) = 0;
};
struct IBeginDragHandler {
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
struct IDragHandler {
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& eventData) = 0;
};
struct IEndDragHandler {
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& eventData) = 0;
};
// At the release of a drag, to the object under the pointer (before the drag's end).
struct IDropHandler {
  virtual ~IDropHandler() = default;
  virtual void OnDrop(PointerEventData& eventData) = 0;
};
struct IMoveHandler {
  virtual ~IMoveHandler() = default;
  virtual void OnMove(AxisEventData& eventData) = 0;
};
struct IScrollHandler {
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEventData& eventData) = 0;
};

// Keyboard focus: the event system's selected object gets the typed text and the editing keys.
// A press selects the first object from the one hit upwards that has a select handler (and
// deselects the one before); a press on anything else deselects.
enum class KeyCode { Backspace, Delete, LeftArrow, RightArrow, Home, End, Return, Escape, A };
struct KeyEventData {
  KeyCode key = KeyCode::Return;
  bool shift = false;
  bool control = false;
};
struct ISelectHandler {
  virtual ~ISelectHandler() = default;
  virtual void OnSelect() = 0;
};
struct IDeselectHandler {
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect() = 0;
};
struct ITextInputHandler {
  virtual ~ITextInputHandler() = default;
  // Text the player typed (UTF-8, already composed: one call a committed piece).
  virtual void OnTextInput(const std::string& text) = 0;
  virtual void OnKey(const KeyEventData& key) = 0;
};

}  // namespace skiff::engine
