// Projection by numbers on a 200x100 screen: points worked out by hand for perspective and
// orthographic cameras (turned, moved, with a part-screen viewport) map to the expected screen
// points and back, screen rays pass through known points, and the previous frame's
// view-projection is what the frame before saw.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/Component.h"
#include "engine/Matrix4x4.h"
#include "engine/ui/Camera.h"
#include "tests/support/MathExpect.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

class ProjectionTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Screen::SetResolution(200, 100);
  }
  static Camera* MakeCamera(Vector3 position, float yawDegrees = 0.0f) {
    auto* object = SceneObject::Create("Camera");
    object->transform().SetPosition(position);
    object->transform().SetRotation(Quaternion::AngleAxis(yawDegrees, Vector3::up()));
    return object->AddComponent<Camera>();
  }
};

TEST_F(ProjectionTest, WorldAndScreenPointsRoundTripByHandNumbers) {
  struct Case {
    const char* what;
    bool orthographic;
    Vector3 position;
    float yaw;
    Rect viewport;
    Vector3 world;
    Vector3 screen;
  };
  // Perspective, 90 degrees: at depth d the view is d high on each side of the centre and
  // d * aspect wide. Orthographic, size 5: 5 high and 5 * aspect wide at every depth.
  const Case cases[] = {
      // view (2, 1, 2), half extents (4, 2): viewport (0.75, 0.75)
      {"perspective", false, {0, 0, 0}, 0, {0, 0, 1, 1}, {2, 1, 2}, {150, 75, 2}},
      // turned to look down +x: camera right is -z, so world (12, 1, -2) is view (2, 1, 2)
      {"perspective turned", false, {10, 0, 0}, 90, {0, 0, 1, 1}, {12, 1, -2}, {150, 75, 2}},
      // right half of the screen: aspect 1, pixels from x = 100
      {"perspective viewport", false, {0, 0, 0}, 0, {0.5f, 0, 0.5f, 1}, {1, 1, 2}, {175, 75, 2}},
      // view (5, -2.5, 10), half extents (10, 5): viewport (0.75, 0.25)
      {"orthographic", true, {0, 0, -10}, 0, {0, 0, 1, 1}, {5, -2.5f, 0}, {150, 25, 10}},
      {"orthographic centre", true, {3, 4, -1}, 0, {0, 0, 1, 1}, {3, 4, 6}, {100, 50, 7}},
  };
  for (const Case& c : cases) {
    Camera* camera = MakeCamera(c.position, c.yaw);
    camera->orthographic = c.orthographic;
    camera->fieldOfView = 90.0f;
    camera->orthographicSize = 5.0f;
    camera->rect = c.viewport;
    ExpectNear(c.screen, camera->WorldToScreenPoint(c.world), std::string(c.what) + " world to screen");
    ExpectNear(c.world, camera->ScreenToWorldPoint(c.screen), std::string(c.what) + " screen to world");
    DestroyImmediate(&camera->sceneObject());
  }
}

TEST_F(ProjectionTest, ProjectionMatrixPutsTheClipPlanesAtMinusOneAndOne) {
  Camera* camera = MakeCamera({0, 0, 0});
  camera->nearClipPlane = 1.0f;
  camera->farClipPlane = 11.0f;
  for (bool orthographic : {false, true}) {
    camera->orthographic = orthographic;
    const Matrix4x4 vp = camera->viewProjectionMatrix();
    EXPECT_NEAR(-1.0f, vp.MultiplyPoint({0, 0, 1}).z, 1e-5f) << orthographic;
    EXPECT_NEAR(1.0f, vp.MultiplyPoint({0, 0, 11}).z, 1e-5f) << orthographic;
    ExpectNear({0, 0, 0}, (vp.inverse() * vp).MultiplyPoint({0, 0, 0}), "inverse");
  }
}

TEST_F(ProjectionTest, ScreenRaysPassThroughKnownPoints) {
  Camera* perspective = MakeCamera({0, 0, 0});
  perspective->orthographic = false;
  perspective->fieldOfView = 90.0f;
  // Screen (150, 75) is view (1, 0.5, 1) at depth 1, so the ray runs through (4, 2, 4).
  const Ray ray = perspective->ScreenPointToRay({150, 75});
  ExpectNear(Vector3{1, 0.5f, 1} / 1.5f, ray.direction, "perspective direction");
  ExpectNear({0.3f, 0.15f, 0.3f}, ray.origin, "perspective origin on the near plane");
  const Vector3 toKnown = Vector3{4, 2, 4} - ray.origin;
  ExpectNear({4, 2, 4}, ray.GetPoint(toKnown.magnitude()), "perspective hit");

  Camera* ortho = MakeCamera({0, 0, -10});
  // Straight ahead from the point of the camera's plane under the pixel: hits z = 0 at (5, -2.5).
  const Ray flat = ortho->ScreenPointToRay({150, 25});
  ExpectNear({0, 0, 1}, flat.direction, "orthographic direction");
  ExpectNear({5, -2.5f, 0}, flat.GetPoint(-flat.origin.z), "orthographic hit");
}

struct ViewProjectionProbe : Component {
  Camera* camera = nullptr;
  Matrix4x4 previous, current;
  void Update() override {
    previous = camera->previousViewProjectionMatrix();
    current = camera->viewProjectionMatrix();
  }
};

TEST_F(ProjectionTest, PreviousViewProjectionIsWhatTheLastFrameSaw) {
  Camera* camera = MakeCamera({0, 0, -10});
  auto* probe = camera->sceneObject().AddComponent<ViewProjectionProbe>();
  probe->camera = camera;
  Step();
  const Matrix4x4 firstFrame = camera->viewProjectionMatrix();
  EXPECT_EQ(firstFrame, camera->previousViewProjectionMatrix());

  camera->transform().SetPosition({5, 0, -10});
  EXPECT_EQ(firstFrame, camera->previousViewProjectionMatrix());
  Step();
  EXPECT_EQ(firstFrame, probe->previous);
  EXPECT_EQ(camera->viewProjectionMatrix(), probe->current);
  EXPECT_FALSE(probe->previous == probe->current);
  // The old matrix still puts world (5, -2.5, 0) where the camera at x = 0 saw it: ndc (0.5, -0.5).
  const Vector3 seenBefore = probe->previous.MultiplyPoint({5, -2.5f, 0});
  EXPECT_NEAR(0.5f, seenBefore.x, 1e-5f);
  EXPECT_NEAR(-0.5f, seenBefore.y, 1e-5f);
  EXPECT_EQ(camera->viewProjectionMatrix(), camera->previousViewProjectionMatrix());
}

TEST_F(ProjectionTest, AspectFollowsTheViewportUnlessSet) {
  Camera* camera = MakeCamera({0, 0, 0});
  EXPECT_FLOAT_EQ(2.0f, camera->aspect());
  camera->SetAspect(1.5f);
  EXPECT_FLOAT_EQ(1.5f, camera->aspect());
  EXPECT_THROW(camera->SetAspect(0.0f), std::invalid_argument);
  EXPECT_FLOAT_EQ(1.5f, camera->aspect());
  camera->ResetAspect();
  camera->rect = {0, 0, 0.25f, 1};
  EXPECT_FLOAT_EQ(0.5f, camera->aspect());
}

}  // namespace
}  // namespace skiff::test
