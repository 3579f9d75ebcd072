// 100 particle systems holding 1,000 particles each (500 a second living 2 s), advanced by one
// 60 Hz frame, beside a plain loop doing the same work on one flat array: age, gravity,
// position, and a respawn from a small generator when a particle dies. The systems evaluate
// each particle in closed form from its birth, emit on their fixed birth times and keep their
// list in birth order; the ratio is what that costs over the bare integration. Both are timed
// in turns and the fastest of 300 passes of each is taken, the one least disturbed by the rest
// of the machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/particles/ParticleSystem.h"

namespace {

using namespace skiff::engine;

constexpr int kSystems = 100;
constexpr int kParticles = 1000;
constexpr float kRate = 500;
constexpr float kLifetime = 2;
constexpr float kFrame = 1.0f / 60;

// atCapacity: the cap equals the particles alive, so each birth first drops the one just dead.
std::vector<ParticleSystem*> MakeSystems(bool atCapacity) {
  Engine::Instance().SetClock(std::make_unique<TestClock>(kFrame));
  Engine::Instance().Reset();
  std::vector<ParticleSystem*> systems;
  for (int i = 0; i < kSystems; ++i) {
    auto* ps = SceneObject::Create("Fx")->AddComponent<ParticleSystem>();
    ps->rateOverTime = kRate;
    ps->startLifetime = kLifetime;
    ps->maxParticles = atCapacity ? kParticles : kParticles + kParticles / 10;
    ps->gravityModifier = 0.5f;
    ps->shapeRadius = 0.2f;
    ps->SetRandomSeed(static_cast<std::uint32_t>(i + 1));
    ps->Simulate(2 * kLifetime, false, true, false);  // full
    systems.push_back(ps);
  }
  return systems;
}

void SystemsFrame(const std::vector<ParticleSystem*>& systems) {
  for (ParticleSystem* ps : systems) ps->Simulate(kFrame, false, false, false);
}

struct PlainParticle {
  float px, py, pz, vx, vy, vz, age;
};

struct Plain {
  std::vector<PlainParticle> particles = std::vector<PlainParticle>(kSystems * kParticles);
  std::uint32_t state = 1;
  float Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
  }
  Plain() {
    for (std::size_t i = 0; i < particles.size(); ++i) {
      particles[i] = {
          0, 0, 0, Next() - 0.5f, 5, Next() - 0.5f, kLifetime * static_cast<float>(i % kParticles) / kParticles};
    }
  }
  void Frame() {
    const float g = -9.81f * 0.5f;
    for (PlainParticle& p : particles) {
      p.age += kFrame;
      if (p.age >= kLifetime) p = {0.2f * Next(), 0, 0.2f * Next(), Next() - 0.5f, 5, Next() - 0.5f, 0};
      p.vy += g * kFrame;
      p.px += p.vx * kFrame;
      p.py += p.vy * kFrame;
      p.pz += p.vz * kFrame;
    }
    benchmark::DoNotOptimize(particles.data());
  }
};

void ParticleSystems(benchmark::State& state) {
  const auto systems = MakeSystems(state.range(0) != 0);
  for (auto _ : state) SystemsFrame(systems);
  state.SetItemsProcessed(state.iterations() * kSystems * kParticles);
}

void PlainLoop(benchmark::State& state) {
  Plain plain;
  for (auto _ : state) plain.Frame();
  state.SetItemsProcessed(state.iterations() * kSystems * kParticles);
}

BENCHMARK(ParticleSystems)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainLoop)->Unit(benchmark::kMicrosecond);

double InterleavedRatio(bool atCapacity) {
  const auto systems = MakeSystems(atCapacity);
  Plain plain;
  using Clock = std::chrono::steady_clock;
  double bestSystems = 1e30, bestPlain = 1e30;
  for (int round = 0; round < 300; ++round) {
    const auto t0 = Clock::now();
    SystemsFrame(systems);
    const auto t1 = Clock::now();
    plain.Frame();
    const auto t2 = Clock::now();
    bestSystems = std::min(bestSystems, std::chrono::duration<double>(t1 - t0).count());
    bestPlain = std::min(bestPlain, std::chrono::duration<double>(t2 - t1).count());
  }
  int alive = 0;
  for (ParticleSystem* ps : systems) alive += ps->particleCount();
  std::printf(
      "%s%d systems, %d particles alive: fastest of 300 each: systems %.0f us, plain loop %.0f us, ratio %.2f\n",
      atCapacity ? "at the cap: " : "", kSystems, alive, bestSystems * 1e6, bestPlain * 1e6, bestSystems / bestPlain);
  return bestSystems / bestPlain;
}

}  // namespace

int main(int argc, char** argv) {
  Log::SetStderr(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  InterleavedRatio(false);
  InterleavedRatio(true);
  benchmark::Shutdown();
  Engine::Instance().Reset();
}
