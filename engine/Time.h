// Frame time as components read it. Game time (time, deltaTime) runs at timeScale (0 stops it);
// unscaled time and real time do not. During fixed steps deltaTime answers fixedDeltaTime and
// time answers the fixed-step time. Values change only at the start of a frame.
#pragma once

namespace skiff::engine {

struct Time {
  static double time();
  static double deltaTime();
  static double unscaledTime();
  static double unscaledDeltaTime();
  static double timeScale();
  static void SetTimeScale(double scale);  // negative values are refused with an error line
  static int frameCount();
  static double realtimeSinceStartup();
  static double fixedDeltaTime();
  static void SetFixedDeltaTime(double seconds);  // must be > 0
  static double fixedTime();
  static bool inFixedTimeStep();
  static int targetFrameRate();  // <= 0: as fast as possible (the default, -1)
  static void SetTargetFrameRate(int framesPerSecond);
};

}  // namespace skiff::engine
