// The main-thread queue: a locked vector swapped out whole at each frame start.
#include "engine/MainThread.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/EngineState.h"

namespace skiff::engine {
namespace {

struct Queue {
  std::mutex mutex;
  std::vector<std::function<void()>> work;
  // Read on every timer start and frame wait, so without the lock; a default id is "not yet".
  std::atomic<std::thread::id> mainThread{};
};

Queue& TheQueue() {
  static Queue queue;
  return queue;
}

}  // namespace

void SetMainThreadToCurrent() { TheQueue().mainThread.store(std::this_thread::get_id(), std::memory_order_release); }

void MainThread::Post(std::function<void()> work) {
  if (!work) return;
  auto& q = TheQueue();
  std::lock_guard lock(q.mutex);
  q.work.push_back(std::move(work));
}

bool MainThread::IsMainThread() {
  auto& q = TheQueue();
  std::thread::id main = q.mainThread.load(std::memory_order_acquire);
  if (main == std::thread::id()) {
    Engine::Instance();  // the first user of the engine is the main thread
    main = q.mainThread.load(std::memory_order_acquire);
  }
  return main == std::this_thread::get_id();
}

void MainThread::RunPending() {
  auto& q = TheQueue();
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(q.mutex);
    batch.swap(q.work);
  }
  for (auto& work : batch) RunLoggingExceptions(work);
}

void MainThread::Clear() {
  auto& q = TheQueue();
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard lock(q.mutex);
    dropped.swap(q.work);
  }
}

}  // namespace skiff::engine
