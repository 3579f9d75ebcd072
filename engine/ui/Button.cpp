/*
 * Pointer clicks and direct calls share one path, which marks the event used only on success.
 */
#include "engine/ui/Button.h"

namespace skiff::engine {

bool Button::Press() {
  if (!IsInteractable()) return false;
  onClick.Invoke();
  return true;
}

void Button::OnPointerClick(PointerEventData& eventData) {
  if (Press()) eventData.used = true;
}

}  // namespace skiff::engine
