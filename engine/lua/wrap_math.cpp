// Lua binding of engine/Math.h.
#include <cstdio>
#include <optional>

#include "engine/lua/Lua.h"

namespace skiff::engine::lua {

namespace {

using engine::Bounds;
using engine::Color;
using engine::Matrix4x4;
using engine::Quaternion;
using engine::Ray;
using engine::Rect;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

// Joins the values with two decimals each: {1, 2.5} becomes "(1.00, 2.50)". Rounding makes
// different values look alike, 0.001 printing as 0.00, so the text suits logs but not comparison.
std::string Format(std::initializer_list<float> values) {
  std::string out = "(";
  char buffer[32];
  // The separator goes in front of every value but the first, so there is no trailing comma to cut
  // off at the end.
  bool first = true;
  for (float v : values) {
    std::snprintf(buffer, sizeof buffer, "%s%.2f", first ? "" : ", ", static_cast<double>(v));
    out += buffer;
    first = false;
  }
  return out + ")";
}

// Fills a component that the script left out, so Vector3.New(1) is (1, 0, 0) and Vector2.New() is
// the zero vector.
float Or0(std::optional<float> v) { return v.value_or(0.0f); }

// What every vector shares: arithmetic, equality by value, text.
template <class V, class B>
void VectorOperators(B& b) {
  // Lua calls __mul with the operands in the order written, whichever side holds the vector. Both
  // orders are therefore registered, so that v * 2 and 2 * v work alike. Division has only the
  // vector / number form. Negation and text are bound per class, since the text needs each class's
  // own fields.
  b.Meta("__add", [](const V& a, const V& c) { return a + c; })
      .Meta("__sub", [](const V& a, const V& c) { return a - c; })
      .Meta("__mul", [](const V& a, float s) { return a * s; })
      .Meta("__mul", [](float s, const V& a) { return a * s; })
      .Meta("__div", [](const V& a, float s) { return a / s; })
      .Meta("__eq", [](const V& a, const V& c) { return a == c; });
}

}  // namespace

void BindMath(LuaState& s) {
  // The binder is kept in a variable, unlike those of the classes from Quaternion on, because
  // VectorOperators has to add to it after the class's own members.
  auto v2 = BindClass<Vector2>(s, "Vector2");
  v2.Static(
        "New",
        [](std::optional<float> x, std::optional<float> y) {
          return Vector2{Or0(x), Or0(y)};
        },
        Params{"x", "y"})
      .Field("x", &Vector2::x)
      .Field("y", &Vector2::y)
      .Property("magnitude", &Vector2::magnitude)
      .Property("sqrMagnitude", &Vector2::sqrMagnitude)
      .Property("normalized", &Vector2::normalized)
      .StaticProperty("zero", &Vector2::zero)
      .StaticProperty("one", &Vector2::one)
      .Static("Dot", &Vector2::Dot, Params{"a", "b"})
      .Static("Distance", &Vector2::Distance, Params{"a", "b"})
      .Static("Lerp", &Vector2::Lerp, Params{"a", "b", "t"})
      .Static("Scale", &Vector2::Scale, Params{"a", "b"})
      .Meta("__unm", [](const Vector2& a) { return -a; })
      .Meta("__tostring", [](const Vector2& a) {
        return Format({a.x, a.y});
      });
  // V must be written out: it appears only inside the function's lambdas, so the compiler can
  // deduce the binder type B from the argument but not the vector type.
  VectorOperators<Vector2>(v2);

  auto v3 = BindClass<Vector3>(s, "Vector3");
  // x, y and z are fields, while magnitude, sqrMagnitude and normalized have a getter only. A
  // script changes a vector's length through its components or by multiplying it.
  v3.Static(
        "New",
        [](std::optional<float> x, std::optional<float> y, std::optional<float> z) {
          return Vector3{Or0(x), Or0(y), Or0(z)};
        },
        Params{"x", "y", "z"})
      .Field("x", &Vector3::x)
      .Field("y", &Vector3::y)
      .Field("z", &Vector3::z)
      .Property("magnitude", &Vector3::magnitude)
      .Property("sqrMagnitude", &Vector3::sqrMagnitude)
      .Property("normalized", &Vector3::normalized)
      .StaticProperty("zero", &Vector3::zero)
      .StaticProperty("one", &Vector3::one)
      .StaticProperty("up", &Vector3::up)
      .StaticProperty("down", &Vector3::down)
      .StaticProperty("left", &Vector3::left)
      .StaticProperty("right", &Vector3::right)
      .StaticProperty("forward", &Vector3::forward)
      .StaticProperty("back", &Vector3::back)
      .Static("Dot", &Vector3::Dot, Params{"a", "b"})
      .Static("Cross", &Vector3::Cross, Params{"a", "b"})
      .Static("Distance", &Vector3::Distance, Params{"a", "b"})
      .Static("Lerp", &Vector3::Lerp, Params{"a", "b", "t"})
      .Static("LerpUnclamped", &Vector3::LerpUnclamped, Params{"a", "b", "t"})
      .Static("Scale", &Vector3::Scale, Params{"a", "b"})
      .Static("MoveTowards", &Vector3::MoveTowards, Params{"current", "target", "maxDelta"})
      .Meta("__unm", [](const Vector3& a) { return -a; })
      .Meta("__tostring", [](const Vector3& a) {
        return Format({a.x, a.y, a.z});
      });
  VectorOperators<Vector3>(v3);

  // Binds less than the two smaller vectors: there is no magnitude, Distance, Lerp or Scale.
  // Negation goes through multiplication by -1, the operator that __mul uses as well.
  auto v4 = BindClass<Vector4>(s, "Vector4");
  v4.Static(
        "New",
        [](std::optional<float> x, std::optional<float> y, std::optional<float> z, std::optional<float> w) {
          // Components are filled from the left, so Vector4.New(1, 2) is (1, 2, 0, 0), with w at 0
          // too.
          return Vector4{Or0(x), Or0(y), Or0(z), Or0(w)};
        },
        Params{"x", "y", "z", "w"})
      .Field("x", &Vector4::x)
      .Field("y", &Vector4::y)
      .Field("z", &Vector4::z)
      .Field("w", &Vector4::w)
      .StaticProperty("zero", &Vector4::zero)
      .StaticProperty("one", &Vector4::one)
      .Static("Dot", &Vector4::Dot, Params{"a", "b"})
      .Meta("__unm", [](const Vector4& a) { return a * -1.0f; })
      .Meta("__tostring", [](const Vector4& a) {
        return Format({a.x, a.y, a.z, a.w});
      });
  VectorOperators<Vector4>(v4);

  // Euler is registered twice, for three numbers and for one Vector3 of degrees, and the arguments
  // decide which runs. Likewise the right operand of * decides: a quaternion combines the two
  // rotations, a Vector3 is rotated. There is no form with the vector on the left.
  BindClass<Quaternion>(s, "Quaternion")
      .Static(
          "New",
          [](float x, float y, float z, float w) {
            // All four numbers are required, as zeros in place of missing ones would rarely make a
            // usable rotation. They are passed on as given, with w last; a script that needs unit
            // length reads normalized.
            return Quaternion{x, y, z, w};
          },
          Params{"x", "y", "z", "w"})
      .Field("x", &Quaternion::x)
      .Field("y", &Quaternion::y)
      .Field("z", &Quaternion::z)
      .Field("w", &Quaternion::w)
      .StaticProperty("identity", &Quaternion::Identity)
      .Static(
          "Euler", [](float x, float y, float z) { return Quaternion::Euler(x, y, z); }, Params{"x", "y", "z"})
      .Static(
          "Euler", [](const Vector3& degrees) { return Quaternion::Euler(degrees); }, Params{"degrees"})
      .Static("AngleAxis", &Quaternion::AngleAxis, Params{"degrees", "axis"})
      .Static("Inverse", &Quaternion::Inverse, Params{"q"})
      .Static("Slerp", &Quaternion::Slerp, Params{"a", "b", "t"})
      .Static("Dot", &Quaternion::Dot, Params{"a", "b"})
      .Static("Angle", &Quaternion::Angle, Params{"a", "b"})
      .Property("eulerAngles", &Quaternion::eulerAngles)
      .Property("normalized", &Quaternion::normalized)
      .Meta("__mul", [](const Quaternion& a, const Quaternion& b) { return a * b; })
      .Meta("__mul", [](const Quaternion& q, const Vector3& v) { return q * v; })
      .Meta("__eq", [](const Quaternion& a, const Quaternion& b) { return a == b; })
      .Meta("__tostring", [](const Quaternion& q) {
        return Format({q.x, q.y, q.z, q.w});
      });

  // Multiplication has three forms: two colors, color by number and number by color. The last
  // swaps its operands and uses the same operator, so both orders give equal results. Division and
  // negation are not bound.
  BindClass<Color>(s, "Color")
      .Static(
          "New",
          [](float r, float g, float b, std::optional<float> a) {
            // A left-out alpha becomes 1, not 0 as with vector components, so Color.New(1, 0, 0)
            // is an opaque red instead of an invisible one.
            return Color{r, g, b, a.value_or(1.0f)};
          },
          Params{"r", "g", "b", "a"})
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a)
      .StaticProperty("white", &Color::white)
      .StaticProperty("black", &Color::black)
      .StaticProperty("red", &Color::red)
      .StaticProperty("green", &Color::green)
      .StaticProperty("blue", &Color::blue)
      .StaticProperty("clear", &Color::clear)
      .Static("Lerp", &Color::Lerp, Params{"a", "b", "t"})
      .Meta("__add", [](const Color& a, const Color& b) { return a + b; })
      .Meta("__sub", [](const Color& a, const Color& b) { return a - b; })
      .Meta("__mul", [](const Color& a, const Color& b) { return a * b; })
      .Meta("__mul", [](const Color& a, float f) { return a * f; })
      .Meta("__mul", [](float f, const Color& a) { return a * f; })
      .Meta("__eq", [](const Color& a, const Color& b) { return a == b; })
      .Meta("__tostring", [](const Color& c) {
        // The prefix sits directly before the bracket: opaque red prints as "RGBA(1.00, 0.00,
        // 0.00, 1.00)".
        return "RGBA" + Format({c.r, c.g, c.b, c.a});
      });

  // New takes a position and a size, MinMaxRect the limits on both axes. The edges xMin to yMax,
  // center and size have no setter, so a script moves or resizes a Rect through x, y, width and
  // height.
  BindClass<Rect>(s, "Rect")
      .Static(
          "New",
          [](float x, float y, float w, float h) {
            return Rect{x, y, w, h};
          },
          Params{"x", "y", "w", "h"})
      .Static("MinMaxRect", &Rect::MinMaxRect, Params{"xmin", "ymin", "xmax", "ymax"})
      .Field("x", &Rect::x)
      .Field("y", &Rect::y)
      .Field("width", &Rect::width)
      .Field("height", &Rect::height)
      .Property("xMin", &Rect::xMin)
      .Property("yMin", &Rect::yMin)
      .Property("xMax", &Rect::xMax)
      .Property("yMax", &Rect::yMax)
      .Property("center", &Rect::center)
      .Property("size", &Rect::size)
      .Method("Contains", &Rect::Contains, Params{"point"})
      .Method("Overlaps", &Rect::Overlaps, Params{"o"})
      .Meta("__eq", [](const Rect& a, const Rect& b) { return a == b; });

  BindClass<Bounds>(s, "Bounds")
      .Static(
          "New",
          [](const Vector3& center, const Vector3& size) {
            // A Bounds holds half sizes, while New takes the full size: a size of (2, 4, 6) is
            // stored as extents (1, 2, 3). A script that writes extents directly has to halve the
            // size itself.
            return Bounds{center, size * 0.5f};
          },
          Params{"center", "size"})
      .Field("center", &Bounds::center)
      .Field("extents", &Bounds::extents)
      .Property("size", &Bounds::size)
      .Property("min", &Bounds::min)
      .Property("max", &Bounds::max)
      .Method("Contains", &Bounds::Contains, Params{"point"})
      .Method("Intersects", &Bounds::Intersects, Params{"o"})
      .Method("Encapsulate", &Bounds::Encapsulate, Params{"p"})
      .Meta("__eq", [](const Bounds& a, const Bounds& b) { return a == b; });

  BindClass<Ray>(s, "Ray")
      .Static(
          "New",
          [](const Vector3& origin, const Vector3& direction) {
            // The direction is passed on without being normalized here, so a script that wants
            // GetPoint to measure in world units should supply one of length 1.
            return Ray{origin, direction};
          },
          Params{"origin", "direction"})
      .Field("origin", &Ray::origin)
      .Field("direction", &Ray::direction)
      .Method("GetPoint", &Ray::GetPoint, Params{"distance"})
      .Meta("__eq", [](const Ray& a, const Ray& b) { return a == b; });

  // There is no New and no way to write an entry: a script starts from identity or from a matrix
  // it was handed, combines matrices with * and reads single entries with Get.
  BindClass<Matrix4x4>(s, "Matrix4x4")
      .StaticProperty("identity", &Matrix4x4::Identity)
      .Method(
          "Get",
          [](const Matrix4x4& m, int row, int column) {
            // Indices count from 0, unlike those of Lua lists, so the last entry is Get(3, 3). A
            // script that counts from 1 to 4 gets an error at 4, naming both numbers, instead of a
            // read outside the matrix.
            if (row < 0 || row > 3 || column < 0 || column > 3)
              throw LuaException("Matrix4x4.Get: row and column run from 0 to 3, not " + std::to_string(row) + ", " +
                                 std::to_string(column));
            return m(row, column);
          },
          Params{"row", "column"})
      .Property("isIdentity", &Matrix4x4::isIdentity)
      .Method("MultiplyPoint", &Matrix4x4::MultiplyPoint, Params{"point"})
      .Meta("__mul", [](const Matrix4x4& a, const Matrix4x4& b) { return a * b; })
      .Meta("__eq", [](const Matrix4x4& a, const Matrix4x4& b) { return a == b; });
}

}  // namespace skiff::engine::lua
