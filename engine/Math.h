// Value types of the engine: vectors, quaternions, colours, rectangles, bounds and rays, plus
// the scalar helpers of Mathf. Plain aggregates of floats so they copy freely and serialise as
// they are; == is exact, Approximately() is there for comparisons after arithmetic.
// Rotations follow the engine's convention: Euler angles in degrees, applied Z, then X, then Y.
#pragma once

#include <algorithm>
#include <cmath>

namespace skiff::engine {

// Scalar helpers that the types below build on. Angles are in degrees unless converted with
// Deg2Rad.
struct Mathf {
  static constexpr float PI = 3.14159265358979323846f;
  static constexpr float Deg2Rad = PI / 180.0f;
  static constexpr float Rad2Deg = 180.0f / PI;
  // The smallest positive float, not a comparison tolerance: adding it to 1 leaves 1.
  // Approximately has its own tolerance.
  static constexpr float Epsilon = 1.401298e-45f;
  static constexpr float Infinity = HUGE_VALF;

  // NaN comes back unchanged, since both comparisons fail. min must not exceed max.
  template <class T>
  static constexpr T Clamp(T value, T min, T max) {
    return value < min ? min : (value > max ? max : value);
  }
  static constexpr float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }
  // t is held to 0..1, so Lerp(10, 20, 1.5) is 20, where LerpUnclamped gives 25.
  static constexpr float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
  static constexpr float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
  // The test for equal ends avoids dividing by zero. Ends may run downwards: InverseLerp(10, 0, 4)
  // is 0.6.
  static float InverseLerp(float a, float b, float value) { return a == b ? 0.0f : Clamp01((value - a) / (b - a)); }
  // The tolerance is a millionth of the larger magnitude but at least 1e-6, so values near 1000
  // may differ by just under 0.001 and values near 0 still compare sensibly.
  static bool Approximately(float a, float b) {
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-6f);
  }
  static float Abs(float v) { return std::fabs(v); }
  // Zero counts as positive, so the result is 1 or -1 and never 0.
  static float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }
  // floor, unlike fmod, wraps negative values upwards: Repeat(-30, 360) is 330. The clamp catches
  // rounding past either end. length must be above zero.
  static float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.0f, length); }
  // Walks up to length and back down: PingPong(5, 3) wraps 5 within 6, then gives 3 - |5 - 3| = 1.
  static float PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
  }
  // Lands exactly on target once it is within maxDelta, so repeated steps do not overshoot. A
  // negative maxDelta moves away from target.
  static float MoveTowards(float current, float target, float maxDelta) {
    return std::fabs(target - current) <= maxDelta ? target : current + Sign(target - current) * maxDelta;
  }
  // The curve 3t² - 2t³ is flat at both ends: t = 0.25 gives a weight of 0.15625.
  static float SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
  }
  // The shorter signed turn, above -180 and up to 180: from 350 to 10 is 20, from 10 to 350 is
  // -20.
  static float DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    return delta > 180.0f ? delta - 360.0f : delta;
  }
  // floor comes before the cast because a cast alone truncates towards zero: -0.5 must give -1.
  // The value must fit an int.
  static int FloorToInt(float v) { return static_cast<int>(std::floor(v)); }
  static int CeilToInt(float v) { return static_cast<int>(std::ceil(v)); }
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
  static int RoundToInt(float v) { return static_cast<int>(std::lround(v)); }
};

struct Vector2 {
  float x = 0, y = 0;

  static constexpr Vector2 zero() { return {0, 0}; }
  static constexpr Vector2 one() { return {1, 1}; }
  // Enough for comparing lengths, and spares the square root.
  float sqrMagnitude() const { return x * x + y * y; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // A vector no longer than 1e-5 gives zero, so the result is not always of length 1.
  Vector2 normalized() const {
    float m = magnitude();
    return m > 1e-5f ? Vector2{x / m, y / m} : zero();
  }
  static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b) { return Vector2{a.x - b.x, a.y - b.y}.magnitude(); }
  static Vector2 Lerp(Vector2 a, Vector2 b, float t) {
    t = Mathf::Clamp01(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  }
  static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }

  friend constexpr bool operator==(const Vector2&, const Vector2&) = default;
  friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
  friend constexpr Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
  friend constexpr Vector2 operator*(float s, Vector2 a) { return a * s; }
  friend constexpr Vector2 operator/(Vector2 a, float s) { return {a.x / s, a.y / s}; }
  Vector2& operator+=(Vector2 o) { return *this = *this + o; }
  Vector2& operator-=(Vector2 o) { return *this = *this - o; }
  Vector2& operator*=(float s) { return *this = *this * s; }
};

// Y is up and Z is forward, which the Euler angles of Quaternion rely on.
struct Vector3 {
  float x = 0, y = 0, z = 0;

  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }
  float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // Same cut-off as Vector2. AngleAxis tests for the zero result to detect an unusable axis.
  Vector3 normalized() const {
    float m = magnitude();
    return m > 1e-5f ? Vector3{x / m, y / m, z / m} : zero();
  }
  static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Order matters: Cross(right, up) is forward, and swapping the two negates it.
  static Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(Vector3 a, Vector3 b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}.magnitude(); }
  static Vector3 Lerp(Vector3 a, Vector3 b, float t) {
    t = Mathf::Clamp01(t);
    return LerpUnclamped(a, b, t);
  }
  // t outside 0..1 carries on along the line: from 0 to 5, t = 2 gives 10.
  static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  }
  static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
    Vector3 d{target.x - current.x, target.y - current.y, target.z - current.z};
    float m = d.magnitude();
    // The zero test matters for a negative maxDelta, which fails the first test and would divide
    // by zero when already at target.
    if (m <= maxDelta || m == 0.0f) return target;
    return {current.x + d.x / m * maxDelta, current.y + d.y / m * maxDelta, current.z + d.z / m * maxDelta};
  }
  static bool Approximately(Vector3 a, Vector3 b) {
    return Mathf::Approximately(a.x, b.x) && Mathf::Approximately(a.y, b.y) && Mathf::Approximately(a.z, b.z);
  }

  friend constexpr bool operator==(const Vector3&, const Vector3&) = default;
  friend constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
  friend constexpr Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend constexpr Vector3 operator*(float s, Vector3 a) { return a * s; }
  friend constexpr Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
  Vector3& operator+=(Vector3 o) { return *this = *this + o; }
  Vector3& operator-=(Vector3 o) { return *this = *this - o; }
  Vector3& operator*=(float s) { return *this = *this * s; }
};

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;

  static constexpr Vector4 zero() { return {0, 0, 0, 0}; }
  static constexpr Vector4 one() { return {1, 1, 1, 1}; }
  static float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

  friend constexpr bool operator==(const Vector4&, const Vector4&) = default;
  friend constexpr Vector4 operator+(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
  friend constexpr Vector4 operator-(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
  friend constexpr Vector4 operator*(Vector4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
  friend constexpr Vector4 operator/(Vector4 a, float s) { return {a.x / s, a.y / s, a.z / s, a.w / s}; }
};

struct Quaternion {
  // The default is the identity rotation, hence w = 1; all zeros would be no rotation at all.
  float x = 0, y = 0, z = 0, w = 1;

  static constexpr Quaternion Identity() { return {0, 0, 0, 1}; }
  // Degrees; the rotation turns about Z first, then X, then Y.
  static Quaternion Euler(float xDegrees, float yDegrees, float zDegrees);
  static Quaternion Euler(Vector3 degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
  // The axis may have any length above the normalising cut-off.
  static Quaternion AngleAxis(float degrees, Vector3 axis);
  static Quaternion Inverse(Quaternion q);
  // For unit quaternions this is the cosine of half the angle between them, and negative when the
  // two lie on opposite signs.
  static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  // From 0 to 180; the inputs are normalised first.
  static float Angle(Quaternion a, Quaternion b);  // degrees between two rotations
  // Clamps t, normalises both ends and takes the shorter way round.
  static Quaternion Slerp(Quaternion a, Quaternion b, float t);
  static Quaternion Normalize(Quaternion q);
  // fabs lets q and -q match. The inputs are not normalised, so pass unit quaternions; the
  // tolerance is then about half a degree.
  static bool Approximately(Quaternion a, Quaternion b) { return std::fabs(Dot(a, b)) > 1.0f - 1e-5f; }
  // Each angle in [0, 360).
  Vector3 eulerAngles() const;
  Quaternion normalized() const { return Normalize(*this); }

  // Compares components, so q and -q differ here though they rotate alike.
  friend constexpr bool operator==(const Quaternion&, const Quaternion&) = default;
  friend Quaternion operator*(Quaternion a, Quaternion b);  // b first, then a
  friend Vector3 operator*(Quaternion q, Vector3 v);        // rotates v
};

struct Color {
  // The default is opaque black; clear() is the one with zero alpha.
  float r = 0, g = 0, b = 0, a = 1;

  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static Color Lerp(Color a, Color b, float t) {
    t = Mathf::Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
  }

  friend constexpr bool operator==(const Color&, const Color&) = default;
  // Colour arithmetic includes alpha and does not clamp: white plus white has 2 in every channel.
  friend constexpr Color operator+(Color p, Color q) { return {p.r + q.r, p.g + q.g, p.b + q.b, p.a + q.a}; }
  friend constexpr Color operator-(Color p, Color q) { return {p.r - q.r, p.g - q.g, p.b - q.b, p.a - q.a}; }
  friend constexpr Color operator*(Color p, Color q) { return {p.r * q.r, p.g * q.g, p.b * q.b, p.a * q.a}; }
  // Alpha is scaled too, so white * 0.5f is also half transparent.
  friend constexpr Color operator*(Color p, float s) { return {p.r * s, p.g * s, p.b * s, p.a * s}; }
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;

  // Edges 1, 2, 4, 6 give width 3 and height 4. Edges in the wrong order give a negative size, and
  // such a rectangle contains no point.
  static constexpr Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) {
    return {xmin, ymin, xmax - xmin, ymax - ymin};
  }
  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vector2 position() const { return {x, y}; }
  Vector2 size() const { return {width, height}; }
  Vector2 center() const { return {x + width / 2, y + height / 2}; }
  // Min edges inside, max edges outside, so neighbouring rectangles never both contain a point.
  bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  // Strict comparisons: rectangles that only share an edge, such as x 0 to 2 and x 2 to 4, do not
  // overlap.
  bool Overlaps(const Rect& o) const {
    return o.x < x + width && o.x + o.width > x && o.y < y + height && o.y + o.height > y;
  }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// An axis-aligned box held as centre and half size; min and max are worked out on each call.
struct Bounds {
  Vector3 center;
  Vector3 extents;  // half the size

  Vector3 size() const { return extents * 2.0f; }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  // Both faces count as inside, unlike Rect, where the max edges are outside.
  bool Contains(Vector3 p) const {
    Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
  }
  // Boxes that only touch do intersect, again unlike Rect.
  bool Intersects(const Bounds& o) const {
    Vector3 a = min(), b = max(), c = o.min(), d = o.max();
    return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
  }
  // Grows the box just enough to hold p: on an axis with centre 0 and extent 1, p = 3 gives the
  // range -1 to 3, so centre 1 and extent 2. A default box is a point at the origin, so start from
  // the first point, or the origin is included as well.
  void Encapsulate(Vector3 p) {
    Vector3 lo = min(), hi = max();
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    center = (lo + hi) * 0.5f;
    extents = (hi - lo) * 0.5f;
  }

  friend constexpr bool operator==(const Bounds&, const Bounds&) = default;
};

struct Ray {
  Vector3 origin;
  Vector3 direction;  // kept as given; GetPoint walks it as a unit vector

  // Normalising makes distance a true length: direction (0, 0, 5) at distance 2 moves 2 along Z,
  // not 10. A zero direction stays at the origin point.
  Vector3 GetPoint(float distance) const { return origin + direction.normalized() * distance; }

  friend constexpr bool operator==(const Ray&, const Ray&) = default;
};

}  // namespace skiff::engine
