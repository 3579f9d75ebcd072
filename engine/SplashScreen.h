// The engine's start-up splash screen. Headless it is a state only: shown from start-up until
// stopped (at once, or with a fade-out a presenter would draw). Stop may come from any thread.
#pragma once

#include <atomic>

namespace skiff::engine {

class SplashScreen {
 public:
  enum class StopBehavior { StopImmediate, FadeOut };

  static bool isFinished() { return State().finished.load(std::memory_order_acquire); }
  static bool stoppedImmediately() { return State().immediate.load(std::memory_order_acquire); }
  static void Stop(StopBehavior behavior) {
    State().immediate.store(behavior == StopBehavior::StopImmediate, std::memory_order_release);
    State().finished.store(true, std::memory_order_release);
  }
  static void ResetForTests() {
    State().finished.store(false);
    State().immediate.store(false);
  }

 private:
  struct Flags {
    std::atomic<bool> finished{false};
    std::atomic<bool> immediate{false};
  };
  static Flags& State() {
    static Flags flags;
    return flags;
  }
};

}  // namespace skiff::engine
