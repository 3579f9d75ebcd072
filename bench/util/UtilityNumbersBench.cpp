// The fast inverse square root beside 1 / std::sqrt, and the one-multiply generator beside a
// plain LCG (the classic 1103515245 × s + 12345 with a modulo range), each over the same
// 4096 inputs. The peers run first; the ratio counter on ours is its time over the peer's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "util/library/Utility_Numbers.h"

namespace {

constexpr int kCount = 4096;
// Seconds per pass, left behind by the two peers. The library runs benchmarks in registration
// order, so each peer must stay registered before its counterpart; zero means the peer was
// filtered out.
double g_sqrtSeconds = 0, g_lcgSeconds = 0;

// Values run from 0.5 up to about 5610.65 (0.5 + 4095 × 1.37), all positive, so neither root meets
// zero or a negative.
std::vector<float> Inputs() {
  std::vector<float> values(kCount);
  for (int i = 0; i < kCount; ++i) values[static_cast<std::size_t>(i)] = 0.5f + static_cast<float>(i) * 1.37f;
  return values;
}

// Returns the mean seconds of one whole pass, not of one element. The clock is read once per pass,
// which spreads its cost over 4096 elements.
template <class F>
double TimeLoop(benchmark::State& state, F&& body) {
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  return seconds / static_cast<double>(state.iterations());
}

void InverseSqrtStd(benchmark::State& state) {
  const auto in = Inputs();
  std::vector<float> out(kCount);
  g_sqrtSeconds = TimeLoop(state, [&] {
    for (int i = 0; i < kCount; ++i)
      out[static_cast<std::size_t>(i)] = 1.0f / std::sqrt(in[static_cast<std::size_t>(i)]);
    // Makes the results count as used, so the compiler cannot drop the loop.
    benchmark::DoNotOptimize(out.data());
  });
}
BENCHMARK(InverseSqrtStd);

void InverseSqrtQSqrt(benchmark::State& state) {
  const auto in = Inputs();
  std::vector<float> out(kCount);
  const double ours = TimeLoop(state, [&] {
    for (int i = 0; i < kCount; ++i)
      out[static_cast<std::size_t>(i)] = skiff::Utility::qSqrt(in[static_cast<std::size_t>(i)]);
    benchmark::DoNotOptimize(out.data());
  });
  // Without a peer time there is nothing to divide by, so the counter is left out. Below 1 means
  // qSqrt was faster.
  if (g_sqrtSeconds > 0) state.counters["ratio"] = ours / g_sqrtSeconds;
}
BENCHMARK(InverseSqrtQSqrt);

void RandomPlainLcg(benchmark::State& state) {
  std::uint32_t seed = 1;
  std::uint32_t sum = 0;
  g_lcgSeconds = TimeLoop(state, [&] {
    for (int i = 0; i < kCount; ++i) {
      // Unsigned arithmetic wraps modulo 2^32. From seed 1 the first step gives 1103527590, which
      // adds 590 to the sum.
      seed = seed * 1103515245u + 12345u;
      sum += seed % 1000u;
    }
    benchmark::DoNotOptimize(sum);
  });
}
BENCHMARK(RandomPlainLcg);

void RandomUtility(benchmark::State& state) {
  // The seed is shared static state, so setting it here gives every run the same start.
  skiff::Utility::m_uRandomSeed = 1;
  std::uint32_t sum = 0;
  const double ours = TimeLoop(state, [&] {
    for (int i = 0; i < kCount; ++i) sum += skiff::Utility::Random(1000u);
    benchmark::DoNotOptimize(sum);
  });
  if (g_lcgSeconds > 0) state.counters["ratio"] = ours / g_lcgSeconds;
}
BENCHMARK(RandomUtility);

}  // namespace

BENCHMARK_MAIN();
