// The physics world's inside, seen only by engine/physics: the Bullet collision world that holds
// one collision object per enabled collider, the dirty list, and the exact ray tests.
//
// Each collider in the world owns a Body: its Bullet object and shape, sized to the collider's
// world dimensions, and the placement the narrow phase tests (WorldShape). A ray walks Bullet's
// AABB tree (btDbvtBroadphase::rayTest); each candidate is tested exactly against its
// WorldShape. Bullet's shapes carry no margin (a box's faces are where its size puts them, a
// flat box has no thickness), and its AABBs are widened by its contact threshold, which only
// makes the candidates conservative.
#pragma once

#include <btBulletCollisionCommon.h>

#include <memory>
#include <optional>
#include <vector>

#include "engine/Math.h"
#include "engine/physics/Collider.h"

namespace skiff::engine::physics_internal {

// A collider's shape in world space.
struct WorldShape {
  Collider::Shape kind = Collider::Shape::Box;
  Vector3 centre;
  Quaternion rotation;
  Vector3 halfExtents;    // box
  float radius = 0;       // sphere and capsule
  float halfSegment = 0;  // capsule: half the distance between its caps' centres
  int axis = 1;           // capsule: local axis 0, 1 or 2

  // Same dimensions (placement aside): the Bullet shape need not be rebuilt.
  bool SameDimensions(const WorldShape& other) const;
};

struct ShapeHit {
  float distance;
  Vector3 normal;
};

// Where a ray (origin, unit direction) enters the shape, by the rules of Physics.h: nothing for
// a miss, for a ray starting inside, or for an entry farther than maxDistance.
std::optional<ShapeHit> IntersectRay(const WorldShape& shape, Vector3 origin, Vector3 direction, float maxDistance);

// Whether the point is in the shape or on its surface.
bool Contains(const WorldShape& shape, Vector3 point);

// The collider's placement now, from its fields and its transform.
WorldShape ComputeWorldShape(const Collider& collider);

// A Bullet shape of those dimensions, margin zero.
std::unique_ptr<btConvexInternalShape> MakeBulletShape(const WorldShape& shape);

struct Body {
  btCollisionObject object;
  std::unique_ptr<btConvexInternalShape> shape;
  WorldShape placement;
  bool dirty = false;
  std::uint64_t order = 0;  // enable order, for ties between equal distances
};

class PhysicsWorld {
 public:
  static PhysicsWorld& Instance();

  void Add(Collider& collider);
  void Remove(Collider& collider);
  void MarkDirty(Collider& collider);
  // Brings every marked collider's Body up to date.
  void SyncDirty();

  // Calls visit(collider, body) for each collider whose AABB the ray's first maxDistance units
  // cross (direction of unit length, maxDistance finite).
  template <class Visit>
  void ForEachCandidate(Vector3 origin, Vector3 direction, float maxDistance, Visit&& visit);

  int count() const { return count_; }
  int pending() const { return static_cast<int>(dirty_.size()); }
  // How far a ray from origin can still meet anything: past every AABB.
  float ReachFrom(Vector3 origin) const;

 private:
  PhysicsWorld();
  void Sync(Collider& collider);
  static void Place(Body& body, const WorldShape& shape);

  btDefaultCollisionConfiguration configuration_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btCollisionWorld world_;
  std::vector<Collider*> dirty_;
  int count_ = 0;
  std::uint64_t nextOrder_ = 0;
};

template <class Visit>
void PhysicsWorld::ForEachCandidate(Vector3 origin, Vector3 direction, float maxDistance, Visit&& visit) {
  struct Callback : btBroadphaseRayCallback {
    Visit* visit;
    bool process(const btBroadphaseProxy* proxy) override {
      auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
      auto* collider = static_cast<Collider*>(object->getUserPointer());
      (*visit)(*collider, static_cast<const Body&>(*collider->body_));
      return true;
    }
  } callback;
  callback.visit = &visit;
  const btVector3 from(origin.x, origin.y, origin.z);
  const btVector3 dir(direction.x, direction.y, direction.z);
  const btVector3 to = from + dir * maxDistance;
  for (int i = 0; i < 3; ++i) {
    callback.m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
    callback.m_signs[i] = callback.m_rayDirectionInverse[i] < 0 ? 1u : 0u;
  }
  callback.m_lambda_max = maxDistance;
  broadphase_.rayTest(from, to, callback);
}

}  // namespace skiff::engine::physics_internal
