// 10k DelayInvoke timers that all fire in one frame, beside a plain loop of 10k
// std::function calls. Each iteration times starting the timers and the frame that fires
// them; the ratio counter says how many plain calls one timer costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Callback.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "util/TimeTask.h"

namespace {

constexpr int kTimers = 10000;
double g_plainSecondsPerCall = 0;

void PlainCalls(benchmark::State& state) {
  int hits = 0;
  std::vector<std::function<void()>> calls(kTimers, [&hits] { ++hits; });
  double seconds = 0;
  long long rounds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (auto& call : calls) call();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++rounds;
    benchmark::DoNotOptimize(hits);
  }
  g_plainSecondsPerCall = seconds / static_cast<double>(rounds * kTimers);
  state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(PlainCalls);

// What every timer pays before any scheduling: the cancellation handle it hands back (a shared
// source holding a shared flag: two heap blocks) and its copy of the callback. The floor.
void HandleOnly(benchmark::State& state) {
  int hits = 0;
  const skiff::Action hit = skiff::Action::FromFunction([&hits] { ++hits; });
  std::vector<std::pair<skiff::TimeTask::TokenSource, skiff::Action>> handles;
  handles.reserve(kTimers);
  double seconds = 0;
  long long rounds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTimers; ++i)
      handles.emplace_back(std::make_shared<skiff::engine::CancellationTokenSource>(), hit);
    for (auto& [source, call] : handles) call();
    handles.clear();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++rounds;
  }
  benchmark::DoNotOptimize(hits);
  const double perTimer = seconds / static_cast<double>(rounds * kTimers);
  state.counters["ns_per_timer"] = perTimer * 1e9;
  if (g_plainSecondsPerCall > 0) state.counters["ratio_to_plain_call"] = perTimer / g_plainSecondsPerCall;
}
BENCHMARK(HandleOnly)->Unit(benchmark::kMillisecond);

void DelayInvokeFrame(benchmark::State& state) {
  auto& engine = skiff::engine::Engine::Instance();
  engine.SetClock(std::make_unique<skiff::engine::TestClock>(0.25));
  engine.Reset();
  int hits = 0;
  const skiff::Action hit = skiff::Action::FromFunction([&hits] { ++hits; });
  double seconds = 0;
  long long rounds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTimers; ++i) skiff::TimeTask::DelayInvoke(0.2f, hit, false);
    engine.Step();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++rounds;
  }
  if (hits != static_cast<int>(rounds) * kTimers) state.SkipWithError("not every timer fired in its frame");
  const double perTimer = seconds / static_cast<double>(rounds * kTimers);
  state.counters["ns_per_timer"] = perTimer * 1e9;
  if (g_plainSecondsPerCall > 0) state.counters["ratio_to_plain_call"] = perTimer / g_plainSecondsPerCall;
  state.SetItemsProcessed(state.iterations() * kTimers);
  skiff::TimeTask::StopAllTask();
  engine.Reset();
}
BENCHMARK(DelayInvokeFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
