// A collider joins the world when enabled and leaves it when disabled; every change of one of
// its values marks it for the next query's re-synchronisation.
#include "engine/physics/Collider.h"

#include "engine/physics/internal/PhysicsWorld.h"

namespace skiff::engine {

using physics_internal::PhysicsWorld;

Collider::Collider(Shape shape) : shape_(shape) {}

// Normally gone already (OnDisable); an object freed without its hooks still leaves the world.
Collider::~Collider() { PhysicsWorld::Instance().Remove(*this); }

void Collider::OnEnable() { PhysicsWorld::Instance().Add(*this); }
void Collider::OnDisable() { PhysicsWorld::Instance().Remove(*this); }

void Collider::ShapeChanged() {
  if (body_) PhysicsWorld::Instance().MarkDirty(*this);
}

void Collider::SetCenter(Vector3 center) {
  center_ = center;
  ShapeChanged();
}

void BoxCollider::SetSize(Vector3 size) {
  size_ = size;
  ShapeChanged();
}

void SphereCollider::SetRadius(float radius) {
  radius_ = radius;
  ShapeChanged();
}

void CapsuleCollider::SetRadius(float radius) {
  radius_ = radius;
  ShapeChanged();
}
void CapsuleCollider::SetHeight(float height) {
  height_ = height;
  ShapeChanged();
}
void CapsuleCollider::SetDirection(Direction direction) {
  direction_ = direction;
  ShapeChanged();
}

}  // namespace skiff::engine
