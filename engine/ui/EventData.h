// What the event system hands to pointer handlers, and the handler interfaces components
// implement to receive them (a Button implements the click, a Lua-bound component may
// implement any of them). Positions are screen pixels, origin bottom-left.
#pragma once

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"

namespace skiff::engine {

struct PointerEventData {
  Vector2 position;
  Vector2 pressPosition;
  Vector2 delta;                     // movement since the previous pointer event
  Ref<SceneObject> pointerEnter;     // the object hit under the pointer now
  Ref<SceneObject> pointerPress;     // the object that took the press (down or click handler)
  Ref<SceneObject> rawPointerPress;  // the object hit at the press
  Ref<SceneObject> pointerDrag;      // the object that takes drag events
  bool dragging = false;
  bool eligibleForClick = false;
  int clickCount = 0;
  // Set by a handler that consumed the event; the system does not read it.
  bool used = false;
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

}  // namespace skiff::engine
