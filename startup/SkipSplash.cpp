/*
 * Hands the stop request to a pool worker, so BeforeSplashScreen need not wait for it.
 */
#include "startup/SkipSplash.h"

#include "engine/SplashScreen.h"
#include "engine/TaskPool.h"

namespace skiff {

void SkipSplash::BeforeSplashScreen() {
  engine::TaskPool::Run([] { AsyncSkip(); });
}

void SkipSplash::AsyncSkip() { engine::SplashScreen::Stop(engine::SplashScreen::StopBehavior::StopImmediate); }

}  // namespace skiff
