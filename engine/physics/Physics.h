// Ray casts against the colliders of the physics world (Collider.h).
//
// Rules every query follows:
//   - The ray's direction need not be of unit length: distances are measured along it in world
//     units. A zero direction, a negative or NaN maximum distance finds nothing; an infinite
//     maximum distance reaches every collider.
//   - A collider is a candidate when it is enabled on an active object whose layer is in the
//     mask. Triggers are skipped unless the query asks for them (includeTriggers).
//   - A hit is where the ray enters a shape. A ray that starts inside a collider, or on its
//     surface heading out, does not hit that collider (it does hit the others it enters); a
//     ray starting on a surface and heading in hits it at distance 0.
//   - Raycast answers the nearest hit; RaycastAll every collider the ray enters within the
//     distance, nearest first (equal distances in the order the colliders were enabled).
//   - Before each query the colliders that moved or changed since the last one are
//     re-synchronised, and only those.
//
// The world holds the shapes in the packaged Bullet library's collision world, whose AABB tree
// picks the candidates along the ray. The exact entry point on each candidate is computed here in
// closed form: Bullet's convex ray test converges only to about 1e-3 on curved shapes, and the
// three shapes have exact ray intersections. Main thread only.
#pragma once

#include <limits>
#include <optional>
#include <vector>

#include "engine/Layer.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/physics/Collider.h"

namespace skiff::engine {

struct RaycastHit {
  Vector3 point;
  Vector3 normal;  // unit outward normal of the surface at point
  float distance = 0;
  Ref<Collider> collider;  // empty for a hit that found nothing

  // The collider's transform; nullptr when the collider is gone or there is none.
  Transform* transform() const;
};

class Physics {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  static std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance = kInfinity,
                                           LayerMask mask = LayerMask::Everything(), bool includeTriggers = false);
  static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                            LayerMask mask = LayerMask::Everything(), bool includeTriggers = false);
  // The nearest hit on the segment from start to end (a ray of the segment's length).
  static std::optional<RaycastHit> Linecast(Vector3 start, Vector3 end, LayerMask mask = LayerMask::Everything(),
                                            bool includeTriggers = false);

  // Whether a collider touches the segment from start to end: one the segment enters, or one
  // that holds start (and so is not entered). Unlike Linecast it finds a collider enclosing the
  // whole segment.
  static bool CheckSegment(Vector3 start, Vector3 end, LayerMask mask = LayerMask::Everything(),
                           bool includeTriggers = false);

  // Colliders now in the world, and of those the ones waiting to be re-synchronised (for tests
  // and diagnostics).
  static int colliderCount();
  static int pendingSyncCount();
};

// Registers BoxCollider, SphereCollider, CapsuleCollider and PhysicsRaycaster with their stored
// fields. Registering again is harmless.
void RegisterPhysicsComponents();

}  // namespace skiff::engine
