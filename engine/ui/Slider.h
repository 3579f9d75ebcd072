// Slider: a value between minValue and maxValue, shown by a fill rectangle (and optionally a
// handle) that it lays out itself, and set by pointer presses and drags along its direction.
// The value is always clamped to the range (and rounded with wholeNumbers); onValueChanged
// runs only when the stored value actually changes. m_Value is the stored value as scene
// files hold it: code reads value() and writes SetValue().
#pragma once

#include "engine/Callback.h"
#include "engine/Ref.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Selectable.h"

namespace skiff::engine {

class RectTransform;

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable, public IPointerDownHandler, public IDragHandler {
 public:
  float minValue = 0.0f;
  float maxValue = 1.0f;
  bool wholeNumbers = false;
  float m_Value = 0.0f;
  SliderDirection direction = SliderDirection::LeftToRight;
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  EventList<float> onValueChanged;

  float value() const;
  void SetValue(float value);
  void SetValueWithoutNotify(float value);
  // 0 at minValue, 1 at maxValue.
  float normalizedValue() const;
  void SetNormalizedValue(float normalized);

  void OnPointerDown(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnEnable() override;

 private:
  float ClampValue(float value) const;
  void Set(float value, bool notify);
  void UpdateVisuals();
  void SetFromPointer(Vector2 screenPoint);
};

}  // namespace skiff::engine
