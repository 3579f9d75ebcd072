// Rebuilding every mesh of a canvas of 10,000 images (half simple, half nine-sliced, 100 panels
// of 100) after all were marked dirty, beside a plain loop that writes the same vertices from
// rectangles known in advance into buffers allocated once: the ratio is what the canvas walk,
// the rectangles' layout and the dirty checks cost over the vertex writing itself.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/bundle/Assets.h"
#include "engine/texture/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/MeshBuilder.h"
#include "engine/ui/RectTransform.h"

using namespace skiff::engine;

// Per iteration, the best of each benchmark's repetitions (the machine is shared: the least
// disturbed run is the one to compare).
double rebuildNanos = 0;
// Zero stands for "not measured yet", both for Best and for the check in main before the division.
double plainNanos = 0;

namespace {

constexpr int kPanels = 100;
constexpr int kPerPanel = 100;

// One opaque white texture shared by both sprites: 256 x 256 pixels at four bytes each, 262,144
// bytes of 255.
std::shared_ptr<Texture> Atlas() {
  return std::make_shared<Texture>(256, 256, std::vector<std::uint8_t>(256 * 256 * 4, 255));
}

struct Scene {
  Canvas* canvas = nullptr;
  std::vector<Image*> images;
  std::vector<Rect> rects;  // each image's own rectangle, for the plain loop
};

// Call it after the timed loop has ended, since it divides the wall time since start by the
// iterations completed. Anything placed between the loop and this call would be counted too.
double NanosPerIteration(std::chrono::steady_clock::time_point start, const benchmark::State& state) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(state.iterations());
}

// The smaller of two times, where a sofar of 0 counts as no result: Best(0, 500) gives 500, then
// Best(500, 400) gives 400. Google Benchmark may also call a function with few iterations to
// settle the count, and those calls feed the minimum as well.
double Best(double sofar, double now) { return sofar > 0 && sofar < now ? sofar : now; }

Scene MakeScene() {
  auto atlas = Atlas();
  auto plain = std::make_shared<Sprite>("Icon.png", atlas, Rect{0, 0, 64, 64}, Vector2{0.5f, 0.5f});
  auto frame =
      std::make_shared<Sprite>("Frame.png", atlas, Rect{64, 0, 96, 48}, Vector2{0.5f, 0.5f}, Vector4{16, 12, 16, 12});
  Scene scene;
  scene.canvas = SceneObject::Create("Canvas")->AddComponent<Canvas>();
  for (int p = 0; p < kPanels; ++p) {
    auto* panel = SceneObject::Create("Panel", &scene.canvas->sceneObject())->AddComponent<RectTransform>();
    panel->sizeDelta = {400, 400};
    for (int i = 0; i < kPerPanel; ++i) {
      auto* rt = SceneObject::Create("Image", &panel->sceneObject())->AddComponent<RectTransform>();
      // Sizes run from 40 x 30 to 46 x 34, so even the smallest exceeds the frame's borders (16 +
      // 16 across, 12 + 12 up) and the middle slice keeps a positive size.
      rt->sizeDelta = {40.0f + static_cast<float>(i % 7), 30.0f + static_cast<float>(i % 5)};
      // Ten columns, 40 units apart; the integer division picks the row, so image 37 sits at (280,
      // 120).
      rt->anchoredPosition = {static_cast<float>(i % 10) * 40, static_cast<float>(i / 10) * 40};
      auto* image = rt->sceneObject().AddComponent<Image>();
      image->sprite = i % 2 == 0 ? plain : frame;
      image->type = i % 2 == 0 ? ImageType::Simple : ImageType::Sliced;
      scene.images.push_back(image);
      // Copied by value once the size is set, in the same order as images, because PlainVertexLoop
      // pairs the two vectors by index.
      scene.rects.push_back(rt->rect());
    }
  }
  return scene;
}

void CanvasRebuild(benchmark::State& state) {
  Engine::Instance().Reset();
  Scene scene = MakeScene();
  // The first build happens before the clock starts, so the loop times rebuilds only.
  UpdateCanvasMeshes(*scene.canvas);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Marking belongs inside the loop: without it, every pass would be the clean walk measured
    // below. Its cost is therefore part of the rebuild time.
    for (Image* image : scene.images) image->SetVerticesDirty();
    UpdateCanvasMeshes(*scene.canvas);
    benchmark::ClobberMemory();
  }
  rebuildNanos = Best(rebuildNanos, NanosPerIteration(start, state));
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(scene.images.size()));
  Engine::Instance().Reset();
}

// A frame where nothing changed: the walk and the dirty checks alone (shown, not compared).
void CanvasCleanWalk(benchmark::State& state) {
  Engine::Instance().Reset();
  Scene scene = MakeScene();
  UpdateCanvasMeshes(*scene.canvas);
  for (auto _ : state) {
    UpdateCanvasMeshes(*scene.canvas);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(scene.images.size()));
  Engine::Instance().Reset();
}

// The same quads, written by hand: one buffer of vertices and one of indices for all images.
void PlainVertexLoop(benchmark::State& state) {
  Engine::Instance().Reset();
  Scene scene = MakeScene();
  // Everything the loop needs, gathered beforehand so that the timed part reads no Image or
  // Sprite.
  struct Source {
    Rect rect;
    bool sliced;
    Vector4 outer, inner, border;
    Color32 color;
  };
  std::vector<Source> sources;
  for (std::size_t i = 0; i < scene.images.size(); ++i) {
    const Image* image = scene.images[i];
    sources.push_back({scene.rects[i], image->type == ImageType::Sliced, image->sprite->outerUV(),
                       image->sprite->innerUV(), image->sprite->border(), Color32::From(image->color)});
  }
  Mesh all;
  // Room for the worst case, nine quads per image: 9 x 4 vertices and 9 x 6 indices. With half the
  // images simple, 200,000 of the 360,000 vertices are used, so the buffers never grow while
  // timed.
  all.vertices.reserve(sources.size() * 36);
  all.indices.reserve(sources.size() * 54);
  auto quad = [&](Vector2 min, Vector2 max, Vector2 uvMin, Vector2 uvMax, Color32 c) {
    // Taken before the four vertices are added, so the indices point at this quad: with 8 vertices
    // present, they become 8, 9, 10, 10, 11, 8.
    const auto first = static_cast<std::uint32_t>(all.vertices.size());
    all.vertices.push_back({{min.x, min.y, 0}, c, uvMin});
    all.vertices.push_back({{min.x, max.y, 0}, c, {uvMin.x, uvMax.y}});
    all.vertices.push_back({{max.x, max.y, 0}, c, uvMax});
    all.vertices.push_back({{max.x, min.y, 0}, c, {uvMax.x, uvMin.y}});
    for (std::uint32_t k : {0u, 1u, 2u, 2u, 3u, 0u}) all.indices.push_back(first + k);
  };
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Clearing keeps the capacity, and both buffers must be emptied together, as indices count
    // from the start of vertices.
    all.vertices.clear();
    all.indices.clear();
    for (const Source& s : sources) {
      const Rect& r = s.rect;
      if (!s.sliced) {
        quad(r.position(), {r.xMax(), r.yMax()}, {s.outer.x, s.outer.y}, {s.outer.z, s.outer.w}, s.color);
        continue;
      }
      // Four cut lines per axis bound a 3 x 3 grid. Image 1 is 41 x 31, giving columns 16, 9 and
      // 16 wide and rows 12, 7 and 12 high; the borders keep their size and the middle takes the
      // rest.
      const float xs[4] = {r.x, r.x + s.border.x, r.xMax() - s.border.z, r.xMax()};
      const float ys[4] = {r.y, r.y + s.border.y, r.yMax() - s.border.w, r.yMax()};
      const float us[4] = {s.outer.x, s.inner.x, s.inner.z, s.outer.z};
      const float vs[4] = {s.outer.y, s.inner.y, s.inner.w, s.outer.w};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          quad({xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {us[i], vs[j]}, {us[i + 1], vs[j + 1]}, s.color);
    }
    benchmark::DoNotOptimize(all.vertices.data());
    benchmark::ClobberMemory();
  }
  plainNanos = Best(plainNanos, NanosPerIteration(start, state));
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(sources.size()));
  Engine::Instance().Reset();
}

// Each repetition builds a fresh scene, and Best keeps the fastest across them.
BENCHMARK(CanvasRebuild)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(CanvasCleanWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainVertexLoop)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  Log::SetStderr(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // A benchmark filter can leave the plain loop out; its time is then still 0 and no ratio is
  // printed.
  if (plainNanos > 0)
    std::printf("10,000 graphics: canvas mesh rebuild / plain vertex loop = %.2f (%.0f us vs %.0f us)\n",
                rebuildNanos / plainNanos, rebuildNanos / 1000, plainNanos / 1000);
  benchmark::Shutdown();
}
