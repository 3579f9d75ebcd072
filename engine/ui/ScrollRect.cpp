/*
 * Input handlers and LateUpdate move the content by changing its anchoredPosition, with OffsetOn
 * measuring how far it has left the viewport. A drag computes the position from where pointer and
 * content began, the wheel steps it, and LateUpdate applies spring or inertia when no drag is on.
 * LateUpdate then compares the rectangles with the last frame's and, on a change, sets the
 * scrollbars without notification before telling listeners. Scrollbars report back through
 * SetNormalizedOn, so that silent update keeps the two from driving each other in a loop.
 */
#include "engine/ui/ScrollRect.h"

#include <cmath>

#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Scrollbar.h"

namespace skiff::engine {

namespace {
float& On(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float On(const Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
constexpr float kSnapDistance = 0.01f;
constexpr float kStopSpeed = 1.0f;

// What of an excess e beyond the edge shows while dragging elastically.
float Rubber(float excess, float view) {
  // Without a view size the division below could be 0 / 0. With a view of 400, an excess of 100
  // shows as 100 * 400 / 500 = 80.
  if (!(view > 0.0f)) return 0.0f;
  return excess * view / (view + std::fabs(excess));
}
}  // namespace

RectTransform& ScrollRect::viewRect() const {
  if (RectTransform* v = viewport.get()) return *v;
  // Of adds a RectTransform when the object has none, so even this const query can change the
  // object.
  return RectTransform::Of(sceneObject());
}

float ScrollRect::CanvasScale() const {
  const Canvas* canvas = viewRect().canvas();
  const float scale = canvas ? canvas->scaleFactor() : 1.0f;
  // OnDrag divides by this, so a zero or negative scale falls back to 1.
  return scale > 0.0f ? scale : 1.0f;
}

ScrollRect::Bounds1 ScrollRect::ViewBounds(int axis) const {
  const Rect r = viewRect().canvasRect();
  return axis == 0 ? Bounds1{r.x, r.x + r.width} : Bounds1{r.y, r.y + r.height};
}

ScrollRect::Bounds1 ScrollRect::ContentBounds(int axis) const {
  const RectTransform* c = content.get();
  if (c == nullptr) return ViewBounds(axis);
  const Rect r = c->canvasRect();
  Bounds1 b = axis == 0 ? Bounds1{r.x, r.x + r.width} : Bounds1{r.y, r.y + r.height};
  const float view = ViewBounds(axis).size();
  // Content 100 long in a view of 300 grows by 200, split by the pivot: pivot 1 puts all of it
  // below min, so the content rests at the view's upper end.
  if (b.size() < view) {
    const float grow = view - b.size();
    const float pivot = On(c->pivot, axis);
    b.min -= grow * pivot;
    b.max += grow * (1.0f - pivot);
  }
  return b;
}

float ScrollRect::OffsetOn(int axis, float shift) const {
  if (movementType == MovementType::Unrestricted || !Moves(axis)) return 0.0f;
  const Bounds1 view = ViewBounds(axis);
  Bounds1 c = ContentBounds(axis);
  c.min += shift;
  c.max += shift;
  // Widened content is at least as long as the view, so a gap can show at only one end. A view of
  // 0..300 and content of 20..620 give -20.
  if (c.min > view.min) return view.min - c.min;
  if (c.max < view.max) return view.max - c.max;
  return 0.0f;
}

float ScrollRect::NormalizedOn(int axis) const {
  const Bounds1 view = ViewBounds(axis);
  const Bounds1 c = ContentBounds(axis);
  const float room = c.size() - view.size();
  // Without room to scroll the division below would be by zero. Otherwise a view of 0..300 over
  // content of -150..450 gives 150 / 300 = 0.5.
  if (room <= 0.0f) return view.min > c.min ? 1.0f : 0.0f;
  return (view.min - c.min) / room;
}

void ScrollRect::SetNormalizedOn(int axis, float value) {
  RectTransform* c = content.get();
  if (c == nullptr) return;
  const Bounds1 view = ViewBounds(axis);
  const Bounds1 bounds = ContentBounds(axis);
  const float room = bounds.size() - view.size();
  // Inverts NormalizedOn: with view min 0, room 300 and content min -150, a value of 0.25 wants
  // min at -75, a shift of 75. The value is not clamped, so one outside 0..1 places the content
  // past its edge.
  const float wantedMin = view.min - value * room;
  const float shift = wantedMin - bounds.min;
  // A request for the present position leaves the velocity alone, so inertia goes on.
  if (std::fabs(shift) < 1e-4f) return;
  Vector2 p = c->anchoredPosition;
  On(p, axis) += shift;
  c->anchoredPosition = p;
  On(velocity, axis) = 0.0f;
}

Vector2 ScrollRect::normalizedPosition() const { return {NormalizedOn(0), NormalizedOn(1)}; }

void ScrollRect::SetNormalizedPosition(Vector2 position) {
  SetNormalizedOn(0, position.x);
  SetNormalizedOn(1, position.y);
}

void ScrollRect::SetContentPosition(Vector2 position) {
  RectTransform* c = content.get();
  if (c == nullptr) return;
  Vector2 p = c->anchoredPosition;
  if (horizontal) p.x = position.x;
  if (vertical) p.y = position.y;
  c->anchoredPosition = p;
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& eventData) {
  (void)eventData;
  velocity = Vector2::zero();
}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
  if (eventData.button != InputButton::Left || !isActiveAndEnabled() || !content) return;
  pointerStart_ = eventData.position;
  contentStart_ = content->anchoredPosition;
  dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
  if (!dragging_ || !content) return;
  const float scale = CanvasScale();
  // Taken from the drag's start rather than the last position, so the rubber reduction below is
  // not applied on top of itself frame after frame.
  Vector2 position{contentStart_.x + (eventData.position.x - pointerStart_.x) / scale,
                   contentStart_.y + (eventData.position.y - pointerStart_.y) / scale};
  const Vector2 now = content->anchoredPosition;
  for (int axis = 0; axis < 2; ++axis) {
    const float offset = OffsetOn(axis, On(position, axis) - On(now, axis));
    if (offset == 0.0f) continue;
    // A target 100 past the edge of a 300 view has offset -100: atEdge takes the 100 off and
    // Rubber puts back 100 * 300 / 400 = 75.
    const float atEdge = On(position, axis) + offset;
    On(position, axis) =
        movementType == MovementType::Elastic ? atEdge + Rubber(-offset, ViewBounds(axis).size()) : atEdge;
  }
  SetContentPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& eventData) {
  if (eventData.button == InputButton::Left) dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& eventData) {
  if (!isActiveAndEnabled() || !content) return;
  Vector2 delta = eventData.scrollDelta;
  if (vertical && !horizontal) {
    if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
    delta.x = 0;
  } else if (horizontal && !vertical) {
    if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
    delta.y = 0;
  }
  Vector2 position = content->anchoredPosition;
  position.x -= delta.x * scrollSensitivity;
  position.y -= delta.y * scrollSensitivity;
  if (movementType == MovementType::Clamped) {
    const Vector2 now = content->anchoredPosition;
    for (int axis = 0; axis < 2; ++axis) On(position, axis) += OffsetOn(axis, On(position, axis) - On(now, axis));
  }
  SetContentPosition(position);
  eventData.used = true;
}

void ScrollRect::HookScrollbars() {
  const auto horizontalListener = Callback<float>::FromMember(this, &ScrollRect::SetHorizontalNormalizedPosition);
  const auto verticalListener = Callback<float>::FromMember(this, &ScrollRect::SetVerticalNormalizedPosition);
  // The hooked refs record which bar holds the listener, so when the bar is replaced the old one
  // is released before the new one is taken.
  if (hookedHorizontal_.get() != horizontalScrollbar.get()) {
    if (Scrollbar* old = hookedHorizontal_.get()) old->onValueChanged.Remove(horizontalListener);
    if (Scrollbar* bar = horizontalScrollbar.get()) bar->onValueChanged.AddOnce(horizontalListener);
    hookedHorizontal_ = horizontalScrollbar;
  }
  if (hookedVertical_.get() != verticalScrollbar.get()) {
    if (Scrollbar* old = hookedVertical_.get()) old->onValueChanged.Remove(verticalListener);
    if (Scrollbar* bar = verticalScrollbar.get()) bar->onValueChanged.AddOnce(verticalListener);
    hookedVertical_ = verticalScrollbar;
  }
}

void ScrollRect::UnhookScrollbars() {
  if (Scrollbar* bar = hookedHorizontal_.get())
    bar->onValueChanged.Remove(Callback<float>::FromMember(this, &ScrollRect::SetHorizontalNormalizedPosition));
  if (Scrollbar* bar = hookedVertical_.get())
    bar->onValueChanged.Remove(Callback<float>::FromMember(this, &ScrollRect::SetVerticalNormalizedPosition));
  // Forgetting the bars lets the next OnEnable hook them again; otherwise HookScrollbars would see
  // no difference and skip them.
  hookedHorizontal_ = nullptr;
  hookedVertical_ = nullptr;
}

void ScrollRect::OnEnable() {
  HookScrollbars();
  // Makes the next LateUpdate count as a change and keeps a stale position from being turned into
  // a velocity.
  hasPrevious_ = false;
}

void ScrollRect::OnDisable() {
  UnhookScrollbars();
  dragging_ = false;
  velocity = Vector2::zero();
}

void ScrollRect::LateUpdate() {
  HookScrollbars();
  RectTransform* c = content.get();
  if (c == nullptr) return;
  const float dt = static_cast<float>(Time::unscaledDeltaTime());
  if (!dragging_ && dt > 0.0f) {
    Vector2 position = c->anchoredPosition;
    for (int axis = 0; axis < 2; ++axis) {
      if (!Moves(axis)) continue;
      const float offset = OffsetOn(axis, 0.0f);
      float& v = On(velocity, axis);
      if (movementType == MovementType::Elastic && offset != 0.0f) {
        // With offset -20 and both dt and elasticity 0.1, remaining is -20 * e^-1, about -7.4, so
        // the content moves by about -12.6 this frame.
        float remaining = elasticity > 0.0f ? offset * std::exp(-dt / elasticity) : 0.0f;
        if (std::fabs(remaining) < kSnapDistance) remaining = 0.0f;
        On(position, axis) += offset - remaining;
        v = 0.0f;
      } else if (inertia) {
        // Raising the rate to dt makes the decay independent of the frame rate: at 0.135, a speed
        // of 1000 is down to 135 after one second, however many frames that took.
        v *= std::pow(decelerationRate, dt);
        if (std::fabs(v) < kStopSpeed) v = 0.0f;
        On(position, axis) += v * dt;
        if (movementType == MovementType::Clamped) {
          // The content keeps its old position until SetContentPosition after the loop, so this
          // difference is the whole shift of the frame.
          const float stop = OffsetOn(axis, On(position, axis) - On(c->anchoredPosition, axis));
          if (stop != 0.0f) {
            On(position, axis) += stop;
            v = 0.0f;
          }
        }
      } else {
        v = 0.0f;
      }
    }
    SetContentPosition(position);
  }
  if (dragging_ && inertia && dt > 0.0f && hasPrevious_) {
    const Vector2 moved = c->anchoredPosition - previousPosition_;
    velocity = {horizontal ? moved.x / dt : 0.0f, vertical ? moved.y / dt : 0.0f};
  }
  const Rect contentRect = c->canvasRect();
  const Rect viewRectNow = viewRect().canvasRect();
  const bool changed = !hasPrevious_ || contentRect != previousContent_ || viewRectNow != previousView_;
  // Stored before the listeners run, so content they move is noticed as a change in the next
  // frame.
  previousPosition_ = c->anchoredPosition;
  previousContent_ = contentRect;
  previousView_ = viewRectNow;
  hasPrevious_ = true;
  if (changed) {
    UpdateScrollbars();
    onValueChanged.Invoke(normalizedPosition());
  }
}

void ScrollRect::UpdateScrollbars() {
  Scrollbar* bars[2] = {horizontalScrollbar.get(), verticalScrollbar.get()};
  for (int axis = 0; axis < 2; ++axis) {
    Scrollbar* bar = bars[axis];
    if (bar == nullptr) continue;
    const float contentSize = ContentBounds(axis).size();
    const float view = ViewBounds(axis).size();
    // Content of 600 in a view of 300 gives a bar size of 0.5; pulled 30 past the edge, it shrinks
    // to 270 / 600 = 0.45.
    const float offset = std::fabs(OffsetOn(axis, 0.0f));
    bar->SetSize(contentSize > 0.0f ? Mathf::Clamp01((view - offset) / contentSize) : 1.0f);
    bar->SetValueWithoutNotify(NormalizedOn(axis));
  }
}

}  // namespace skiff::engine
