// A small fixed pool of worker threads for blocking work (downloads, unpacking, hashing).
// Results go back to the main thread through MainThread::Post or RunOnPool; an exception that
// escapes a job is logged as unhandled and the worker goes on.
#pragma once

#include <functional>

namespace skiff::engine {

struct TaskPool {
  static void Run(std::function<void()> job);  // thread-safe
  // Blocks until every job queued so far has finished (tests, shut-down).
  static void WaitIdle();
  static int WorkerCount();
};

}  // namespace skiff::engine
