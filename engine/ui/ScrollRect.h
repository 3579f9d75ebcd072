// ScrollRect: moves a content rectangle behind a viewport by dragging, the wheel, inertia and
// code, and keeps scrollbars in step.
//
// Geometry is in canvas units. The content's bounds are its rectangle, widened to the
// viewport's size about the content's pivot where it is smaller (so small content rests by its
// pivot). The offset on an axis is what would bring the content back to covering the viewport:
// viewMin - contentMin when the content starts after the view, viewMax - contentMax when it
// ends before it, else 0. normalizedPosition is (viewMin - contentMin) / (contentSize -
// viewSize) per axis: 0 shows the left or bottom end, 1 the right or top end.
//
// Dragging: the content follows the pointer from where it was at the drag's start (screen
// pixels divided by the canvas's scale factor). Beyond the bounds, Clamped stops at the edge,
// Unrestricted goes on, and Elastic lets the excess e show as e * view / (view + |e|), so it
// can never pull further than one viewport's size.
// After the frame's updates (LateUpdate, dt = the frame's unscaled time), while not dragged,
// per axis:
//   Elastic with an offset o: the remaining offset becomes o * exp(-dt / elasticity) (snapped
//     to the edge under 0.01 units, at once when elasticity <= 0), and the axis's velocity 0;
//   otherwise with inertia: v = v * decelerationRate^dt (0 under 1 unit per second), then the
//     content moves v * dt (Clamped stops it at the edge);
//   without inertia the velocity is 0.
// While dragged with inertia, the velocity is the frame's movement divided by dt, so a flick
// goes on after the release at the speed of its last frame.
// The wheel moves the content by -scrollDelta * scrollSensitivity (a turn up shows what is
// above); a rect scrolling only one way takes the larger component of the wheel.
// Whenever the content or its bounds moved in a frame, the scrollbars get size (view - |o|) /
// content and value the normalized position, and onValueChanged runs with normalizedPosition;
// a scrollbar moved by the player sets the normalized position in turn.
#pragma once

#include "engine/Callback.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/ui/EventData.h"

namespace skiff::engine {

class RectTransform;
class Scrollbar;

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

  // The settings templates and Lua both name, one list for both (each builder has
  // Field(name, member) returning itself).
  template <class Builder>
  static decltype(auto) Settings(Builder&& fields) {
    return fields.Field("content", &ScrollRect::content)
        .Field("viewport", &ScrollRect::viewport)
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("movementType", &ScrollRect::movementType)
        .Field("elasticity", &ScrollRect::elasticity)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate)
        .Field("scrollSensitivity", &ScrollRect::scrollSensitivity)
        .Field("horizontalScrollbar", &ScrollRect::horizontalScrollbar)
        .Field("verticalScrollbar", &ScrollRect::verticalScrollbar);
  }

  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  // the scroll rect's own rectangle when unset
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;
  float scrollSensitivity = 1.0f;
  Ref<Scrollbar> horizontalScrollbar;
  Ref<Scrollbar> verticalScrollbar;
  EventList<Vector2> onValueChanged;
  Vector2 velocity;  // canvas units per second

  Vector2 normalizedPosition() const;
  void SetNormalizedPosition(Vector2 position);
  float horizontalNormalizedPosition() const { return NormalizedOn(0); }
  void SetHorizontalNormalizedPosition(float value) { SetNormalizedOn(0, value); }
  float verticalNormalizedPosition() const { return NormalizedOn(1); }
  void SetVerticalNormalizedPosition(float value) { SetNormalizedOn(1, value); }
  void StopMovement() { velocity = Vector2::zero(); }
  bool dragging() const { return dragging_; }

  void OnInitializePotentialDrag(PointerEventData& eventData) override;
  void OnBeginDrag(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnEndDrag(PointerEventData& eventData) override;
  void OnScroll(PointerEventData& eventData) override;
  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

 private:
  struct Bounds1 {
    float min = 0, max = 0;
    float size() const { return max - min; }
  };
  RectTransform& viewRect() const;
  Bounds1 ViewBounds(int axis) const;
  Bounds1 ContentBounds(int axis) const;
  // The offset on axis if the content were moved by shift.
  float OffsetOn(int axis, float shift) const;
  float NormalizedOn(int axis) const;
  void SetNormalizedOn(int axis, float value);
  bool Moves(int axis) const { return axis == 0 ? horizontal : vertical; }
  void SetContentPosition(Vector2 position);
  void UpdateScrollbars();
  float CanvasScale() const;
  // Listens to the scrollbars set now (they may be set after the rect was enabled).
  void HookScrollbars();
  void UnhookScrollbars();

  bool dragging_ = false;
  Vector2 pointerStart_;
  Vector2 contentStart_;
  Vector2 previousPosition_;
  Rect previousContent_;
  Rect previousView_;
  bool hasPrevious_ = false;
  Ref<Scrollbar> hookedHorizontal_;
  Ref<Scrollbar> hookedVertical_;
};

}  // namespace skiff::engine
