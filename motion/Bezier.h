// Bezier: points and tangents of the cubic and the plane quadratic Bezier curves, as the
// movement kinds evaluate them each frame. Pure functions of their arguments (no shared scratch
// state), so they are safe from any thread.
#pragma once

#include "engine/Math.h"

namespace skiff {

class Bezier {
 public:
  static constexpr int TOTAL_SIMPSON_STEP = 1000;
  struct BezierRecord {
    float length = 0;
    engine::Vector3 point;
  };

  // u^3 p0 + 3u^2 t p1 + 3u t^2 p2 + t^3 p3, u = 1 - t.
  static engine::Vector3 BezierPoint(float t, engine::Vector3 p0, engine::Vector3 p1, engine::Vector3 p2,
                                     engine::Vector3 p3);
  // u^2 p0 + 2u t p1 + t^2 p2 in x and y; z is always 0.
  static engine::Vector3 BezierPoint2D(float t, engine::Vector3 p0, engine::Vector3 p1, engine::Vector3 p2);
  // The cubic's derivative, normalised (zero where the derivative vanishes).
  static engine::Vector3 BezierTangent(float t, engine::Vector3 p0, engine::Vector3 p1, engine::Vector3 p2,
                                       engine::Vector3 p3);
};

}  // namespace skiff
