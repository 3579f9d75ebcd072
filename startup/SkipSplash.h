// Before the splash screen shows, a pool worker asks the engine to stop it at once.
#pragma once

namespace skiff {

struct SkipSplash {
  static void BeforeSplashScreen();

 private:
  static void AsyncSkip();
};

}  // namespace skiff
