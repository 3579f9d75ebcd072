// Engine objects held by Lua are weak: a destroyed scene object reads as gone.
#include "LuaFixture.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"

namespace skiff::test {
using namespace skiff::engine;
using namespace skiff::engine::lua;
namespace {

// A component with a method and a field of its own, neither of which exists on the Component base.
class Marker : public engine::Component {
 public:
  int hits = 0;
  void Hit() { ++hits; }
};

class EngineObjects : public LuaTest {
 protected:
  void SetUp() override {
    // The engine is one instance shared by the whole process, so it is reset before and after each
    // test to keep scene objects from leaking into the next one.
    engine::Engine::Instance().Reset();
    BindMath(lua);
    BindEngine(lua);
    BindClass<Marker>(lua, "Marker").Base<engine::Component>().Method("Hit", &Marker::Hit).Field("hits", &Marker::hits);
  }
  void TearDown() override { engine::Engine::Instance().Reset(); }
};

TEST_F(EngineObjects, DestroyedSceneObjectReadsAsGone) {
  auto* go = engine::SceneObject::Create("Hero");
  lua.SetGlobal("go", go);
  // `keep` is a second reference to the object and `t` one to its transform, both taken before the
  // destruction, so the checks below cover references Lua already held.
  Run("t = go.transform; keep = go");
  EXPECT_EQ(Eval("go.name").As<std::string>(), "Hero");
  EXPECT_FALSE(Eval("IsNull(go)").As<bool>());

  engine::DestroyImmediate(go);

  EXPECT_TRUE(Eval("IsNull(go)").As<bool>());
  EXPECT_TRUE(Eval("IsNull(t)").As<bool>());  // its transform went with it
  // IsNull and IsAlive still answer for a destroyed object, while using its other members raises
  // an error naming the class.
  EXPECT_FALSE(Eval("go:IsAlive()").As<bool>());
  std::string error = ErrorOf("return go.name");
  EXPECT_NE(error.find("SceneObject was destroyed"), std::string::npos) << error;
  error = ErrorOf("go:SetActive(false)");
  EXPECT_NE(error.find("SceneObject was destroyed"), std::string::npos) << error;
  EXPECT_EQ(Eval("tostring(keep)").As<std::string>(), "SceneObject (destroyed)");
  // Handed back to the host it is null, never a dangling pointer.
  EXPECT_EQ(Eval("keep").As<engine::SceneObject*>(), nullptr);
}

TEST_F(EngineObjects, ComponentsArriveAsTheirOwnClass) {
  auto* go = engine::SceneObject::Create("Box");
  auto* marker = go->AddComponent<Marker>();
  // Handed over through a base pointer, so Hit and hits can be found only if the binding looks at
  // the object's actual class. Hit makes the count 1 and the script adds 10, giving 11.
  engine::Component* plain = marker;
  lua.SetGlobal("c", plain);
  Run("c:Hit(); c.hits = c.hits + 10; c.sceneObject.name = 'Renamed'");
  EXPECT_EQ(marker->hits, 11);
  EXPECT_EQ(go->name(), "Renamed");
  EXPECT_TRUE(Eval("c.transform == c.sceneObject.transform").As<bool>());
  engine::DestroyImmediate(go);
  EXPECT_TRUE(Eval("IsNull(c)").As<bool>());
  EXPECT_NE(ErrorOf("c:Hit()").find("destroyed"), std::string::npos);
}

TEST_F(EngineObjects, TransformValuesCopyAcross) {
  auto* go = engine::SceneObject::Create("Mover");
  lua.SetGlobal("t", &go->transform());
  // p is a copy, so its 99 does not reach the transform; assigning the whole vector does: (1, 2,
  // 3) + (0, 1, 0) = (1, 3, 3).
  Run("local p = t.localPosition; p.x = 99; t.localPosition = Vector3(1, 2, 3) + Vector3.up");
  EXPECT_EQ(go->transform().localPosition(), (engine::Vector3{1, 3, 3}));
  EXPECT_FLOAT_EQ(Eval("t.localPosition.y").As<float>(), 3.0f);
}

}  // namespace
}  // namespace skiff::test
