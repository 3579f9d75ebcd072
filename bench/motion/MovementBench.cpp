// One frame of 10,000 active movements of mixed kinds (line, point, pursuit in the plane, Bezier
// arc in the plane, curve in the plane) through IMovementMgr::Update, beside a plain loop that does
// the same arithmetic on the same transforms: read the live end points, compute the point, face
// the way in the plane where the kind does, write the position. Heap allocations during the timed
// frames are counted (a counting operator new for this executable); the goal is none.
//
// The movements come from a real bundle through their scene-object pool, in a temporary data
// folder; every timed kind loops or chases a far target, so all 10,000 stay active.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <vector>

#include "assets/AssetBundleManager.h"
#include "assets/formats/AssetRecord.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/TaskPool.h"
#include "engine/animation/CurveAssets.h"
#include "engine/bundle/Assets.h"
#include "engine/bundle/BundleWriter.h"
#include "motion/Bezier.h"
#include "motion/CurveMgr.h"
#include "motion/IMovementMgr.h"
#include "startup/definitions/AppDefine.h"

namespace {
std::atomic<long long> g_allocations{0};
}

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using skiff::IMovementMgr;
using skiff::engine::Quaternion;
using skiff::engine::SceneObject;
using skiff::engine::Transform;
using skiff::engine::Vector3;

constexpr int kMovements = 10000;
constexpr int kKinds = 5;
constexpr float kDelta = 1.0f / 60.0f;

// A data folder with "Coin.prefab" in one bundle, its manifest and records; the manager started.
void StartContent() {
  static bool started = false;
  if (started) return;
  started = true;
  const auto root = std::filesystem::temp_directory_path() / ("skiff-bench-motion-" + std::to_string(::getpid()));
  skiff::AppHostSettings host;
  host.platform = "Windows";
  host.persistentDataFolder = root / "persistent";
  host.packagedDataFolder = root / "packaged";
  skiff::AppDefine::Configure(host);
  const std::filesystem::path data = skiff::AppDefine::LOCAL_DATA_PATH();
  std::filesystem::create_directories(data);
  skiff::engine::BundleWriter coin;
  coin.AddJson("Coin.prefab", skiff::engine::AssetType::SceneObjectTemplate, {{"name", "Coin"}, {"active", true}});
  coin.WriteFile(data / "coin.u");
  skiff::engine::AssetBundleManifest manifest;
  manifest.SetBundle("coin.u", {}, "hash");
  skiff::engine::BundleWriter manifestBundle;
  manifestBundle.AddJson(std::string(skiff::engine::AssetBundleManifest::kAssetName),
                         skiff::engine::AssetType::Manifest, manifest.ToJson());
  manifestBundle.WriteFile(data / "Windows");
  std::ofstream(data / "AssetRecords.json") << R"({"Coin.prefab": {"ABN": "coin.u", "RP": ""}})";
  auto& engine = skiff::engine::Engine::Instance();
  engine.SetClock(std::make_unique<skiff::engine::TestClock>(kDelta));
  engine.Reset();
  auto startUp = skiff::AssetBundleManager::Instance().StartUp();
  while (!startUp.IsCompleted()) {
    skiff::engine::TaskPool::WaitIdle();
    engine.Step();
  }
  auto warm = IMovementMgr::GetMovementPool("Coin")->WarmUp();
  while (!warm.IsCompleted()) engine.Step();
  auto bump = std::make_shared<skiff::engine::ACurve>();
  bump->name = "Bump";
  bump->curve = skiff::engine::AnimationCurve({{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}});
  skiff::CurveMgr::SetCurves({{"Bump", bump}});
}

struct Pair {
  Transform* source;
  Transform* target;
};

// Sources and targets; the target of the pursuits is far enough never to be reached.
std::vector<Pair> MakeEnds() {
  std::vector<Pair> ends;
  for (int i = 0; i < kMovements; ++i) {
    auto* s = &SceneObject::Create("S")->transform();
    auto* t = &SceneObject::Create("T")->transform();
    s->SetPosition({static_cast<float>(i % 100), static_cast<float>(i / 100), 0});
    t->SetPosition({1e6f + static_cast<float>(i), 5, 0});
    ends.push_back({s, t});
  }
  return ends;
}

void FacePlane(Transform& tran, Vector3 direction) {
  const Vector3 d = direction.normalized();
  if (d == Vector3::zero()) return;
  float angle = std::acos(std::clamp(d.y, -1.0f, 1.0f)) * skiff::engine::Mathf::Rad2Deg;
  if (d.x > 0) angle = -angle;
  tran.SetRotation(Quaternion::AngleAxis(angle - 270.0f, Vector3::forward()));
}

// The same arithmetic as the kinds, kind by kind, on plain transforms.
struct PlainMover {
  int kind;
  Transform* tran;
  Pair ends;
  float curTime = 0, moveTime = 1000;
  Vector3 start;
};

void PlainFrame(std::vector<PlainMover>& movers, const skiff::engine::AnimationCurve& curve) {
  for (auto& m : movers) {
    m.curTime += kDelta;
    if (m.moveTime <= m.curTime) m.curTime -= m.moveTime;
    const float t = m.curTime / m.moveTime;
    const Vector3 a = m.ends.source->position();
    const Vector3 b = m.ends.target->position();
    switch (m.kind) {
      case 0:  // line
        m.tran->SetPosition(a + (b - a) * std::clamp(t, 0.0f, 1.0f));
        break;
      case 1:  // point
        m.tran->SetPosition(m.start + (Vector3{9, 9, 0} - m.start) * std::clamp(t, 0.0f, 1.0f));
        break;
      case 2: {  // pursuit in the plane
        const Vector3 here = m.tran->position();
        const Vector3 dir = (b - here).normalized();
        FacePlane(*m.tran, b - here);
        const float length = Vector3::Distance(b, here);
        const float step = 0.5f * kDelta;
        m.tran->SetPosition(length > step ? here + dir * step : b);
        break;
      }
      case 3: {  // Bezier arc in the plane
        const Vector3 center = (m.start + b) * 0.5f + Vector3{0, 3, 0};
        FacePlane(*m.tran, skiff::Bezier::BezierTangent(t, m.start, center, center, b));
        m.tran->SetPosition(skiff::Bezier::BezierPoint(t, m.start, center, center, b));
        break;
      }
      default: {  // curve in the plane
        const Vector3 path = b - m.start;
        const Vector3 here = m.start + path * t + Vector3::up() * (curve.Evaluate(t) * m.moveTime * 0.3f);
        const float next = t + 0.01f;
        if (next < 1.0f) {
          const Vector3 ahead = m.start + path * next + Vector3::up() * (curve.Evaluate(next) * m.moveTime * 0.3f);
          FacePlane(*m.tran, ahead - here);
        }
        m.tran->SetPosition(here);
      }
    }
  }
}

// Both frames in each iteration, one after the other, so the machine's load falls on both alike.
void BM_MovementFrameBesidePlainLoop(benchmark::State& state) {
  StartContent();
  const auto curve = skiff::CurveMgr::CurveDict().at("Bump")->curve;
  auto plainEnds = MakeEnds();
  std::vector<PlainMover> movers;
  for (int i = 0; i < kMovements; ++i) {
    auto* tran = &SceneObject::Create("Coin")->transform();
    tran->SetPosition(plainEnds[i].source->position());
    movers.push_back({i % kKinds, tran, plainEnds[i], 0, 1000, plainEnds[i].source->position()});
  }
  auto ends = MakeEnds();
  for (int i = 0; i < kMovements; ++i) {
    std::shared_ptr<skiff::IMovement> m;
    const Pair& e = ends[i];
    switch (i % kKinds) {
      case 0:
        m = IMovementMgr::CreateLine("Coin", e.source, e.target, 1000, nullptr, 1, 1);
        break;
      case 1:
        m = IMovementMgr::CreatePoint("Coin", e.source->position(), {9, 9, 0}, 1000, nullptr, 1, 1);
        break;
      case 2:
        m = IMovementMgr::CreateFollow2D("Coin", e.source, e.target, 0.5f, false, nullptr, 1, 1);
        break;
      case 3:
        m = IMovementMgr::CreateBezier2D("Coin", e.source, e.target, 1000, {0, 3, 0}, false, nullptr, 1, 1);
        break;
      default:
        m = IMovementMgr::CreateCurve2D("Coin", e.source, e.target, 1000, "Bump", false, nullptr, 1, 1);
    }
    m->SetLoop(true);
  }
  IMovementMgr::Update(kDelta);  // the first frame outside the count
  PlainFrame(movers, curve);
  double movementSeconds = 0, plainSeconds = 0;
  long long rounds = 0, allocations = 0;
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    PlainFrame(movers, curve);
    plainSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const long long before = g_allocations.load();
    begin = std::chrono::steady_clock::now();
    IMovementMgr::Update(kDelta);
    movementSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    allocations += g_allocations.load() - before;
    ++rounds;
  }
  int active = 0;
  for (const auto& m : IMovementMgr::activeMovement())
    if (m && m->State == skiff::IMovement::iMovementState::Active) ++active;
  if (active != kMovements) state.SkipWithError("not every movement stayed active");
  const double n = static_cast<double>(rounds);
  state.counters["movement_ms_per_frame"] = movementSeconds / n * 1e3;
  state.counters["plain_ms_per_frame"] = plainSeconds / n * 1e3;
  state.counters["allocations_per_frame"] = static_cast<double>(allocations) / n;
  state.counters["ratio_to_plain_loop"] = movementSeconds / plainSeconds;
  IMovementMgr::ClearAll();
  IMovementMgr::ResetForTests();
  skiff::engine::Engine::Instance().Reset();
}
BENCHMARK(BM_MovementFrameBesidePlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
