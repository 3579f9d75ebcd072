/*
 * Turns a value and a size, both within 0..1, into the handle's anchors on its track, and turns
 * drags and presses back into values. Set snaps the value, places the handle and only then tells
 * listeners. A press beside the handle pages towards the pressed point at once and again on each
 * Update, until the handle covers that point, the value stops changing, or a drag, release or
 * disable ends it.
 */
#include "engine/ui/Scrollbar.h"

#include <algorithm>
#include <cmath>

#include "engine/SceneObject.h"
#include "engine/ui/RectTransform.h"

namespace skiff::engine {

bool Scrollbar::vertical() const {
  return direction == ScrollbarDirection::BottomToTop || direction == ScrollbarDirection::TopToBottom;
}
bool Scrollbar::reversed() const {
  return direction == ScrollbarDirection::RightToLeft || direction == ScrollbarDirection::TopToBottom;
}

float Scrollbar::Stepped(float v) const {
  v = Mathf::Clamp01(v);
  if (numberOfSteps > 1) {
    const float stops = static_cast<float>(numberOfSteps - 1);
    // With 5 steps there are 4 intervals: 0.3 * 4 = 1.2 rounds to 1, which gives 0.25.
    v = std::round(v * stops) / stops;
  }
  return v;
}

// Stepped again on reading, so a changed numberOfSteps counts even before the next Set.
float Scrollbar::value() const { return Stepped(m_Value); }

void Scrollbar::Set(float v, bool notify) {
  const float next = Stepped(v);
  const bool changed = next != m_Value;
  m_Value = next;
  UpdateVisuals();
  if (changed && notify) onValueChanged.Invoke(next);
}

void Scrollbar::SetSize(float s) {
  m_Size = Mathf::Clamp01(s);
  UpdateVisuals();
}

void Scrollbar::OnEnable() {
  m_Value = Stepped(m_Value);
  m_Size = Mathf::Clamp01(m_Size);
  UpdateVisuals();
}

void Scrollbar::OnDisable() { paging_ = false; }

void Scrollbar::UpdateVisuals() {
  RectTransform* handle = handleRect.get();
  if (handle == nullptr) return;
  const float v = value();
  // Size 0.2 and value 0.25 give lo 0.2 and hi 0.4; a reversed bar mirrors them to 0.6 and 0.8.
  float lo = v * (1.0f - m_Size);
  float hi = lo + m_Size;
  if (reversed()) {
    lo = 1.0f - hi;
    hi = lo + m_Size;
  }
  Vector2 min{0, 0}, max{1, 1};
  (vertical() ? min.y : min.x) = lo;
  (vertical() ? max.y : max.x) = hi;
  handle->anchorMin = min;
  handle->anchorMax = max;
}

void Scrollbar::OnInitializePotentialDrag(PointerEventData& eventData) { eventData.useDragThreshold = false; }

namespace {
// The track (the handle's parent, or the bar itself) on the bar's axis, in screen pixels.
void Track(const Scrollbar& bar, bool vertical, float& start, float& length, float& handleStart) {
  RectTransform* handle = bar.handleRect.get();
  SceneObject* trackObject = handle && handle->sceneObject().parent() ? handle->sceneObject().parent()
                                                                      : &const_cast<Scrollbar&>(bar).sceneObject();
  const Rect track = RectTransform::Of(*trackObject).screenRect();
  start = vertical ? track.y : track.x;
  length = vertical ? track.height : track.width;
  const Rect h = handle ? handle->screenRect() : track;
  handleStart = vertical ? h.y : h.x;
}
}  // namespace

void Scrollbar::OnBeginDrag(PointerEventData& eventData) {
  paging_ = false;  // the pointer moved: it drags the handle now
  if (!IsInteractable()) return;
  float start = 0, length = 0, handleStart = 0;
  Track(*this, vertical(), start, length, handleStart);
  // Remembers where along the handle it was gripped, so the handle does not jump to bring its edge
  // under the pointer.
  grabOffset_ = (vertical() ? eventData.pressPosition.y : eventData.pressPosition.x) - handleStart;
  eventData.used = true;
}

void Scrollbar::OnDrag(PointerEventData& eventData) {
  if (!IsInteractable()) return;
  float start = 0, length = 0, handleStart = 0;
  Track(*this, vertical(), start, length, handleStart);
  const float room = length * (1.0f - m_Size);
  // A handle that fills the track cannot move, and the division below needs room. A track of 400
  // starting at 100 with size 0.25 has room 300; a pointer at 270 with grab offset 20 gives 150 /
  // 300 = 0.5.
  if (!(room > 0.0f)) return;
  const float pointer = vertical() ? eventData.position.y : eventData.position.x;
  float n = (pointer - grabOffset_ - start) / room;
  if (reversed()) n = 1.0f - n;
  SetValue(n);
  eventData.used = true;
}

bool Scrollbar::PageTowardsPress() {
  RectTransform* handle = handleRect.get();
  if (handle == nullptr) return false;
  const Rect h = handle->screenRect();
  const float point = vertical() ? pagePoint_.y : pagePoint_.x;
  const float low = vertical() ? h.y : h.x;
  const float high = low + (vertical() ? h.height : h.width);
  if (point >= low && point <= high) return false;
  // A stepped bar moves at least one stop, or rounding would keep it where it is.
  float page = m_Size;
  // With 11 steps and size 0.04 the page becomes 0.1; a move of 0.04 would round back to the same
  // stop.
  if (numberOfSteps > 1) page = std::max(page, 1.0f / static_cast<float>(numberOfSteps - 1));
  const bool towardsLow = point < low;
  const float before = value();
  SetValue(before + (towardsLow != reversed() ? -page : page));
  // An unchanged value means the bar is at its end, and the false result stops the paging.
  return value() != before;
}

void Scrollbar::OnPointerDown(PointerEventData& eventData) {
  if (!IsInteractable()) return;
  pagePoint_ = eventData.position;
  paging_ = PageTowardsPress();
}

void Scrollbar::OnPointerUp(PointerEventData&) { paging_ = false; }

void Scrollbar::Update() {
  // Once this turns false it stays so until the next press, even if the bar becomes interactable
  // again.
  if (paging_) paging_ = IsInteractable() && PageTowardsPress();
}

}  // namespace skiff::engine
