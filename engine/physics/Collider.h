// Colliders: the shapes ray casts find. A collider is a component; while it is enabled on an
// active object it is in the physics world (engine/physics/Physics.h), and when it is disabled,
// its object deactivated or destroyed, it leaves the world and is no longer hit.
//
// Placement follows the object's transform: the shape's centre is `center` in the object's
// local space, its axes are the object's world axes, and the scale of the object (lossyScale)
// applies as follows:
//   - a box is scaled per axis, so any non-uniform scale keeps it a box of size × scale;
//   - a sphere stays a sphere: its radius is multiplied by the largest absolute scale component;
//   - a capsule stays a capsule: its height by the absolute scale along its direction, its
//     radius by the larger absolute scale of the two other axes.
// Sizes are full sizes: a box's faces lie at ±size/2 (a size of zero on one axis is a flat
// rectangle that rays still hit), and a capsule's height is its total height, caps included
// (a height below twice the radius is a sphere of that radius).
//
// The world keeps a copy of each collider's placement. A collider watches its transform and
// marks itself when it, an ancestor, or one of its own values changes; a query first
// re-synchronises only the marked colliders. The layer and the trigger flag are read live at
// query time, so changing them needs no re-synchronisation.
#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Transform.h"

namespace skiff::engine {

namespace physics_internal {
class PhysicsWorld;
struct Body;
}  // namespace physics_internal

class Collider : public Component, private TransformWatcher {
 public:
  enum class Shape { Box, Sphere, Capsule };

  ~Collider() override;

  Shape shape() const { return shape_; }
  // Centre of the shape in the object's local space.
  Vector3 center() const { return center_; }
  void SetCenter(Vector3 center);
  // A trigger is found only by queries that ask for triggers (see Physics.h).
  bool isTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool trigger) { isTrigger_ = trigger; }

  void OnEnable() override;
  void OnDisable() override;

 protected:
  explicit Collider(Shape shape);
  // A value of the shape changed: the world's copy is out of date.
  void ShapeChanged();

 private:
  friend class physics_internal::PhysicsWorld;
  void TransformChanged() override { ShapeChanged(); }

  Shape shape_;
  Vector3 center_;
  bool isTrigger_ = false;
  std::unique_ptr<physics_internal::Body> body_;  // while in the world
};

class BoxCollider : public Collider {
 public:
  BoxCollider() : Collider(Shape::Box) {}
  // Full edge lengths in local units; a negative component counts as its absolute value.
  Vector3 size() const { return size_; }
  void SetSize(Vector3 size);

 private:
  Vector3 size_ = Vector3::one();
};

class SphereCollider : public Collider {
 public:
  SphereCollider() : Collider(Shape::Sphere) {}
  float radius() const { return radius_; }
  void SetRadius(float radius);

 private:
  float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
 public:
  // The local axis the capsule runs along.
  enum class Direction { X = 0, Y = 1, Z = 2 };

  CapsuleCollider() : Collider(Shape::Capsule) {}
  float radius() const { return radius_; }
  void SetRadius(float radius);
  // Total height, both caps included.
  float height() const { return height_; }
  void SetHeight(float height);
  Direction direction() const { return direction_; }
  void SetDirection(Direction direction);

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
  Direction direction_ = Direction::Y;
};

}  // namespace skiff::engine
