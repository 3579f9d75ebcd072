// One tween pass over 10,000 running position tweens (every ease in turn, endless yoyo loops)
// beside a plain loop that does the same arithmetic on the same transforms: elapsed time, loop
// and direction, the ease, the interpolation and the write. The ratio is what the library's
// bookkeeping (handles, pool, targets' liveness, loops) costs over the work itself. The global
// allocator is counted, and the allocations of one pass in steady state are printed (goal 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/tween/Tween.h"

namespace {
std::atomic<long long> allocations{0};
double worstAllocationsPerFrame = 0;  // over every run of the tween pass
}  // namespace

// g++ pairs the replaced new with the replaced delete only across translation units; here it
// sees malloc and free and warns of a mismatch that is none.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace skiff::engine;

namespace {

constexpr int kTweens = 10000;
constexpr float kDuration = 1.5f;

struct Scene {
  std::vector<Transform*> transforms;
  explicit Scene(int count = kTweens) {
    auto& engine = Engine::Instance();
    engine.SetClock(std::make_unique<TestClock>(1.0 / 60));
    engine.Reset();
    for (int i = 0; i < count; ++i) transforms.push_back(&SceneObject::Create("t")->transform());
    engine.Step();  // a frame's time for Time::deltaTime
  }
  ~Scene() {
    Tweens::KillAll();
    Engine::Instance().Reset();
  }
};

Ease EaseOf(int i) { return static_cast<Ease>(i % kEaseCount); }
Vector3 EndOf(int i) { return {static_cast<float>(i % 100), 5, static_cast<float>(i % 7)}; }

void StartTweens(const Scene& scene);

void TweenPass(benchmark::State& state) {
  Scene scene;
  StartTweens(scene);
  const long long before = allocations.load();
  for (auto _ : state) Tweens::Update();
  worstAllocationsPerFrame = std::max(worstAllocationsPerFrame, static_cast<double>(allocations.load() - before) /
                                                                    static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations() * kTweens);
}

struct PlainTween {
  Transform* transform;
  Vector3 from, to;
  Ease ease;
  double elapsed;
};

std::vector<PlainTween> MakePlain(const Scene& scene, int first = 0) {
  std::vector<PlainTween> plain;
  plain.reserve(kTweens);
  for (int i = 0; i < kTweens; ++i) plain.push_back({scene.transforms[first + i], {}, EndOf(i), EaseOf(i), 0});
  return plain;
}

void PlainPass(std::vector<PlainTween>& plain, double dt) {
  for (PlainTween& t : plain) {
    t.elapsed += dt;
    const double loops = t.elapsed / kDuration;
    const double whole = std::floor(loops);
    auto p = static_cast<float>(loops - whole);
    if (static_cast<long long>(whole) % 2 != 0) p = 1 - p;
    const float e = EaseValue(t.ease, p);
    t.transform->SetPosition(t.from + (t.to - t.from) * e);
  }
  benchmark::ClobberMemory();
}

void PlainLoop(benchmark::State& state) {
  Scene scene;
  auto plain = MakePlain(scene);
  const double dt = Time::deltaTime();
  for (auto _ : state) PlainPass(plain, dt);
  state.SetItemsProcessed(state.iterations() * kTweens);
}

void StartTweens(const Scene& scene) {
  for (int i = 0; i < kTweens; ++i)
    Tweens::Move(scene.transforms[i], EndOf(i), kDuration).SetEase(EaseOf(i)).SetLoops(-1, LoopType::Yoyo);
  for (int i = 0; i < 10; ++i) Tweens::Update();  // starts captured, pool settled
}

// The two passes in turns, many times, on separate transforms; the fastest of each is the one
// least disturbed by the other work on the machine.
double InterleavedRatio() {
  Scene scene(2 * kTweens);  // the tweens' transforms first, the plain loop's after them
  StartTweens(scene);
  auto plain = MakePlain(scene, kTweens);
  const double dt = Time::deltaTime();
  using Clock = std::chrono::steady_clock;
  double bestTween = 1e30, bestPlain = 1e30;
  for (int round = 0; round < 300; ++round) {
    auto t0 = Clock::now();
    Tweens::Update();
    auto t1 = Clock::now();
    PlainPass(plain, dt);
    auto t2 = Clock::now();
    bestTween = std::min(bestTween, std::chrono::duration<double>(t1 - t0).count());
    bestPlain = std::min(bestPlain, std::chrono::duration<double>(t2 - t1).count());
  }
  return bestTween / bestPlain;
}

// The machine is shared: the medians of several runs, each pair taken in turns.
BENCHMARK(TweenPass)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(PlainLoop)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  Log::SetStderr(false);
  benchmark::Initialize(&argc, argv);
  struct Collect : benchmark::ConsoleReporter {
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
      for (auto& r : runs) times[r.benchmark_name()] = r.GetAdjustedCPUTime();
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto t = reporter.times.find("TweenPass/repeats:7_median");
  auto p = reporter.times.find("PlainLoop/repeats:7_median");
  if (t != reporter.times.end() && p != reporter.times.end() && p->second > 0)
    std::printf("%d tweens: tween pass / plain loop = %.2f; heap allocations per pass = %.2f\n", kTweens,
                t->second / p->second, worstAllocationsPerFrame);
  std::printf("interleaved, fastest of 300 each: tween pass / plain loop = %.2f\n", InterleavedRatio());
  benchmark::Shutdown();
}
