// Scrollbar: a handle that slides along a track. value (0..1) is where the handle stands in
// the room the track leaves it, size (0..1) the handle's share of the track; with
// numberOfSteps > 1 the value snaps to that many evenly spaced stops. The handle is laid out
// by anchors along the track (its parent): from value * (1 - size) to that plus size (mirrored
// for the reversed directions). Dragging moves the handle with the pointer, keeping the spot
// where it was pressed. Pressing the track beside the handle pages: the value moves by the
// handle's size (at least one stop) towards the pointer at once and again every frame the press
// is held, until the handle reaches the pointer, the press ends or a drag begins.
// onValueChanged runs only when the value really changes, not for the WithoutNotify setter.
// m_Value and m_Size are stored as scene files hold them.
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
                  public IDragHandler,
                  public IPointerDownHandler,
                  public IPointerUpHandler {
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
  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  float Stepped(float value) const;
  void Set(float value, bool notify);
  void UpdateVisuals();
  bool vertical() const;
  bool reversed() const;
  // One page towards the press point; false once the handle is under it.
  bool PageTowardsPress();

  float grabOffset_ = 0;  // pointer minus the handle's start along the track, in pixels
  bool paging_ = false;   // the track is held beside the handle
  Vector2 pagePoint_{};   // where, in screen pixels
};

}  // namespace skiff::engine
