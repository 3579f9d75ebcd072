// KeyInput: the device's key codes (4 is the back key) from whatever reads them (the native
// shell, a window, a test) to whoever listens, such as a shown web view.
//
// Codes are the platform's own numbers, not a keyboard layout: the game only needs the few
// keys a phone has. Inject raises OnKeyCode at once on the calling (main) thread; listeners
// added or removed during a call take effect from the next one.
#pragma once

#include "engine/Callback.h"

namespace skiff::engine {

class KeyInput {
 public:
  static constexpr int kBackKeyCode = 4;

  static EventList<int>& OnKeyCode();
  static void Inject(int keyCode);
};

}  // namespace skiff::engine
