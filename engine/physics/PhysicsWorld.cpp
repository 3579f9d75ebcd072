// The Bullet collision world behind the colliders, the re-synchronisation of marked colliders
// and the exact ray tests (see internal/PhysicsWorld.h).
#include "engine/physics/internal/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/Transform.h"

namespace skiff::engine::physics_internal {

namespace {

// The ray tests run in double because they subtract squares of nearly equal size, where float
// would lose the digits that decide between hit and miss.
struct Vec {
  double x, y, z;
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};
Vec ToVec(Vector3 v) { return {v.x, v.y, v.z}; }
Vector3 ToVector3(double x, double y, double z) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Along(Vec o, Vec d, double t) { return {o.x + d.x * t, o.y + d.y * t, o.z + d.z * t}; }

Vector3 AbsScale(Vector3 s) { return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}; }
float Component(Vector3 v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// Entry of a ray from outside into a sphere; nothing when the origin is inside.
std::optional<double> EnterSphere(Vec origin, Vec direction, Vec centre, double radius) {
  // Solves t² + 2bt + c = 0, which holds only for a unit direction. From (0,0,-5) along +z at a
  // sphere of radius 1 around the origin: b = -5, c = 24, disc = 1, so t = 5 - 1 = 4.
  const Vec oc = Sub(origin, centre);
  const double b = Dot(oc, direction);
  const double c = Dot(oc, oc) - radius * radius;
  if (c < 0) return std::nullopt;
  const double disc = b * b - c;
  if (disc < 0) return std::nullopt;
  const double t = -b - std::sqrt(disc);
  // A negative root means the sphere lies behind, or the origin is on the surface heading out: c =
  // 0 and b = 2 give t = -4. Heading in from the surface, b = -2 gives t = 0, a hit.
  if (t < 0) return std::nullopt;
  return t;
}

// Last step of each shape test: applies the distance limit, then turns the normal from the shape's
// frame to the world. The distance needs no conversion, as the change of frame has no scale in it.
std::optional<ShapeHit> Finish(const WorldShape& shape, double t, Vec localNormal, float maxDistance) {
  if (t > static_cast<double>(maxDistance)) return std::nullopt;
  const Vector3 normal = shape.rotation * ToVector3(localNormal.x, localNormal.y, localNormal.z);
  return ShapeHit{static_cast<float>(t), normal.normalized()};
}

// Intersects the ray with the three pairs of parallel faces: it is in the box from the latest
// entry to the earliest exit. With half extents 1, from (0,0,-5) along +z, x and y are parallel
// and passed over, z gives entry 4 and exit 6, so the hit is at 4 with normal -z.
std::optional<ShapeHit> IntersectBox(const WorldShape& shape, Vec o, Vec d, float maxDistance) {
  const double h[3] = {shape.halfExtents.x, shape.halfExtents.y, shape.halfExtents.z};
  double tNear = -HUGE_VAL, tFar = HUGE_VAL;
  int nearAxis = -1;
  double nearSign = 0;
  for (int i = 0; i < 3; ++i) {
    const double oi = o[i], di = d[i];
    if (std::fabs(di) < 1e-12) {
      // Parallel to this pair of faces: outside them (or in the plane of a flat box) misses.
      if (std::fabs(oi) > h[i] || h[i] == 0) return std::nullopt;
      continue;
    }
    const double t1 = (-h[i] - oi) / di, t2 = (h[i] - oi) / di;
    const double enter = std::min(t1, t2), exit = std::max(t1, t2);
    // The strict comparison lets the lower axis keep the normal when the ray meets an edge or
    // corner exactly.
    if (enter > tNear) {
      tNear = enter;
      nearAxis = i;
      // The face entered looks against the ray, so its sign is opposite to the direction's.
      nearSign = di > 0 ? -1.0 : 1.0;
    }
    tFar = std::min(tFar, exit);
  }
  // tNear < 0: the entry is behind the origin, so the origin is inside or the box behind it.
  if (nearAxis < 0 || tNear > tFar || tNear < 0) return std::nullopt;
  Vec n{0, 0, 0};
  (nearAxis == 0 ? n.x : (nearAxis == 1 ? n.y : n.z)) = nearSign;
  return Finish(shape, tNear, n, maxDistance);
}

// Works in the shape's frame, where the capsule's segment runs from -hs to hs on axis k. The side
// and the two caps are tested separately and the smallest distance wins.
std::optional<ShapeHit> IntersectCapsule(const WorldShape& shape, Vec o, Vec d, float maxDistance) {
  const double r = shape.radius, hs = shape.halfSegment;
  const int k = shape.axis;
  auto onAxis = [k](double v) {
    Vec p{0, 0, 0};
    (k == 0 ? p.x : (k == 1 ? p.y : p.z)) = v;
    return p;
  };
  // Inside: nearer the segment than the radius.
  const Vec nearestOnSegment = onAxis(std::clamp(o[k], -hs, hs));
  const Vec fromSegment = Sub(o, nearestOnSegment);
  if (Dot(fromSegment, fromSegment) < r * r) return std::nullopt;

  // The capsule is the union of its side and its two cap spheres, and the origin is outside
  // all of them, so the entry is the nearest of their entries.
  std::optional<double> best;
  Vec bestNormal{0, 0, 0};
  auto perpendicular = [k](Vec v) {
    Vec p = v;
    (k == 0 ? p.x : (k == 1 ? p.y : p.z)) = 0;
    return p;
  };
  const Vec op = perpendicular(o), dp = perpendicular(d);
  const double a = Dot(dp, dp);
  // a is the squared sine of the angle between ray and axis. Near zero the ray runs along the
  // axis, can enter only through a cap, and the division by a below would blow up.
  if (a > 1e-12) {
    const double b = Dot(op, dp), c = Dot(op, op) - r * r;
    const double disc = b * b - a * c;
    if (disc >= 0) {
      const double t = (-b - std::sqrt(disc)) / a;
      // The quadratic describes an endless cylinder, so an entry beyond the segment's ends is
      // dropped here and left to the cap spheres.
      const double along = o[k] + t * d[k];
      if (t >= 0 && std::fabs(along) <= hs) {
        best = t;
        const Vec p = perpendicular(Along(o, d, t));
        bestNormal = {p.x / r, p.y / r, p.z / r};
      }
    }
  }
  for (double end : {-hs, hs}) {
    const Vec cap = onAxis(end);
    if (auto t = EnterSphere(o, d, cap, r); t && (!best || *t < *best)) {
      best = *t;
      const Vec p = Sub(Along(o, d, *t), cap);
      bestNormal = {p.x / r, p.y / r, p.z / r};
    }
  }
  if (!best) return std::nullopt;
  return Finish(shape, *best, bestNormal, maxDistance);
}

}  // namespace

// Centre and rotation are left out on purpose: Place uses this to keep the Bullet shape when a
// collider has only moved or turned.
bool WorldShape::SameDimensions(const WorldShape& other) const {
  return kind == other.kind && halfExtents == other.halfExtents && radius == other.radius &&
         halfSegment == other.halfSegment && axis == other.axis;
}

// Expects a unit direction. Rotation keeps lengths, so a distance found in the shape's frame is
// also the world distance.
std::optional<ShapeHit> IntersectRay(const WorldShape& shape, Vector3 origin, Vector3 direction, float maxDistance) {
  // In the shape's own frame, centred on it.
  const Quaternion inverse = Quaternion::Inverse(shape.rotation);
  const Vec o = ToVec(inverse * (origin - shape.centre));
  const Vec d = ToVec(inverse * direction);
  switch (shape.kind) {
    case Collider::Shape::Box:
      return IntersectBox(shape, o, d, maxDistance);
    case Collider::Shape::Sphere: {
      // A sphere without radius cannot be hit; this also keeps the normal's division by r away
      // from zero.
      if (shape.radius <= 0) return std::nullopt;
      auto t = EnterSphere(o, d, {0, 0, 0}, shape.radius);
      if (!t) return std::nullopt;
      const Vec p = Along(o, d, *t);
      const double r = shape.radius;
      return Finish(shape, *t, {p.x / r, p.y / r, p.z / r}, maxDistance);
    }
    case Collider::Shape::Capsule:
      if (shape.radius <= 0) return std::nullopt;
      return IntersectCapsule(shape, o, d, maxDistance);
  }
  return std::nullopt;
}

// Points on the surface count as contained. A flat box therefore holds points lying exactly in its
// plane.
bool Contains(const WorldShape& shape, Vector3 point) {
  const Vec p = ToVec(Quaternion::Inverse(shape.rotation) * (point - shape.centre));
  const double r = shape.radius;
  switch (shape.kind) {
    case Collider::Shape::Box:
      return std::fabs(p.x) <= shape.halfExtents.x && std::fabs(p.y) <= shape.halfExtents.y &&
             std::fabs(p.z) <= shape.halfExtents.z;
    case Collider::Shape::Sphere:
      return Dot(p, p) <= r * r;
    case Collider::Shape::Capsule: {
      const int k = shape.axis;
      Vec nearest{0, 0, 0};
      (k == 0 ? nearest.x : (k == 1 ? nearest.y : nearest.z)) =
          std::clamp(p[k], -double{shape.halfSegment}, double{shape.halfSegment});
      const Vec offset = Sub(p, nearest);
      return Dot(offset, offset) <= r * r;
    }
  }
  return false;
}

// Reads the transform as it is now and folds scale into the dimensions, so the ray tests never
// deal with scale. Absolute values keep mirrored objects and negative sizes from giving negative
// extents.
WorldShape ComputeWorldShape(const Collider& collider) {
  const Transform& transform = collider.transform();
  WorldShape shape;
  shape.kind = collider.shape();
  shape.centre = transform.TransformPoint(collider.center());
  shape.rotation = transform.rotation();
  const Vector3 scale = AbsScale(transform.lossyScale());
  switch (shape.kind) {
    case Collider::Shape::Box: {
      const Vector3 size = AbsScale(static_cast<const BoxCollider&>(collider).size());
      shape.halfExtents = Vector3::Scale(size, scale) * 0.5f;
      break;
    }
    case Collider::Shape::Sphere:
      shape.radius =
          std::fabs(static_cast<const SphereCollider&>(collider).radius()) * std::max({scale.x, scale.y, scale.z});
      break;
    case Collider::Shape::Capsule: {
      const auto& capsule = static_cast<const CapsuleCollider&>(collider);
      shape.axis = static_cast<int>(capsule.direction());
      // The modulo steps pick the two axes across the capsule. For height 2, radius 0.5, direction
      // Y and scale (1,3,2): across = 2, radius = 1, half height = 3, and the half segment is 3 -
      // 1 = 2.
      const float across = std::max(Component(scale, (shape.axis + 1) % 3), Component(scale, (shape.axis + 2) % 3));
      shape.radius = std::fabs(capsule.radius()) * across;
      const float halfHeight = std::fabs(capsule.height()) * Component(scale, shape.axis) * 0.5f;
      // A capsule shorter than its two caps gets a segment of zero length, which the tests then
      // treat as a sphere.
      shape.halfSegment = std::max(halfHeight - shape.radius, 0.0f);
      break;
    }
  }
  return shape;
}

std::unique_ptr<btConvexInternalShape> MakeBulletShape(const WorldShape& shape) {
  switch (shape.kind) {
    case Collider::Shape::Box: {
      auto box = std::make_unique<btBoxShape>(btVector3(shape.halfExtents.x, shape.halfExtents.y, shape.halfExtents.z));
      box->setMargin(0);  // the faces at the half extents, not inset by Bullet's default margin
      return box;
    }
    case Collider::Shape::Sphere:
      return std::make_unique<btSphereShape>(shape.radius);
    case Collider::Shape::Capsule: {
      const btScalar height = shape.halfSegment * 2;  // Bullet's capsule height leaves the caps out
      // Bullet has a separate class for each axis; the plain btCapsuleShape runs along Y.
      if (shape.axis == 0) return std::make_unique<btCapsuleShapeX>(shape.radius, height);
      if (shape.axis == 2) return std::make_unique<btCapsuleShapeZ>(shape.radius, height);
      return std::make_unique<btCapsuleShape>(shape.radius, height);
    }
  }
  return nullptr;
}

PhysicsWorld& PhysicsWorld::Instance() {
  // Never destroyed: colliders may still leave it while the process ends.
  static PhysicsWorld* world = new PhysicsWorld();
  return *world;
}

PhysicsWorld::PhysicsWorld() : dispatcher_(&configuration_), world_(&dispatcher_, &broadphase_, &configuration_) {}

// Does nothing for a collider already in the world. Placement comes before addCollisionObject,
// because Bullet works out the object's AABB from its shape and transform at that moment.
void PhysicsWorld::Add(Collider& collider) {
  if (collider.body_) return;
  collider.body_ = std::make_unique<Body>();
  Body& body = *collider.body_;
  body.object.setUserPointer(&collider);
  // Static objects have no size limit on their AABBs in Bullet.
  body.object.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
  // Each entry takes a new number, so a collider disabled and enabled again ranks behind those
  // that stayed.
  body.order = nextOrder_++;
  Place(body, ComputeWorldShape(collider));
  world_.addCollisionObject(&body.object, btBroadphaseProxy::StaticFilter,
                            btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
  collider.transform().AddWatcher(&collider);
  ++count_;
}

// Safe to repeat, as OnDisable and the destructor both call it. The collider must leave dirty_ and
// Bullet's world before its body is freed, since both hold plain pointers.
void PhysicsWorld::Remove(Collider& collider) {
  if (!collider.body_) return;
  collider.transform().RemoveWatcher(&collider);
  if (collider.body_->dirty) std::erase(dirty_, &collider);
  world_.removeCollisionObject(&collider.body_->object);
  collider.body_.reset();
  --count_;
}

// The flag keeps a collider in the list at most once, so many changes between two queries cost one
// synchronisation.
void PhysicsWorld::MarkDirty(Collider& collider) {
  if (!collider.body_ || collider.body_->dirty) return;
  collider.body_->dirty = true;
  dirty_.push_back(&collider);
}

void PhysicsWorld::SyncDirty() {
  for (Collider* collider : dirty_) Sync(*collider);
  dirty_.clear();
}

// Compares with the old placement before overwriting it, and builds a new Bullet shape only for
// the first placement or changed dimensions.
void PhysicsWorld::Place(Body& body, const WorldShape& shape) {
  if (!body.shape || !shape.SameDimensions(body.placement)) {
    body.shape = MakeBulletShape(shape);
    body.object.setCollisionShape(body.shape.get());
  }
  body.placement = shape;
  body.object.setWorldTransform(
      btTransform(btQuaternion(shape.rotation.x, shape.rotation.y, shape.rotation.z, shape.rotation.w),
                  btVector3(shape.centre.x, shape.centre.y, shape.centre.z)));
}

void PhysicsWorld::Sync(Collider& collider) {
  Body& body = *collider.body_;
  Place(body, ComputeWorldShape(collider));
  // Without this the tree would keep the old box, and queries would look for the collider where it
  // used to be.
  world_.updateSingleAabb(&body.object);
  body.dirty = false;
}

// Distance to the farthest corner of the box around all colliders, taking the farther side on each
// axis. For bounds -1 to 1 and origin (0,0,-5) the parts are 1, 1 and 6, so sqrt(38), about 6.16,
// and 7.16 with the extra unit that absorbs rounding.
float PhysicsWorld::ReachFrom(Vector3 origin) const {
  btVector3 min, max;
  broadphase_.getBroadphaseAabb(min, max);
  double sum = 0;
  for (int i = 0; i < 3; ++i) {
    const double o = Component(origin, i);
    const double far = std::max(std::fabs(o - min[i]), std::fabs(o - max[i]));
    sum += far * far;
  }
  return static_cast<float>(std::sqrt(sum)) + 1.0f;
}

}  // namespace skiff::engine::physics_internal
