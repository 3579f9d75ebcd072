// A 4x4 matrix of floats for the camera's transforms. Column vectors: M * v, so A * B applies
// B first. Element (row, column) is m[row][column].
//
// Camera space is the camera's own frame, looking down +z with y up (the engine's forward is
// +z). The projections map the view volume to clip space so that after the divide by w, x and y
// run from -1 to 1 across the view and z runs from -1 at the near plane to 1 at the far plane.
#pragma once

#include "engine/Math.h"

namespace skiff::engine {

struct Matrix4x4 {
  float m[4][4] = {};

  static Matrix4x4 Identity();
  static Matrix4x4 Translate(Vector3 offset);
  static Matrix4x4 Rotate(Quaternion rotation);
  static Matrix4x4 Scale(Vector3 scale);
  // Translation * rotation * scale.
  static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
  // fieldOfView: vertical, in degrees; aspect: width / height.
  static Matrix4x4 Perspective(float fieldOfView, float aspect, float zNear, float zFar);
  static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);

  float operator()(int row, int column) const { return m[row][column]; }
  float& operator()(int row, int column) { return m[row][column]; }

  // The inverse; a singular matrix answers all zeros.
  Matrix4x4 inverse() const;
  Matrix4x4 transpose() const;
  bool isIdentity() const;

  // Transforms a point with the divide by w (projections), without it (affine), and a direction.
  Vector3 MultiplyPoint(Vector3 point) const;
  Vector3 MultiplyPoint3x4(Vector3 point) const;
  Vector3 MultiplyVector(Vector3 direction) const;

  friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
  friend Vector4 operator*(const Matrix4x4& a, Vector4 v);
  friend bool operator==(const Matrix4x4& a, const Matrix4x4& b);
};

}  // namespace skiff::engine
