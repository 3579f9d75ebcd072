/*
 * Owns the process-wide listener list, built when first asked for.
 */
#include "engine/KeyInput.h"

namespace skiff::engine {

EventList<int>& KeyInput::OnKeyCode() {
  static EventList<int> listeners;
  return listeners;
}

void KeyInput::Inject(int keyCode) { OnKeyCode().Invoke(keyCode); }

}  // namespace skiff::engine
