// Keys and typed text from the device (a window presenter, a test), for whoever listens: an
// input field with the focus, the back-key handlers. The device's back key is code 4; typed
// text comes as UTF-8, one call per composed piece. Main thread only.
#pragma once

#include <string>

#include "engine/Callback.h"

namespace skiff::engine {

class KeyInput {
 public:
  static constexpr int kBackKeyCode = 4;
  static constexpr int kBackspaceKeyCode = 8;
  static constexpr int kReturnKeyCode = 13;

  static EventList<int>& OnKeyCode() {
    static EventList<int> listeners;
    return listeners;
  }
  static EventList<std::string>& OnText() {
    static EventList<std::string> listeners;
    return listeners;
  }
  static void SendKeyCode(int keyCode) { OnKeyCode().Invoke(keyCode); }
  static void SendText(const std::string& text) { OnText().Invoke(text); }
};

}  // namespace skiff::engine
