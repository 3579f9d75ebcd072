// The main thread's inbox: work from any thread runs on the main thread at the start of the
// next frame, in the order posted. The main thread is the one that first used the engine.
#pragma once

#include <functional>

namespace skiff::engine {

struct MainThread {
  static void Post(std::function<void()> work);  // thread-safe
  static bool IsMainThread();
  // Runs what is queued now (the frame loop calls it; work posted meanwhile waits a frame).
  static void RunPending();
  static void Clear();
};

}  // namespace skiff::engine
