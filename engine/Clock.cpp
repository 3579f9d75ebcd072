// The real clock: steady time, and pacing by sleeping to the next frame boundary.
#include "engine/Clock.h"

#include <thread>

namespace skiff::engine {

RealClock::RealClock() : start_(SteadyClock::now()), lastFrame_(start_) {}

double RealClock::NextFrameDelta() {
  auto now = SteadyClock::now();
  double delta = std::chrono::duration<double>(now - lastFrame_).count();
  lastFrame_ = now;
  return delta;
}

double RealClock::RealtimeSinceStartup() const {
  return std::chrono::duration<double>(SteadyClock::now() - start_).count();
}

void RealClock::WaitForNextFrame(int targetFrameRate) {
  if (targetFrameRate <= 0) return;
  auto frame = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(1.0 / targetFrameRate));
  // The wake-up time counts from lastFrame_, the reading NextFrameDelta took, so the frame's own
  // work is part of the period: at 50 frames a second, 8 ms of work leaves 12 ms of sleep. A time
  // already past returns at once.
  std::this_thread::sleep_until(lastFrame_ + frame);
}

void RealClock::Restart() { start_ = lastFrame_ = SteadyClock::now(); }

}  // namespace skiff::engine
