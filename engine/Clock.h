// Where the frame loop gets its time. The real clock reads the steady clock and paces the loop
// to the target frame rate; the test clock advances by a fixed delta per frame (real time too),
// so tests step frames deterministically without sleeping.
#pragma once

#include <chrono>

namespace skiff::engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the previous call (the first call: since the clock started). Once per frame.
  virtual double NextFrameDelta() = 0;
  // Seconds of real time since the clock started.
  virtual double RealtimeSinceStartup() const = 0;
  // Called by Run after each frame; targetFrameRate <= 0 means no pacing.
  virtual void WaitForNextFrame(int targetFrameRate) { (void)targetFrameRate; }
  // Engine::Reset: start counting from zero again.
  virtual void Restart() = 0;
};

class RealClock : public Clock {
 public:
  RealClock();
  double NextFrameDelta() override;
  double RealtimeSinceStartup() const override;
  void WaitForNextFrame(int targetFrameRate) override;
  void Restart() override;

 private:
  using SteadyClock = std::chrono::steady_clock;
  SteadyClock::time_point start_;
  SteadyClock::time_point lastFrame_;
};

class TestClock : public Clock {
 public:
  explicit TestClock(double delta = 1.0 / 60.0) : delta_(delta) {}
  void SetDelta(double delta) { delta_ = delta; }
  double delta() const { return delta_; }
  double NextFrameDelta() override {
    now_ += delta_;
    return delta_;
  }
  double RealtimeSinceStartup() const override { return now_; }
  void Restart() override { now_ = 0; }

 private:
  double delta_;
  double now_ = 0;
};

}  // namespace skiff::engine
