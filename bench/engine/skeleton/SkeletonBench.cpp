// A frame of 1,000 skeletons (30 bones in a tree, 4 tracks each keying rotation and translation
// of a few bones) through the animation state, its apply and the world transforms, beside a
// plain loop composing the same 30,000 local transforms with their parents'. The ratio to read
// is the fastest of many passes of each taken in turns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/skeleton/AnimationState.h"

namespace skiff::engine::skeleton {
namespace {

constexpr int kSkeletons = 1000;
constexpr int kBones = 30;
constexpr int kTracks = 4;
constexpr float kFrame = 1.0f / 60;

std::string SkeletonJson() {
  std::string bones = R"([{"name": "b0"})";
  for (int i = 1; i < kBones; ++i)
    bones += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b)" + std::to_string((i - 1) / 2) +
             R"(", "x": 10, "rotation": 5})";
  bones += "]";
  std::string animations = "{";
  for (int t = 0; t < kTracks; ++t) {
    if (t) animations += ", ";
    animations += R"("a)" + std::to_string(t) + R"(": {"bones": {)";
    for (int k = 0; k < 3; ++k) {
      if (k) animations += ", ";
      const int bone = 1 + t * 7 + k;
      animations +=
          R"("b)" + std::to_string(bone) +
          R"(": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 40, "curve": [0.3, 0, 0.7, 1]}, {"time": 2, "angle": 0}],
                    "translate": [{"time": 0}, {"time": 1, "x": 4, "y": 2}, {"time": 2}]})";
    }
    animations += "}}";
  }
  animations += "}";
  return R"({"bones": )" + bones + R"(, "animations": )" + animations + "}";
}

struct Crowd {
  std::shared_ptr<const SkeletonData> data = ReadSkeletonData(SkeletonJson(), "bench.skeleton");
  std::vector<std::unique_ptr<Skeleton>> skeletons;
  std::vector<std::unique_ptr<AnimationState>> states;
  Crowd() {
    for (int i = 0; i < kSkeletons; ++i) {
      skeletons.push_back(std::make_unique<Skeleton>(data));
      states.push_back(std::make_unique<AnimationState>(data));
      for (int t = 0; t < kTracks; ++t) states.back()->SetAnimation(t, "a" + std::to_string(t), true);
      // Spread over the whole two-second cycle, so that every frame has as many skeletons in
      // the eased half as in the linear one (in step, or all in one half, the fastest frame of
      // a run would be one where few keys are eased).
      states.back()->Update(2.0f * static_cast<float>(i) / kSkeletons);
    }
  }
  // Not inlined, so an instruction counter can be switched on around one frame by name.
  [[gnu::noinline]] void Frame() {
    for (int i = 0; i < kSkeletons; ++i) {
      states[i]->Update(kFrame);
      states[i]->Apply(*skeletons[i]);
      skeletons[i]->UpdateWorldTransform();
    }
  }
};

// The same bones as flat arrays: each frame every local transform from its angle, scale and
// position, composed with its parent's.
struct Plain {
  struct Local {
    float x, y, rotation, scaleX, scaleY;
  };
  struct World {
    float a, b, c, d, x, y;
  };
  std::vector<Local> locals;
  std::vector<int> parents;
  std::vector<World> worlds;
  float time = 0;
  Plain() : locals(kSkeletons * kBones), parents(kBones), worlds(kSkeletons * kBones) {
    for (int i = 0; i < kBones; ++i) parents[i] = i == 0 ? -1 : (i - 1) / 2;
    for (auto& l : locals) l = {10, 0, 5, 1, 1};
  }
  [[gnu::noinline]] void Frame() {
    time += kFrame;
    constexpr float kDegrees = 3.14159265358979f / 180.0f;
    for (int s = 0; s < kSkeletons; ++s) {
      Local* local = &locals[static_cast<size_t>(s) * kBones];
      World* world = &worlds[static_cast<size_t>(s) * kBones];
      local[1].rotation = 5 + std::fmod(time, 2.0f);  // something changes every frame
      for (int i = 0; i < kBones; ++i) {
        const Local& l = local[i];
        const float cosine = std::cos(l.rotation * kDegrees), sine = std::sin(l.rotation * kDegrees);
        const float la = cosine * l.scaleX, lb = -sine * l.scaleY, lc = sine * l.scaleX, ld = cosine * l.scaleY;
        World p{1, 0, 0, 1, 0, 0};
        if (parents[i] >= 0) p = world[parents[i]];
        world[i] = {p.a * la + p.b * lc, p.a * lb + p.b * ld,         p.c * la + p.d * lc,
                    p.c * lb + p.d * ld, p.a * l.x + p.b * l.y + p.x, p.c * l.x + p.d * l.y + p.y};
      }
    }
  }
};

void BM_SkeletonFrame(benchmark::State& state) {
  Crowd crowd;
  for (auto _ : state) {
    crowd.Frame();
    benchmark::DoNotOptimize(crowd.skeletons.back()->Bones().back().worldX);
  }
}
BENCHMARK(BM_SkeletonFrame)->Unit(benchmark::kMillisecond);

void BM_PlainFrame(benchmark::State& state) {
  Plain plain;
  for (auto _ : state) {
    plain.Frame();
    benchmark::DoNotOptimize(plain.worlds.back().x);
  }
}
BENCHMARK(BM_PlainFrame)->Unit(benchmark::kMillisecond);

template <class F>
double Seconds(F&& pass) {
  const auto start = std::chrono::steady_clock::now();
  pass();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PrintInterleaved(int passes) {
  Crowd crowd;
  Plain plain;
  double bestCrowd = 1e9, bestPlain = 1e9;
  for (int i = 0; i < passes; ++i) {
    bestCrowd = std::min(bestCrowd, Seconds([&] { crowd.Frame(); }));
    bestPlain = std::min(bestPlain, Seconds([&] { plain.Frame(); }));
  }
  benchmark::DoNotOptimize(crowd.skeletons.back()->Bones().back().worldX);
  benchmark::DoNotOptimize(plain.worlds.back().x);
  std::printf("interleaved, fastest of %d each: skeleton frame %.3f ms, plain loop %.3f ms, ratio %.2f\n", passes,
              bestCrowd * 1e3, bestPlain * 1e3, bestCrowd / bestPlain);
}

}  // namespace
}  // namespace skiff::engine::skeleton

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // An argument left over by Google Benchmark's own flags is the number of passes in turns.
  skiff::engine::skeleton::PrintInterleaved(argc > 1 ? std::max(1, std::atoi(argv[1])) : 100);
  benchmark::Shutdown();
}
