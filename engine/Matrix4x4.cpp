/*
 * Builds, combines and applies 4x4 float transforms. The affine builders start from the identity
 * and overwrite only their own cells; the perspective, the product, the transpose and the inverse
 * fill a matrix that starts as all zeros. Points and directions are widened to four components and
 * go through the matrix-vector product, and the fourth component decides whether translation
 * counts. Nothing here changes its operands or keeps state between calls.
 */
#include "engine/Matrix4x4.h"

#include <cmath>
#include <utility>

namespace skiff::engine {

Matrix4x4 Matrix4x4::Identity() {
  Matrix4x4 r;
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
  return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 offset) {
  Matrix4x4 r = Identity();
  r.m[0][3] = offset.x;
  r.m[1][3] = offset.y;
  r.m[2][3] = offset.z;
  return r;
}

Matrix4x4 Matrix4x4::Rotate(Quaternion q) {
  // The columns are the rotated axes.
  const Vector3 columns[3] = {q * Vector3::right(), q * Vector3::up(), q * Vector3::forward()};
  Matrix4x4 r = Identity();
  for (int c = 0; c < 3; ++c) {
    r.m[0][c] = columns[c].x;
    r.m[1][c] = columns[c].y;
    r.m[2][c] = columns[c].z;
  }
  return r;
}

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
  Matrix4x4 r = Identity();
  r.m[0][0] = s.x;
  r.m[1][1] = s.y;
  r.m[2][2] = s.z;
  return r;
}

Matrix4x4 Matrix4x4::TRS(Vector3 position, Quaternion rotation, Vector3 scale) {
  // The scale reaches the vector first and the translation last: with scale 2 and offset 3 on x, 1
  // becomes 2 and then 5. Reversing the product would scale the offset too, giving 8.
  return Translate(position) * Rotate(rotation) * Scale(scale);
}

Matrix4x4 Matrix4x4::Perspective(float fieldOfView, float aspect, float zNear, float zFar) {
  // At 90 degrees the half angle is 45, so f is 1 and a point with y equal to z lands on the top
  // edge.
  const float f = 1.0f / std::tan(fieldOfView * Mathf::Deg2Rad / 2.0f);
  Matrix4x4 r;
  r.m[0][0] = f / aspect;
  r.m[1][1] = f;
  // With near 1 and far 3 these cells are 2 and -3: depth 1 gives -1 / 1 = -1, depth 3 gives 3 / 3
  // = 1. The two planes must differ.
  r.m[2][2] = (zFar + zNear) / (zFar - zNear);
  r.m[2][3] = -2.0f * zFar * zNear / (zFar - zNear);
  r.m[3][2] = 1.0f;  // w = depth in front of the camera
  return r;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
  Matrix4x4 r = Identity();
  r.m[0][0] = 2.0f / (right - left);
  r.m[1][1] = 2.0f / (top - bottom);
  r.m[2][2] = 2.0f / (zFar - zNear);
  // The offset recentres the range: left 2 and right 6 give scale 0.5 and offset -2, so 2 maps to
  // -1 and 6 to 1.
  r.m[0][3] = -(right + left) / (right - left);
  r.m[1][3] = -(top + bottom) / (top - bottom);
  r.m[2][3] = -(zFar + zNear) / (zFar - zNear);
  return r;
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
  // The loops add into r, so they depend on its cells starting at zero.
  Matrix4x4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

Vector4 operator*(const Matrix4x4& a, Vector4 v) {
  const float in[4] = {v.x, v.y, v.z, v.w};
  float out[4] = {};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) out[i] += a.m[i][k] * in[k];
  return {out[0], out[1], out[2], out[3]};
}

// Exact comparison without tolerance: one rounding step makes two matrices unequal, and a NaN cell
// makes a matrix unequal even to itself.
bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (a.m[i][j] != b.m[i][j]) return false;
  return true;
}

Matrix4x4 Matrix4x4::transpose() const {
  Matrix4x4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m[j][i];
  return r;
}

bool Matrix4x4::isIdentity() const { return *this == Identity(); }

Matrix4x4 Matrix4x4::inverse() const {
  // Gauss-Jordan with partial pivoting, in double so round trips through a projection stay
  // within a few float steps.
  double a[4][8];
  // The left half holds the matrix and the right half the identity; the row operations that reduce
  // the left to the identity leave the inverse on the right.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = m[i][j];
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // The limit is absolute, so an invertible matrix that scales x by 1e-13 also counts as
    // singular.
    if (std::fabs(a[pivot][col]) < 1e-12) return Matrix4x4{};
    if (pivot != col)
      for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[col][j]);
    // Copied first, because the loop overwrites this very cell and later columns still need the
    // old divisor.
    const double scale = a[col][col];
    for (int j = 0; j < 8; ++j) a[col][j] /= scale;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double factor = a[r][col];
      for (int j = 0; j < 8; ++j) a[r][j] -= factor * a[col][j];
    }
  }
  Matrix4x4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = static_cast<float>(a[i][j + 4]);
  return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  const Vector4 r = *this * Vector4{p.x, p.y, p.z, 1.0f};
  // With a perspective matrix w is the depth, so a point in the camera's own plane comes back
  // undivided instead of infinite.
  return r.w == 0.0f ? Vector3{r.x, r.y, r.z} : Vector3{r.x / r.w, r.y / r.w, r.z / r.w};
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
  const Vector4 r = *this * Vector4{p.x, p.y, p.z, 1.0f};
  return {r.x, r.y, r.z};
}

Vector3 Matrix4x4::MultiplyVector(Vector3 d) const {
  // A w of 0 cancels the translation column, so only rotation and scale act.
  const Vector4 r = *this * Vector4{d.x, d.y, d.z, 0.0f};
  return {r.x, r.y, r.z};
}

}  // namespace skiff::engine
