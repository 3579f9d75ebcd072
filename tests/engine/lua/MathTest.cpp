// The engine's value types in Lua: construction, arithmetic and copy semantics.
#include "LuaFixture.h"
#include "tests/support/MathExpect.h"

namespace skiff::test {
using namespace skiff::engine;
using namespace skiff::engine::lua;
namespace {

class MathTypes : public LuaTest {
 protected:
  void SetUp() override { BindMath(lua); }
};

TEST_F(MathTypes, VectorArithmetic) {
  struct Case {
    const char* expression;
    engine::Vector3 expected;
  };
  // Scaling is tried with the number on either side. Components left out are 0, so New(5) is (5,
  // 0, 0). A quarter turn about y takes forward to +x, and Lerp goes a quarter of the way to 10,
  // which is 2.5.
  const Case cases[] = {
      {"Vector3(1, 2, 3) + Vector3(1, 1, 1)", {2, 3, 4}},
      {"Vector3(1, 2, 3) - Vector3.one", {0, 1, 2}},
      {"-Vector3(1, -2, 3)", {-1, 2, -3}},
      {"Vector3(1, 2, 3) * 2", {2, 4, 6}},
      {"2 * Vector3(1, 2, 3)", {2, 4, 6}},
      {"Vector3(2, 4, 6) / 2", {1, 2, 3}},
      {"Vector3.Cross(Vector3.right, Vector3.up)", {0, 0, 1}},
      {"Vector3.New(5)", {5, 0, 0}},
      {"Quaternion.Euler(0, 90, 0) * Vector3.forward", {1, 0, 0}},
      {"Vector3.Lerp(Vector3.zero, Vector3(10, 0, 0), 0.25)", {2.5f, 0, 0}},
  };
  // Compared with a tolerance, as the rotation goes through floating-point sines and cosines; the
  // expression is passed along to name the failing case.
  for (const auto& c : cases) ExpectNear(c.expected, Eval(c.expression).As<engine::Vector3>(), c.expression, 1e-5f);
}

TEST_F(MathTypes, ComparisonsAndText) {
  EXPECT_TRUE(Eval("Vector2(1, 2) == Vector2(1, 2)").As<bool>());
  EXPECT_FALSE(Eval("Vector2(1, 2) == Vector2(2, 1)").As<bool>());
  EXPECT_TRUE(Eval("Color.red == Color(1, 0, 0)").As<bool>());
  EXPECT_EQ(Eval("tostring(Vector3(1, 2.5, -3))").As<std::string>(), "(1.00, 2.50, -3.00)");
  EXPECT_FLOAT_EQ(Eval("Vector3(3, 4, 0).magnitude").As<float>(), 5.0f);
  EXPECT_TRUE(Eval("Rect(0, 0, 10, 10):Contains(Vector2(5, 5))").As<bool>());
  // The second argument is the full size, so the box reaches from -1 to 1 and the tested point is
  // its very corner: the boundary counts as inside.
  EXPECT_TRUE(Eval("Bounds(Vector3.zero, Vector3(2, 2, 2)):Contains(Vector3(1, 1, 1))").As<bool>());
  // The direction is normalized, so GetPoint(2) lies 2 units along the ray at z = 2, not at 2 * 5
  // = 10.
  EXPECT_FLOAT_EQ(Eval("Ray(Vector3.zero, Vector3(0, 0, 5)):GetPoint(2).z").As<float>(), 2.0f);
  // Halfway from black to white is 0.5 in each colour channel, and doubling it gives 1.
  auto c = Eval("Color.Lerp(Color.black, Color.white, 0.5) * 2").As<engine::Color>();
  EXPECT_FLOAT_EQ(c.r, 1.0f);
}

TEST_F(MathTypes, ValuesCopy) {
  Run("a = Vector3(1, 1, 1); b = a; b.x = 5");  // same Lua value: like a table, b aliases a
  EXPECT_FLOAT_EQ(Eval("a.x").As<float>(), 5.0f);
  Run("bounds = Bounds(Vector3.zero, Vector3.one); c = bounds.center; c.x = 9");
  EXPECT_FLOAT_EQ(Eval("bounds.center.x").As<float>(), 0.0f);  // a field of value type is a copy
  auto host = engine::Vector3{1, 2, 3};
  // Passed by value, unlike the pointers other tests hand over, so the script's write to hv.x
  // stays on Lua's side.
  lua.SetGlobal("hv", host);
  Run("hv.x = 100");
  EXPECT_FLOAT_EQ(host.x, 1.0f);
  EXPECT_NE(ErrorOf("return Vector3(1, 2, 3) + 1").find("Vector3 expected, got number"), std::string::npos);
}

// M moves by (1, 2, 3), turns 90 degrees about y (x goes to -z) and scales by 2.
TEST_F(MathTypes, MatricesTransformPointsAndDirections) {
  Run("M = Matrix4x4.TRS(Vector3(1, 2, 3), Quaternion.Euler(0, 90, 0), Vector3.one * 2)");
  struct Case {
    const char* expression;
    engine::Vector3 expected;
  };
  // For the point (1, 0, 0): scaling gives (2, 0, 0), the turn (0, 0, -2) and the move (1, 2, 1).
  // MultiplyVector leaves out the move, and the inverse leads back to the start.
  const Case cases[] = {
      {"M:MultiplyPoint3x4(Vector3.right)", {1, 2, 1}},
      {"M:MultiplyPoint(Vector3.right)", {1, 2, 1}},
      {"M:MultiplyVector(Vector3.right)", {0, 0, -2}},
      {"M.inverse:MultiplyPoint3x4(Vector3(1, 2, 1))", {1, 0, 0}},
      {"(M * M.inverse):MultiplyPoint(Vector3(4, 5, 6))", {4, 5, 6}},
      {"Matrix4x4.identity:MultiplyPoint(Vector3(4, 5, 6))", {4, 5, 6}},
  };
  for (const auto& c : cases) ExpectNear(c.expected, Eval(c.expression).As<engine::Vector3>(), c.expression, 1e-5f);
  // The move sits in column 3, and so in row 3 once transposed. A Vector4 with w = 0 is not moved,
  // which matches MultiplyVector above.
  const struct {
    const char* expression;
    engine::Vector4 expected;
  } rows[] = {
      {"M:GetColumn(3)", {1, 2, 3, 1}},
      {"M.transpose:GetRow(3)", {1, 2, 3, 1}},
      {"M:GetRow(3)", {0, 0, 0, 1}},
      {"M * Vector4(1, 0, 0, 0)", {0, 0, -2, 0}},
  };
  for (const auto& c : rows) ExpectNear(c.expected, Eval(c.expression).As<engine::Vector4>(), c.expression, 1e-5f);
  EXPECT_TRUE(Eval("Matrix4x4.identity.isIdentity and not M.isIdentity").As<bool>());
  EXPECT_TRUE(Eval("Matrix4x4.identity == Matrix4x4.identity.transpose and M ~= M.transpose").As<bool>());
  EXPECT_EQ(Eval("tostring(Matrix4x4.identity)").As<std::string>(),
            "(1.00, 0.00, 0.00, 0.00)\n(0.00, 1.00, 0.00, 0.00)\n(0.00, 0.00, 1.00, 0.00)\n(0.00, 0.00, 0.00, 1.00)");
  // What Lua reads is a copy, like the other value types.
  Run("row = M:GetRow(0); row.x = 50");
  // This element is 2 * cos(90°), which in floating point may miss 0 by a little, hence the
  // tolerance. It also shows that the 50 stayed in the copied row.
  EXPECT_NEAR(Eval("M:GetRow(0).x").As<float>(), 0.0f, 1e-5);
  // Rows and columns run from 0 to 3; 4 and -1 are the nearest values outside on either side.
  EXPECT_NE(ErrorOf("return M:GetRow(4)").find("Matrix4x4: row 4 is out of range 0-3"), std::string::npos);
  EXPECT_NE(ErrorOf("return M:GetColumn(-1)").find("Matrix4x4: column -1 is out of range 0-3"), std::string::npos);
}

}  // namespace
}  // namespace skiff::test
