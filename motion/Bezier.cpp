/*
 * Evaluates the curves straight from their weighted sums, with t running from 0 at the first
 * control point to 1 at the last.
 */
#include "motion/Bezier.h"

namespace skiff {

using engine::Vector3;

Vector3 Bezier::BezierPoint(float t, Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3) {
  const float u = 1.0f - t;
  return p0 * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) + p3 * (t * t * t);
}

Vector3 Bezier::BezierPoint2D(float t, Vector3 p0, Vector3 p1, Vector3 p2) {
  const float u = 1.0f - t;
  const Vector3 p = p0 * (u * u) + p1 * (2.0f * u * t) + p2 * (t * t);
  return {p.x, p.y, 0.0f};
}

Vector3 Bezier::BezierTangent(float t, Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3) {
  const float u = 1.0f - t;
  // Grouped by control point. At t = 0.5 the weights are -0.75, -0.75, 0.75 and 0.75; they sum to
  // zero, so moving the whole curve leaves its tangent unchanged.
  const Vector3 d = p0 * (-3.0f * u * u) + p1 * (3.0f * (u * u - 2.0f * u * t)) + p2 * (3.0f * (2.0f * u * t - t * t)) +
                    p3 * (3.0f * t * t);
  return d.normalized();
}

}  // namespace skiff
