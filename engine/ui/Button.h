// Button: raises onClick when a pointer is pressed and released over it (the event system
// decides that) or when code presses it. The hit area is the Graphic on the same object or
// below it; the button itself draws nothing.
#pragma once

#include "engine/Callback.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Selectable.h"

namespace skiff::engine {

class Button : public Selectable, public IPointerClickHandler {
 public:
  EventList<> onClick;

  // Raises onClick when interactable; false otherwise.
  bool Press();
  void OnPointerClick(PointerEventData& eventData) override;
};

}  // namespace skiff::engine
