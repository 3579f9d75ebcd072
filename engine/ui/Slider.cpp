/*
 * Keeps a value within its bounds and shows it through the anchors of the fill and the handle. A
 * press or drag becomes a fraction of the object's own screen rectangle, which passes through
 * SetNormalizedValue and SetValue to Set. Set clamps, stores, lays out and only then notifies, so
 * a handler already sees the new value and layout.
 */
#include "engine/ui/Slider.h"

#include <cmath>

#include "engine/SceneObject.h"
#include "engine/ui/RectTransform.h"

namespace skiff::engine {

namespace {
bool Reversed(SliderDirection d) { return d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom; }
bool Vertical(SliderDirection d) { return d == SliderDirection::BottomToTop || d == SliderDirection::TopToBottom; }
}  // namespace

float Slider::ClampValue(float v) const {
  // The bounds may stand in either order: with minValue 10 and maxValue 0 the value is held
  // between 0 and 10.
  const float lo = std::fmin(minValue, maxValue);
  const float hi = std::fmax(minValue, maxValue);
  v = Mathf::Clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  return v;
}

float Slider::value() const { return ClampValue(m_Value); }
void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

float Slider::normalizedValue() const {
  if (Mathf::Approximately(minValue, maxValue)) return 0.0f;
  return Mathf::InverseLerp(minValue, maxValue, value());
}

void Slider::SetNormalizedValue(float normalized) {
  // From 10 to 20 with wholeNumbers, 0.26 gives 12.6, which is stored as 13, so the handle goes to
  // 0.3.
  SetValue(Mathf::LerpUnclamped(minValue, maxValue, Mathf::Clamp01(normalized)));
}

void Slider::Set(float v, bool notify) {
  const float next = ClampValue(v);
  const bool changed = next != m_Value;
  m_Value = next;
  // Runs for an unchanged value too, as the bounds or direction may have changed since the last
  // layout.
  UpdateVisuals();
  if (changed && notify) onValueChanged.Invoke(next);
}

void Slider::OnEnable() {
  // A value loaded out of range is corrected here without raising onValueChanged.
  m_Value = ClampValue(m_Value);
  UpdateVisuals();
}

// The fill spans from the start edge to the value; the handle sits at the value.
void Slider::UpdateVisuals() {
  const float n = normalizedValue();
  const int axis = Vertical(direction) ? 1 : 0;
  if (RectTransform* fill = fillRect.get()) {
    Vector2 lo{0, 0}, hi{1, 1};
    float& loAxis = axis == 0 ? lo.x : lo.y;
    float& hiAxis = axis == 0 ? hi.x : hi.y;
    // At n = 0.3 a reversed fill covers 0.7 to 1, a plain one 0 to 0.3.
    if (Reversed(direction)) loAxis = 1.0f - n;
    else hiAxis = n;
    fill->anchorMin = lo;
    fill->anchorMax = hi;
  }
  if (RectTransform* handle = handleRect.get()) {
    Vector2 lo{0, 0}, hi{1, 1};
    const float at = Reversed(direction) ? 1.0f - n : n;
    (axis == 0 ? lo.x : lo.y) = at;
    (axis == 0 ? hi.x : hi.y) = at;
    handle->anchorMin = lo;
    handle->anchorMax = hi;
  }
}

void Slider::SetFromPointer(Vector2 screenPoint) {
  const Rect area = RectTransform::Of(sceneObject()).screenRect();
  const bool vertical = Vertical(direction);
  const float length = vertical ? area.height : area.width;
  // Turns away NaN as well as zero and negative lengths; the value then stays as it was.
  if (!(length > 0.0f)) return;
  float n = ((vertical ? screenPoint.y - area.y : screenPoint.x - area.x)) / length;
  if (Reversed(direction)) n = 1.0f - n;
  SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& eventData) {
  if (!IsInteractable()) return;
  SetFromPointer(eventData.position);
  eventData.used = true;
}

void Slider::OnDrag(PointerEventData& eventData) {
  if (!IsInteractable()) return;
  SetFromPointer(eventData.position);
  eventData.used = true;
}

}  // namespace skiff::engine
