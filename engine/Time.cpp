// Time as the frame loop advanced it (see Engine.cpp's AdvanceTime and RunFixedSteps).
#include "engine/Time.h"

#include <string>

#include "engine/EngineState.h"

namespace skiff::engine {

double Time::time() {
  auto& s = State();
  return s.inFixedStep ? s.fixedTime : s.time;
}
double Time::deltaTime() {
  auto& s = State();
  return s.inFixedStep ? s.fixedDeltaTime : s.deltaTime;
}
double Time::unscaledTime() { return State().unscaledTime; }
double Time::unscaledDeltaTime() { return State().unscaledDeltaTime; }
double Time::timeScale() { return State().timeScale; }
void Time::SetTimeScale(double scale) {
  if (!(scale >= 0)) {
    Log::Error("Time scale must be 0 or more, not " + std::to_string(scale));
    return;
  }
  State().timeScale = scale;
}
int Time::frameCount() { return State().frameCount; }
double Time::realtimeSinceStartup() {
  auto& s = State();
  // Between frames the real clock still runs; the test clock answers its own stepped time.
  return s.clock ? s.clock->RealtimeSinceStartup() : s.realtime;
}
double Time::fixedDeltaTime() { return State().fixedDeltaTime; }
void Time::SetFixedDeltaTime(double seconds) {
  if (!(seconds > 0)) {
    Log::Error("The fixed time step must be more than 0, not " + std::to_string(seconds));
    return;
  }
  State().fixedDeltaTime = seconds;
}
double Time::fixedTime() { return State().fixedTime; }
bool Time::inFixedTimeStep() { return State().inFixedStep; }
int Time::targetFrameRate() { return State().targetFrameRate; }
void Time::SetTargetFrameRate(int framesPerSecond) { State().targetFrameRate = framesPerSecond; }

}  // namespace skiff::engine
