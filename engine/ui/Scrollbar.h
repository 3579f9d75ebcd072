// Scrollbar: a handle that slides along a track. value (0..1) is where the handle stands in
// the room the track leaves it, size (0..1) the handle's share of the track; with
// numberOfSteps > 1 the value snaps to that many evenly spaced stops. The handle is laid out
// by anchors along the track (its parent): from value * (1 - size) to that plus size (mirrored
// for the reversed directions). Dragging moves the handle with the pointer, keeping the spot
// where it was pressed. onValueChanged runs only when the value really changes, not for the
// WithoutNotify setter. m_Value and m_Size are stored as scene files hold them.
#pragma once

#include "engine/Callback.h"
#include "engine/Ref.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Selectable.h"

namespace skiff::engine {

class RectTransform;

enum class ScrollbarDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

class Scrollbar : public Selectable,
                  public IInitializePotentialDragHandler,
                  public IBeginDragHandler,
                  public IDragHandler {
 public:
  Ref<RectTransform> handleRect;
  ScrollbarDirection direction = ScrollbarDirection::LeftToRight;
  float m_Value = 0.0f;
  float m_Size = 0.2f;
  int numberOfSteps = 0;
  EventList<float> onValueChanged;

  float value() const;
  void SetValue(float value) { Set(value, true); }
  void SetValueWithoutNotify(float value) { Set(value, false); }
  float size() const { return m_Size; }
  void SetSize(float size);

  void OnInitializePotentialDrag(PointerEventData& eventData) override;
  void OnBeginDrag(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnEnable() override;

 private:
  float Stepped(float value) const;
  void Set(float value, bool notify);
  void UpdateVisuals();
  bool vertical() const;
  bool reversed() const;

  float grabOffset_ = 0;  // pointer minus the handle's start along the track, in pixels
};

}  // namespace skiff::engine
