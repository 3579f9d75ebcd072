// 10,000 ray casts against 10,000 colliders (boxes, spheres and capsules in a 200-unit cube,
// fixed seed) through the engine's query API and through the utility library's Raycast (its
// named-layer form), beside the same casts on a bare Bullet collision world holding the same
// shapes, queried with its own rayTest and closest-hit callback. Both walk Bullet's AABB tree; ours adds the layer and
// trigger filter and tests each candidate in closed form, Bullet runs its convex ray cast. The ratio per cast is
// printed at the end.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/physics/Physics.h"
#include "util/library/Utility_Physics.h"

using namespace skiff::engine;

namespace {

constexpr int kColliders = 10000;
constexpr int kRays = 10000;
constexpr float kReach = 400;

struct Placed {
  int kind;  // 0 box, 1 sphere, 2 capsule
  Vector3 at;
  Vector3 size;  // box: full size; sphere: radius in x; capsule: radius in x, total height in y
};

struct Scene {
  std::vector<Placed> colliders;
  std::vector<Ray> rays;
};

const Scene& TheScene() {
  static const Scene scene = [] {
    Scene s;
    std::mt19937 random(20240229);
    std::uniform_real_distribution<float> coordinate(-100, 100), extent(0.5f, 3), unit(-1, 1);
    for (int i = 0; i < kColliders; ++i)
      s.colliders.push_back({i % 3,
                             {coordinate(random), coordinate(random), coordinate(random)},
                             {extent(random), extent(random) * 2, extent(random)}});
    for (int i = 0; i < kRays; ++i) {
      Vector3 direction{unit(random), unit(random), unit(random)};
      s.rays.push_back({{coordinate(random), coordinate(random), coordinate(random)}, direction.normalized()});
    }
    return s;
  }();
  return scene;
}

// The scene's colliders as components on a reset engine, synchronised by a first query.
void PlaceColliders() {
  auto& engine = Engine::Instance();
  engine.SetClock(std::make_unique<TestClock>(0.02));
  engine.Reset();
  for (const Placed& p : TheScene().colliders) {
    SceneObject* o = SceneObject::Create("c");
    o->transform().SetPosition(p.at);
    if (p.kind == 0) {
      o->AddComponent<BoxCollider>()->SetSize(p.size);
    } else if (p.kind == 1) {
      o->AddComponent<SphereCollider>()->SetRadius(p.size.x);
    } else {
      auto* capsule = o->AddComponent<CapsuleCollider>();
      capsule->SetRadius(p.size.x);
      capsule->SetHeight(p.size.y + 2 * p.size.x);
    }
  }
  Physics::Raycast(TheScene().rays.front(), kReach);
}

// Runs cast(ray) -> bool (hit or not) over every ray per iteration.
template <class Cast>
void CastAll(benchmark::State& state, Cast&& cast) {
  PlaceColliders();
  int hits = 0;
  for (auto _ : state) {
    for (const Ray& ray : TheScene().rays)
      if (cast(ray)) ++hits;
  }
  state.counters["hits per pass"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kRays);
  Engine::Instance().Reset();
}

void EngineRaycast(benchmark::State& state) {
  CastAll(state, [](const Ray& ray) {
    auto hit = Physics::Raycast(ray, kReach);
    if (hit) benchmark::DoNotOptimize(hit->distance);
    return hit.has_value();
  });
}

// The library's named-layer form: the mask from the layer name on every cast, the miss as the
// empty hit.
void UtilityRaycast(benchmark::State& state) {
  CastAll(state, [](const Ray& ray) {
    RaycastHit hit = skiff::Utility::Raycast(ray, kReach, "Default");
    benchmark::DoNotOptimize(hit.distance);
    return hit.collider.get() != nullptr;
  });
}

void BulletRaycast(benchmark::State& state) {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &configuration);
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  for (const Placed& p : TheScene().colliders) {
    if (p.kind == 0) {
      auto box = std::make_unique<btBoxShape>(btVector3(p.size.x, p.size.y, p.size.z) * 0.5f);
      box->setMargin(0);
      shapes.push_back(std::move(box));
    } else if (p.kind == 1) {
      shapes.push_back(std::make_unique<btSphereShape>(p.size.x));
    } else {
      shapes.push_back(std::make_unique<btCapsuleShape>(p.size.x, p.size.y));
    }
    auto object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(shapes.back().get());
    object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.at.x, p.at.y, p.at.z)));
    world.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter,
                             btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    objects.push_back(std::move(object));
  }
  int hits = 0;
  for (auto _ : state) {
    for (const Ray& ray : TheScene().rays) {
      const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
      const btVector3 to = from + btVector3(ray.direction.x, ray.direction.y, ray.direction.z) * kReach;
      btCollisionWorld::ClosestRayResultCallback callback(from, to);
      world.rayTest(from, to, callback);
      if (callback.hasHit()) {
        benchmark::DoNotOptimize(callback.m_closestHitFraction);
        ++hits;
      }
    }
  }
  state.counters["hits per pass"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kRays);
  for (auto& object : objects) world.removeCollisionObject(object.get());
}

BENCHMARK(EngineRaycast)->Unit(benchmark::kMillisecond);
BENCHMARK(UtilityRaycast)->Unit(benchmark::kMillisecond);
BENCHMARK(BulletRaycast)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Log::SetStderr(false);
  benchmark::Initialize(&argc, argv);
  struct Collect : benchmark::ConsoleReporter {
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
      for (auto& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ours = reporter.times.find("EngineRaycast");
  auto bullet = reporter.times.find("BulletRaycast");
  auto utility = reporter.times.find("UtilityRaycast");
  if (ours != reporter.times.end() && bullet != reporter.times.end() && bullet->second > 0)
    std::printf("10,000 casts, 10,000 colliders: Physics::Raycast / Bullet's rayTest = %.2f\n",
                ours->second / bullet->second);
  if (utility != reporter.times.end() && bullet != reporter.times.end() && bullet->second > 0)
    std::printf("10,000 casts, 10,000 colliders: Utility::Raycast / Bullet's rayTest = %.2f\n",
                utility->second / bullet->second);
  benchmark::Shutdown();
}
