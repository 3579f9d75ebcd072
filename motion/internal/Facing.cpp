/*
 * Builds rotations from directions and applies them to transforms. LookRotation derives three
 * perpendicular axes and FromAxes converts them to a quaternion; LookAlong applies that result,
 * while FaceInPlane works from a single angle about z.
 */
#include "motion/internal/Facing.h"

#include <cmath>

namespace skiff::motion_internal {

using engine::Mathf;
using engine::Quaternion;
using engine::Vector3;

namespace {

// A rotation from the three axes it maps x, y and z to (orthonormal, right-handed as the engine's).
Quaternion FromAxes(Vector3 x, Vector3 y, Vector3 z) {
  // The branches pick a quaternion component that is large enough to divide by, with s four times
  // that component. Identity axes give trace 3, s = 4 and w = 1; a half turn about x has trace -1
  // and takes the second branch.
  const float trace = x.x + y.y + z.z;
  Quaternion q;
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, 0.25f * s};
  } else if (x.x > y.y && x.x > z.z) {
    const float s = std::sqrt(1.0f + x.x - y.y - z.z) * 2.0f;
    q = {0.25f * s, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
  } else if (y.y > z.z) {
    const float s = std::sqrt(1.0f + y.y - x.x - z.z) * 2.0f;
    q = {(y.x + x.y) / s, 0.25f * s, (z.y + y.z) / s, (z.x - x.z) / s};
  } else {
    const float s = std::sqrt(1.0f + z.z - x.x - y.y) * 2.0f;
    q = {(z.x + x.z) / s, (z.y + y.z) / s, 0.25f * s, (x.y - y.x) / s};
  }
  return q.normalized();
}

}  // namespace

Quaternion LookRotation(Vector3 forward) {
  const Vector3 z = forward.normalized();
  if (z == Vector3::zero()) return Quaternion::Identity();
  Vector3 x = Vector3::Cross(Vector3::up(), z).normalized();
  // Looking straight up or down, world up is parallel to z and the cross product vanishes, so
  // world forward stands in for it.
  if (x == Vector3::zero()) x = Vector3::Cross(Vector3::forward(), z).normalized();
  const Vector3 y = Vector3::Cross(z, x);
  return FromAxes(x, y, z);
}

void LookAlong(engine::Transform& transform, Vector3 direction) {
  if (direction.normalized() == Vector3::zero()) return;
  transform.SetRotation(LookRotation(direction));
}

void FaceInPlane(engine::Transform& transform, Vector3 direction, bool flipY) {
  const Vector3 d = direction.normalized();
  if (d == Vector3::zero()) return;
  // The signed angle from world up to d about world forward: its sign is that of -d.x.
  const float fromUp = std::acos(Mathf::Clamp(d.y, -1.0f, 1.0f)) * Mathf::Rad2Deg;
  // A direction along +x gives -90 - 270 = -360, no turn; straight up gives -270, the same as +90.
  const float angle = (d.x > 0.0f ? -fromUp : fromUp) - 270.0f;
  transform.SetRotation(Quaternion::AngleAxis(angle, Vector3::forward()));
  if (flipY) transform.SetLocalRotation(transform.localRotation() * Quaternion::AngleAxis(180.0f, Vector3::right()));
}

}  // namespace skiff::motion_internal
