// The queries of Physics.h over the world of internal/PhysicsWorld.h, and the registration of
// the physics components.
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>

#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/physics/PhysicsRaycaster.h"
#include "engine/physics/internal/PhysicsWorld.h"

namespace skiff::engine {

using physics_internal::Body;
using physics_internal::PhysicsWorld;

namespace {

// Pairs a hit with the collider's place in the enabling order, which RaycastHit does not carry but
// Nearer needs to settle equal distances.
struct Found {
  RaycastHit hit;
  std::uint64_t order;
};

// Calls found(Found) for every hit within maxDistance, by the rules of Physics.h.
template <class OnHit>
void Cast(const Ray& ray, float maxDistance, LayerMask mask, bool includeTriggers, OnHit&& onHit) {
  PhysicsWorld& world = PhysicsWorld::Instance();
  // Written as a negated comparison so that NaN, which fails every comparison, is turned away
  // together with negative distances.
  if (!(maxDistance >= 0) || world.count() == 0) return;
  const Vector3 direction = ray.direction.normalized();
  if (direction == Vector3::zero()) return;
  world.SyncDirty();
  // Cuts an infinite maxDistance to a finite length that still passes every collider, since the
  // tree walk needs an end point. It comes after SyncDirty because ReachFrom reads the tree's
  // bounds, which are stale until moved colliders are synchronised.
  const float reach = std::min(maxDistance, world.ReachFrom(ray.origin));
  world.ForEachCandidate(ray.origin, direction, reach, [&](Collider& collider, const Body& body) {
    if (collider.isTrigger() && !includeTriggers) return;
    if (!mask.Contains(collider.sceneObject().layer())) return;
    // The exact test takes maxDistance, not reach: reach only bounds the search for candidates,
    // and the caller's limit decides what counts as a hit.
    auto entry = physics_internal::IntersectRay(body.placement, ray.origin, direction, maxDistance);
    if (!entry) return;
    onHit(Found{{ray.origin + direction * entry->distance, entry->normal, entry->distance, &collider}, body.order});
  });
}

// Orders by distance, then by enabling order. No two bodies in the world share an order, so the
// result is fixed even though std::sort is not stable: two hits at distance 2 with orders 5 and 3
// come out as 3, then 5.
bool Nearer(const Found& a, const Found& b) {
  return a.hit.distance != b.hit.distance ? a.hit.distance < b.hit.distance : a.order < b.order;
}

}  // namespace

Transform* RaycastHit::transform() const {
  Collider* c = collider.get();
  return c != nullptr ? &c->transform() : nullptr;
}

std::optional<RaycastHit> Physics::Raycast(const Ray& ray, float maxDistance, LayerMask mask, bool includeTriggers) {
  std::optional<Found> nearest;
  // Nothing here relies on candidates arriving nearest first, so each one is compared with the
  // best so far.
  Cast(ray, maxDistance, mask, includeTriggers, [&](Found found) {
    if (!nearest || Nearer(found, *nearest)) nearest = std::move(found);
  });
  if (!nearest) return std::nullopt;
  return std::move(nearest->hit);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, LayerMask mask, bool includeTriggers) {
  std::vector<Found> all;
  Cast(ray, maxDistance, mask, includeTriggers, [&](Found found) { all.push_back(std::move(found)); });
  std::sort(all.begin(), all.end(), Nearer);
  std::vector<RaycastHit> hits;
  hits.reserve(all.size());
  for (Found& f : all) hits.push_back(std::move(f.hit));
  return hits;
}

std::optional<RaycastHit> Physics::Linecast(Vector3 start, Vector3 end, LayerMask mask, bool includeTriggers) {
  const Vector3 delta = end - start;
  // The unnormalised delta serves as direction and its magnitude as the limit: from (0,0,0) to
  // (0,0,4) casts 4 units along z. When start equals end the direction is zero and Cast finds
  // nothing.
  return Raycast({start, delta}, delta.magnitude(), mask, includeTriggers);
}

// Does its own walk instead of using Cast, because Cast rejects a zero direction and reports
// nothing for a collider that already holds the start.
bool Physics::CheckSegment(Vector3 start, Vector3 end, LayerMask mask, bool includeTriggers) {
  PhysicsWorld& world = PhysicsWorld::Instance();
  const Vector3 delta = end - start;
  const float length = delta.magnitude();
  if (world.count() == 0 || !(length >= 0)) return false;
  world.SyncDirty();
  // A zero-length segment is its start; any direction then finds the colliders around it.
  const Vector3 direction = length > 0 ? delta / length : Vector3{0, 0, 1};
  bool touched = false;
  // The tree walk needs some length to find the boxes around a lone point.
  world.ForEachCandidate(start, direction, std::max(length, 1e-6f), [&](Collider& collider, const Body& body) {
    // The callback has no way to end the walk, so once something is touched the remaining
    // candidates return here without an exact test.
    if (touched || (collider.isTrigger() && !includeTriggers)) return;
    if (!mask.Contains(collider.sceneObject().layer())) return;
    // Contains covers a start inside or on a shape, which IntersectRay may leave out; IntersectRay
    // then covers shapes entered farther along.
    touched = physics_internal::Contains(body.placement, start) ||
              physics_internal::IntersectRay(body.placement, start, direction, length).has_value();
  });
  return touched;
}

int Physics::colliderCount() { return PhysicsWorld::Instance().count(); }
int Physics::pendingSyncCount() { return PhysicsWorld::Instance().pending(); }

// Collider values are registered as getter and setter pairs, so a value written through the
// registry also passes ShapeChanged and marks a collider that is in the world. eventMask is a
// plain field because it is read afresh on each cast.
void RegisterPhysicsComponents() {
  ComponentRegistry::Register<BoxCollider>("BoxCollider")
      .Property("center", &Collider::center, &Collider::SetCenter)
      .Property("isTrigger", &Collider::isTrigger, &Collider::SetIsTrigger)
      .Property("size", &BoxCollider::size, &BoxCollider::SetSize);
  ComponentRegistry::Register<SphereCollider>("SphereCollider")
      .Property("center", &Collider::center, &Collider::SetCenter)
      .Property("isTrigger", &Collider::isTrigger, &Collider::SetIsTrigger)
      .Property("radius", &SphereCollider::radius, &SphereCollider::SetRadius);
  ComponentRegistry::Register<CapsuleCollider>("CapsuleCollider")
      .Property("center", &Collider::center, &Collider::SetCenter)
      .Property("isTrigger", &Collider::isTrigger, &Collider::SetIsTrigger)
      .Property("radius", &CapsuleCollider::radius, &CapsuleCollider::SetRadius)
      .Property("height", &CapsuleCollider::height, &CapsuleCollider::SetHeight)
      .Property("direction", &CapsuleCollider::direction, &CapsuleCollider::SetDirection);
  ComponentRegistry::Register<PhysicsRaycaster>("PhysicsRaycaster").Field("eventMask", &PhysicsRaycaster::eventMask);
}

}  // namespace skiff::engine
