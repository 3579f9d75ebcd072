// Quaternion arithmetic. Euler angles use the Z, X, Y order (R = Ry * Rx * Rz), read back from
// the rotation matrix with the gimbal case (pitch at +-90 degrees) folded into the Y angle.
#include "engine/Math.h"

namespace skiff::engine {
namespace {

// Brings an angle into [0, 360). fmod keeps the sign, so -30 stays -30 and then becomes 330.
float WrapDegrees(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0) d += 360.0f;
  // A tiny negative rounding error would otherwise read as nearly 360, or round up to 360 itself.
  if (d >= 360.0f - 1e-4f) d = 0;
  return d;
}

}  // namespace

Quaternion operator*(Quaternion a, Quaternion b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Expects a unit q; at another length the result is not a pure rotation.
Vector3 operator*(Quaternion q, Vector3 v) {
  // v + 2w(u x v) + 2u x (u x v), u the vector part.
  Vector3 u{q.x, q.y, q.z};
  Vector3 t = Vector3::Cross(u, v) * 2.0f;
  return v + t * q.w + Vector3::Cross(u, t);
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  Vector3 n = axis.normalized();
  // An axis too short to normalise gives no rotation.
  if (n == Vector3::zero()) return Identity();
  // Quaternions hold the half angle: 90 degrees about Y gives (0, 0.707, 0, 0.707).
  float half = degrees * Mathf::Deg2Rad * 0.5f;
  float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float xDegrees, float yDegrees, float zDegrees) {
  return AngleAxis(yDegrees, Vector3::up()) * AngleAxis(xDegrees, Vector3::right()) *
         AngleAxis(zDegrees, Vector3::forward());
}

Quaternion Quaternion::Normalize(Quaternion q) {
  float m = std::sqrt(Dot(q, q));
  if (m < 1e-12f) return Identity();
  return {q.x / m, q.y / m, q.z / m, q.w / m};
}

Quaternion Quaternion::Inverse(Quaternion q) {
  // Dividing by the squared length makes this the inverse for quaternions that are not unit length
  // too.
  float n = Dot(q, q);
  if (n < 1e-12f) return Identity();
  return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  // q and -q are the same rotation, hence fabs; the cap keeps rounding from pushing acos out of
  // its domain.
  float d = std::min(std::fabs(Dot(a.normalized(), b.normalized())), 1.0f);
  // Angles under about 0.16 degrees read as exactly 0.
  return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  t = Mathf::Clamp01(t);
  a = a.normalized();
  b = b.normalized();
  float cosTheta = Dot(a, b);
  if (cosTheta < 0) {  // the shorter way round
    b = {-b.x, -b.y, -b.z, -b.w};
    cosTheta = -cosTheta;
  }
  // sinTheta nears 0 here and the division below would lose precision, so close rotations are
  // blended linearly and renormalised.
  if (cosTheta > 0.9995f) {
    return Normalize({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
  }
  float theta = std::acos(cosTheta);
  float sinTheta = std::sin(theta);
  float wa = std::sin((1 - t) * theta) / sinTheta;
  float wb = std::sin(t * theta) / sinTheta;
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

// The angles may differ from those given to Euler while meaning the same rotation, as X comes from
// asin: (100, 0, 0) reads back as about (80, 180, 180).
Vector3 Quaternion::eulerAngles() const {
  Quaternion q = normalized();
  float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
  float m02 = 2 * (q.x * q.z + q.w * q.y);
  float m10 = 2 * (q.x * q.y + q.w * q.z);
  float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
  float m12 = 2 * (q.y * q.z - q.w * q.x);
  float m20 = 2 * (q.x * q.z - q.w * q.y);
  float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
  float sinX = Mathf::Clamp(-m12, -1.0f, 1.0f);
  float angleX = std::asin(sinX);
  float angleY, angleZ;
  if (std::fabs(sinX) < 0.99999f) {
    angleY = std::atan2(m02, m22);
    angleZ = std::atan2(m10, m11);
  } else {
    // Here Y and Z turn about the same line, so only their combination is known: Euler(90, 50, 20)
    // reads back as about (90, 30, 0).
    angleY = std::atan2(-m20, m00);
    angleZ = 0;
  }
  return {WrapDegrees(angleX * Mathf::Rad2Deg), WrapDegrees(angleY * Mathf::Rad2Deg),
          WrapDegrees(angleZ * Mathf::Rad2Deg)};
}

}  // namespace skiff::engine
