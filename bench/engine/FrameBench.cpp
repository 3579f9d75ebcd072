// One engine frame with N components that do nothing per frame, beside a plain loop making the
// same N virtual calls: the ratio is what the frame loop costs over the calls themselves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"

using namespace skiff::engine;

// Outside any anonymous namespace and not inlinable, so the plain loop's calls stay real
// virtual calls instead of being devirtualised away.
class Idle : public Component {
 public:
  __attribute__((noinline)) void FixedUpdate() override { benchmark::ClobberMemory(); }
  __attribute__((noinline)) void Update() override { benchmark::ClobberMemory(); }
  __attribute__((noinline)) void LateUpdate() override { benchmark::ClobberMemory(); }
};

struct Callee {
  virtual ~Callee() = default;
  virtual void FixedUpdate();
  virtual void Update();
  virtual void LateUpdate();
};
__attribute__((noinline)) void Callee::FixedUpdate() { benchmark::ClobberMemory(); }
__attribute__((noinline)) void Callee::Update() { benchmark::ClobberMemory(); }
__attribute__((noinline)) void Callee::LateUpdate() { benchmark::ClobberMemory(); }

namespace {

void EngineFrame(benchmark::State& state) {
  auto& engine = Engine::Instance();
  engine.SetClock(std::make_unique<TestClock>(0.02));  // one fixed step a frame
  engine.Reset();
  const auto count = static_cast<int>(state.range(0));
  // Ten components an object, as a scene would have them.
  for (int i = 0; i < count / 10; ++i) {
    auto* o = SceneObject::Create("o");
    for (int k = 0; k < 10; ++k) o->AddComponent<Idle>();
  }
  engine.Step();  // Start runs here, outside the measurement
  for (auto _ : state) engine.Step();
  state.SetItemsProcessed(state.iterations() * count);
  engine.Reset();
}

void PlainVirtualLoop(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<std::unique_ptr<Callee>> callees;
  for (std::size_t i = 0; i < count; ++i) callees.push_back(std::make_unique<Callee>());
  std::vector<Callee*> raw;
  for (auto& c : callees) raw.push_back(c.get());
  // A frame calls FixedUpdate (one step at 0.02 s), Update and LateUpdate on each component.
  for (auto _ : state)
    for (Callee* c : raw) {
      benchmark::DoNotOptimize(c);
      c->FixedUpdate();
      c->Update();
      c->LateUpdate();
    }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(count));
}

// One engine frame and one plain pass over the same count, alternately, `rounds` times each:
// the fastest of each is the time least disturbed by the other work on the machine.
std::pair<double, double> FastestInTurns(int count, int rounds) {
  auto& engine = Engine::Instance();
  engine.SetClock(std::make_unique<TestClock>(0.02));
  engine.Reset();
  for (int i = 0; i < count / 10; ++i) {
    auto* o = SceneObject::Create("o");
    for (int k = 0; k < 10; ++k) o->AddComponent<Idle>();
  }
  engine.Step();
  std::vector<std::unique_ptr<Callee>> callees;
  for (int i = 0; i < count; ++i) callees.push_back(std::make_unique<Callee>());
  std::vector<Callee*> raw;
  for (auto& c : callees) raw.push_back(c.get());
  using Clock = std::chrono::steady_clock;
  double frame = 1e9, plain = 1e9;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    engine.Step();
    frame = std::min(frame, std::chrono::duration<double>(Clock::now() - start).count());
    start = Clock::now();
    for (Callee* c : raw) {
      benchmark::DoNotOptimize(c);
      c->FixedUpdate();
      c->Update();
      c->LateUpdate();
    }
    plain = std::min(plain, std::chrono::duration<double>(Clock::now() - start).count());
  }
  engine.Reset();
  return {frame, plain};
}

BENCHMARK(EngineFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainVirtualLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  Log::SetStderr(false);
  benchmark::Initialize(&argc, argv);
  // Run both, then print the ratio per size from the reported times.
  struct Collect : benchmark::ConsoleReporter {
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
      for (auto& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* n : {"1000", "10000", "100000"}) {
    auto e = reporter.times.find(std::string("EngineFrame/") + n);
    auto p = reporter.times.find(std::string("PlainVirtualLoop/") + n);
    if (e != reporter.times.end() && p != reporter.times.end() && p->second > 0)
      std::printf("components %-7s engine frame / plain virtual calls = %.2f\n", n, e->second / p->second);
  }
  // The one to read on a shared machine: frames and plain passes taken in turns, fastest of each.
  for (int n : {1000, 10000, 100000}) {
    const auto [frame, plain] = FastestInTurns(n, n >= 100000 ? 60 : 400);
    std::printf("components %-7d in turns: engine frame %.1f us, plain %.1f us, ratio = %.2f\n", n, frame * 1e6,
                plain * 1e6, frame / plain);
  }
  benchmark::Shutdown();
}
