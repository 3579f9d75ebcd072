// The event system reaches world objects through a camera's physics raycaster: a click on the
// screen point where a box collider's object is seen reaches that object's click handler, the
// nearest object takes it, and nothing reaches objects off the ray, on layers the raycaster
// leaves out, or when the raycaster is off. A 200x100 screen and an orthographic camera of
// half-height 5 at the origin looking down +z: screen (100 + 10x, 50 + 10y) sees world (x, y).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsRaycaster.h"
#include "engine/ui/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Screen.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

std::vector<std::string> clicked;

class ClickRecorder : public Component, public IPointerClickHandler {
 public:
  Camera* camera = nullptr;
  void OnPointerClick(PointerEventData& eventData) override {
    clicked.push_back(name());
    camera = eventData.pressEventCamera.get();
  }
};

class PhysicsRaycasterTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Screen::Reset();
    Screen::SetResolution(200, 100);
    clicked.clear();
    events = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    SceneObject* eye = SceneObject::Create("Camera");
    camera = eye->AddComponent<Camera>();
    raycaster = eye->AddComponent<PhysicsRaycaster>();
  }
  void TearDown() override {
    EngineTest::TearDown();
    Screen::Reset();
  }
  static ClickRecorder* Target(const std::string& name, Vector3 at, int layer = 0) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetPosition(at);
    o->SetLayer(layer);
    o->AddComponent<BoxCollider>()->SetSize({2, 2, 2});
    return o->AddComponent<ClickRecorder>();
  }
  void ClickAt(Vector2 screen) {
    events->Click(screen);
    Step();
  }

  EventSystem* events = nullptr;
  Camera* camera = nullptr;
  PhysicsRaycaster* raycaster = nullptr;
};

TEST_F(PhysicsRaycasterTest, AClickOnABoxColliderReachesItsObject) {
  ClickRecorder* near = Target("near", {0, 0, 10});
  Target("behind", {0, 0, 20});
  Target("aside", {5, 2, 10});
  ClickAt({100, 50});
  EXPECT_EQ((std::vector<std::string>{"near"}), clicked);
  EXPECT_EQ(camera, near->camera);
  ClickAt({150, 70});  // world (5, 2)
  ClickAt({180, 20});  // world (8, -3): nothing there
  EXPECT_EQ((std::vector<std::string>{"near", "aside"}), clicked);

  auto hits = events->RaycastAll({100, 50});
  ASSERT_EQ(2u, hits.size());
  EXPECT_EQ("near", hits[0].sceneObject->name());
  EXPECT_EQ("behind", hits[1].sceneObject->name());
  EXPECT_EQ(camera, hits[0].camera);
  EXPECT_NEAR(10 - 1 - camera->nearClipPlane, hits[0].distance, 1e-4f);
}

TEST_F(PhysicsRaycasterTest, MasksClipPlanesAndTheRaycastersStateLimitWhatIsReached) {
  Target("layered", {0, 0, 10}, 6);
  Target("back", {0, 0, 20});
  raycaster->eventMask = LayerMask::Everything().Without(6);
  ClickAt({100, 50});
  camera->cullingMask = LayerMask::Everything();
  raycaster->eventMask = LayerMask::Everything();
  camera->cullingMask = LayerMask::Everything().Without(0);
  ClickAt({100, 50});
  EXPECT_EQ((std::vector<std::string>{"back", "layered"}), clicked);

  camera->cullingMask = LayerMask::Everything();
  camera->farClipPlane = 8;  // both beyond the far plane
  ClickAt({100, 50});
  camera->farClipPlane = 1000;
  raycaster->SetEnabled(false);
  ClickAt({100, 50});
  EXPECT_EQ(2u, clicked.size());
  raycaster->SetEnabled(true);
  ClickAt({100, 50});
  EXPECT_EQ((std::vector<std::string>{"back", "layered", "layered"}), clicked);
}

}  // namespace
}  // namespace skiff::test
