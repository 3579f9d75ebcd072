// The presenter's CPU time per frame for an overlay canvas of 10,000 small graphics, beside SDL2
// drawing the same triangles from one prebuilt vertex array into the same software target: the
// ratio is what walking the draw lists and building vertices costs over the drawing itself. The
// presenter's frames also count their texture uploads (0 on a steady frame).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "apps/client/presenter/Presenter.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/MeshBuilder.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"

namespace {

using namespace skiff;
// Two benchmarks time the same canvas of small images: one calls the presenter for each frame, the
// other gives SDL2 triangles flattened beforehand. Both get the canvas from Scene(), which
// rebuilds it in the shared engine singleton, and both reset that engine at the end so that no
// objects carry over. Everything except the drawing stays outside the timed loops.
constexpr int kGraphics = 10000;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

engine::Canvas* Scene() {
  engine::Engine::Instance().Reset();
  engine::Engine::Instance().SetClock(std::make_unique<engine::TestClock>(0.02));
  engine::Screen::SetResolution(kWidth, kHeight);
  auto* canvas = engine::SceneObject::Create("Canvas")->AddComponent<engine::Canvas>();
  for (int i = 0; i < kGraphics; ++i) {
    auto* rt = engine::SceneObject::Create("G", &canvas->sceneObject())->AddComponent<engine::RectTransform>();
    // With anchors and pivot at zero, anchoredPosition is the offset of the image's lower left
    // corner from the canvas's.
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
    rt->sizeDelta = {4, 4};
    // The moduli keep each 4 by 4 square on screen: x is at most 635, so its right edge is at most
    // 639. Graphic 100 lands at 700 % 636 = 64 and 1300 % 476 = 348.
    rt->anchoredPosition = {static_cast<float>((i * 7) % (kWidth - 4)), static_cast<float>((i * 13) % (kHeight - 4))};
    auto* image = rt->sceneObject().AddComponent<engine::Image>();
    image->color = {static_cast<float>(i % 5) / 5.0f, 0.5f, 0.8f, 1.0f};
  }
  engine::Engine::Instance().Step();
  return canvas;
}

void PresenterFrame(benchmark::State& state) {
  Scene();
  auto presenter = client::Presenter::OpenOffscreen(kWidth, kHeight);
  // An untimed first frame keeps one-off work, such as initial texture uploads, out of the time
  // and the counter.
  presenter->DrawFrame();
  long long uploads = 0, frames = 0;
  for (auto _ : state) {
    presenter->DrawFrame();
    uploads += presenter->stats().frameUploads;
    ++frames;
  }
  state.counters["uploads_per_frame"] = static_cast<double>(uploads) / static_cast<double>(frames);
  state.counters["triangles"] = static_cast<double>(presenter->stats().frameTriangles);
  engine::Engine::Instance().Reset();
}
BENCHMARK(PresenterFrame)->Unit(benchmark::kMillisecond);

void PrebuiltVertexArray(benchmark::State& state) {
  engine::Canvas* canvas = Scene();
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  for (const engine::DrawItem& item : engine::BuildCanvasDrawList(*canvas)) {
    if (!item.mesh) continue;
    // Mesh indices count from their own mesh's first vertex, so they are shifted by the vertices
    // already stored: after a 4-vertex mesh, index 2 becomes 6.
    const int base = static_cast<int>(vertices.size());
    // Canvas y grows upwards and SDL's downwards, so y = 10 becomes 470, and the v coordinate is
    // flipped likewise.
    for (const auto& v : item.mesh->vertices)
      vertices.push_back({{item.origin.x + v.position.x, kHeight - (item.origin.y + v.position.y)},
                          {v.color.r, v.color.g, v.color.b, v.color.a},
                          {v.uv.x, 1.0f - v.uv.y}});
    for (auto index : item.mesh->indices) indices.push_back(base + static_cast<int>(index));
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  for (auto _ : state) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderGeometry(renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
    // SDL may queue render commands; presenting flushes them, so the drawing happens inside the
    // timed loop.
    SDL_RenderPresent(renderer);
  }
  state.counters["triangles"] = static_cast<double>(indices.size() / 3);
  // The renderer draws into the surface, so it goes first.
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
  engine::Engine::Instance().Reset();
}
BENCHMARK(PrebuiltVertexArray)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
