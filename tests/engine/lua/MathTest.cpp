// The engine's value types in Lua: construction, arithmetic and copy semantics.
#include "LuaFixture.h"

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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    auto v = Eval(c.expression).As<engine::Vector3>();
    EXPECT_NEAR(v.x, c.expected.x, 1e-5);
    EXPECT_NEAR(v.y, c.expected.y, 1e-5);
    EXPECT_NEAR(v.z, c.expected.z, 1e-5);
  }
}

TEST_F(MathTypes, ComparisonsAndText) {
  EXPECT_TRUE(Eval("Vector2(1, 2) == Vector2(1, 2)").As<bool>());
  EXPECT_FALSE(Eval("Vector2(1, 2) == Vector2(2, 1)").As<bool>());
  EXPECT_TRUE(Eval("Color.red == Color(1, 0, 0)").As<bool>());
  EXPECT_EQ(Eval("tostring(Vector3(1, 2.5, -3))").As<std::string>(), "(1.00, 2.50, -3.00)");
  EXPECT_FLOAT_EQ(Eval("Vector3(3, 4, 0).magnitude").As<float>(), 5.0f);
  EXPECT_TRUE(Eval("Rect(0, 0, 10, 10):Contains(Vector2(5, 5))").As<bool>());
  EXPECT_TRUE(Eval("Bounds(Vector3.zero, Vector3(2, 2, 2)):Contains(Vector3(1, 1, 1))").As<bool>());
  EXPECT_FLOAT_EQ(Eval("Ray(Vector3.zero, Vector3(0, 0, 5)):GetPoint(2).z").As<float>(), 2.0f);
  auto c = Eval("Color.Lerp(Color.black, Color.white, 0.5) * 2").As<engine::Color>();
  EXPECT_FLOAT_EQ(c.r, 1.0f);
}

TEST_F(MathTypes, ValuesCopy) {
  Run("a = Vector3(1, 1, 1); b = a; b.x = 5");  // same Lua value: like a table, b aliases a
  EXPECT_FLOAT_EQ(Eval("a.x").As<float>(), 5.0f);
  Run("bounds = Bounds(Vector3.zero, Vector3.one); c = bounds.center; c.x = 9");
  EXPECT_FLOAT_EQ(Eval("bounds.center.x").As<float>(), 0.0f);  // a field of value type is a copy
  auto host = engine::Vector3{1, 2, 3};
  lua.SetGlobal("hv", host);
  Run("hv.x = 100");
  EXPECT_FLOAT_EQ(host.x, 1.0f);
  EXPECT_NE(ErrorOf("return Vector3(1, 2, 3) + 1").find("Vector3 expected, got number"), std::string::npos);
}

}  // namespace
}  // namespace skiff::test
