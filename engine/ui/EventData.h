// What the event system hands to pointer handlers, and the handler interfaces components
// implement to receive them (a Button implements the click, a Lua-bound component may
// implement any of them). Positions are screen pixels, origin bottom-left. The cameras are those
// of the canvases hit (none for an overlay canvas), so a handler converts positions to world
// points through the camera that saw the object (RectTransform::ScreenPointToWorldPoint).
#pragma once

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/ui/Camera.h"

namespace skiff::engine {

struct PointerEventData {
  Vector2 position;
  Vector2 pressPosition;
  Vector2 delta;                     // movement since the previous pointer event
  Ref<SceneObject> pointerEnter;     // the object hit under the pointer now
  Ref<SceneObject> pointerPress;     // the object that took the press (down or click handler)
  Ref<SceneObject> rawPointerPress;  // the object hit at the press
  Ref<SceneObject> pointerDrag;      // the object that takes drag events
  Ref<Camera> pressEventCamera;      // the camera the press was seen through
  Ref<Camera> enterEventCamera;      // the camera the latest hit was seen through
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
