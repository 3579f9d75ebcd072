// Profiler samples: a per-thread stack of open samples, totals by name under one lock.
#include "engine/Profiler.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "engine/Log.h"

namespace skiff::engine {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct OpenSample {
  std::string name;
  SteadyClock::time_point start;
  // Fixed when the sample opens, so switching the profiler halfway neither drops a running sample
  // nor records one that began while it was off.
  bool recording;
};

std::atomic<bool> profilerEnabled{false};
std::mutex totalsMutex;
std::map<std::string, ProfilerSampleStats, std::less<>>& Totals() {
  static std::map<std::string, ProfilerSampleStats, std::less<>> totals;
  return totals;
}
// Each thread nests its own samples, so opening and closing them needs no lock; only the totals
// are shared.
thread_local std::vector<OpenSample> openSamples;

}  // namespace

void Profiler::BeginSample(std::string_view name) {
  bool on = profilerEnabled.load(std::memory_order_relaxed);
  // Pushed even while the profiler is off, so that the matching EndSample pops its own entry and
  // not an outer one.
  openSamples.push_back({on ? std::string(name) : std::string(), SteadyClock::now(), on});
}

void Profiler::EndSample() {
  if (openSamples.empty()) {
    Log::Error("Profiler.EndSample without a matching BeginSample");
    return;
  }
  OpenSample sample = std::move(openSamples.back());
  openSamples.pop_back();
  if (!sample.recording) return;
  // The clock is read before the lock is taken, so waiting for other threads is not counted. Time
  // spent in nested samples is included.
  double seconds = std::chrono::duration<double>(SteadyClock::now() - sample.start).count();
  std::lock_guard lock(totalsMutex);
  auto& stats = Totals()[sample.name];
  ++stats.count;
  stats.totalSeconds += seconds;
}

void Profiler::SetEnabled(bool enabled) { profilerEnabled.store(enabled); }
bool Profiler::enabled() { return profilerEnabled.load(); }

std::map<std::string, ProfilerSampleStats, std::less<>> Profiler::Samples() {
  // The copy is finished before the lock is released, so callers get a snapshot.
  std::lock_guard lock(totalsMutex);
  return Totals();
}

void Profiler::Clear() {
  std::lock_guard lock(totalsMutex);
  Totals().clear();
}

}  // namespace skiff::engine
