// A fixed set of workers started on first use and joined at process exit. Workers take jobs in
// order from one locked queue; WaitIdle waits until the queue is empty and no job is running.
#include "engine/TaskPool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Log.h"

namespace skiff::engine {
namespace {

class Pool {
 public:
  Pool() {
    unsigned hardware = std::max(2u, std::min(4u, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < hardware; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
  }

  void Run(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

  void WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
  }

  int Count() const { return static_cast<int>(workers_.size()); }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      ++running_;
      lock.unlock();
      try {
        job();
      } catch (...) {
        Log::UnhandledException(std::current_exception());
      }
      job = nullptr;
      lock.lock();
      --running_;
      if (jobs_.empty() && running_ == 0) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::function<void()>> jobs_;
  int running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

}  // namespace

void TaskPool::Run(std::function<void()> job) {
  if (job) ThePool().Run(std::move(job));
}
void TaskPool::WaitIdle() { ThePool().WaitIdle(); }
int TaskPool::WorkerCount() { return ThePool().Count(); }

}  // namespace skiff::engine
