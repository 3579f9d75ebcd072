// Pointer events carry the cameras they were seen through: the press camera from the press, the
// enter camera from the latest hit; a handler converts the pointer's screen position through
// them to a world point in its rectangle. Numbers worked by hand on a 200x100 screen, for a
// camera-space canvas (orthographic camera), a world-space canvas (perspective) and an overlay.
#include <gtest/gtest.h>

#include <vector>

#include "UiFixture.h"
#include "engine/ui/Camera.h"
#include "engine/ui/EventSystem.h"
#include "tests/support/MathExpect.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

// Converts each drag position through the press camera, as a dragged panel does.
class DragToWorld : public Component, public IBeginDragHandler, public IDragHandler {
 public:
  std::vector<Vector3> points;
  Camera* pressCamera = nullptr;
  Camera* enterCamera = nullptr;
  bool converted = false;
  void OnBeginDrag(PointerEventData&) override {}
  void OnDrag(PointerEventData& eventData) override {
    pressCamera = eventData.pressEventCamera.get();
    enterCamera = eventData.enterEventCamera.get();
    Vector3 world;
    converted = RectTransform::Of(sceneObject()).ScreenPointToWorldPoint(eventData.position, pressCamera, world);
    points.push_back(world);
  }
};

class PointerCameraTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Screen::SetResolution(200, 100);
    events = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
  }
  EventSystem* events = nullptr;
};

TEST_F(PointerCameraTest, DragPositionsConvertThroughThePressCamera) {
  struct Case {
    const char* what;
    RenderMode mode;
    bool orthographic;
    Vector3 cameraAt;
    Vector3 canvasAt;
    Vector2 dragTo;
    Vector3 world;
  };
  const Case cases[] = {
      // The canvas plane is 10 in front of the camera at z = -10: screen (150, 25) is (5, -2.5, 0).
      {"camera space", RenderMode::ScreenSpaceCamera, true, {0, 0, -10}, {0, 0, 0}, {150, 25}, {5, -2.5f, 0}},
      // Screen (150, 75) runs along (1, 0.5, 1) from the eye and meets the canvas plane z = 4.
      {"world space", RenderMode::WorldSpace, false, {0, 0, 0}, {0, 0, 4}, {150, 75}, {4, 2, 4}},
      // No camera: the world point is the screen point.
      {"overlay", RenderMode::ScreenSpaceOverlay, true, {0, 0, -10}, {0, 0, 0}, {150, 25}, {150, 25, 0}},
  };
  for (const Case& c : cases) {
    auto* camera = SceneObject::Create("Camera")->AddComponent<Camera>();
    camera->transform().SetPosition(c.cameraAt);
    camera->orthographic = c.orthographic;
    camera->fieldOfView = 90.0f;
    Canvas* canvas = MakeCanvas("Canvas");
    canvas->transform().SetPosition(c.canvasAt);
    canvas->renderMode = c.mode;
    canvas->worldCamera = camera;
    canvas->planeDistance = 10.0f;
    auto* panel = MakeGraphic(&canvas->sceneObject(), "Panel", {0, 0, 200, 100});
    auto* drag = panel->sceneObject().AddComponent<DragToWorld>();

    events->PointerDown({100, 50});
    events->PointerMove(c.dragTo);
    events->PointerUp(c.dragTo);
    Step();

    Camera* expectedCamera = c.mode == RenderMode::ScreenSpaceOverlay ? nullptr : camera;
    EXPECT_EQ(expectedCamera, drag->pressCamera) << c.what;
    EXPECT_EQ(expectedCamera, drag->enterCamera) << c.what;
    EXPECT_TRUE(drag->converted) << c.what;
    ASSERT_FALSE(drag->points.empty()) << c.what;
    ExpectNear(c.world, drag->points.front(), c.what);
    DestroyImmediate(&canvas->sceneObject());
    DestroyImmediate(&camera->sceneObject());
  }
}

// A world-space canvas is hit where its camera shows it. The canvas sits at the origin, one
// world unit per canvas unit, its 4x4 button around its pivot; the perspective camera (90 degrees
// high, aspect 2) stands 3 to the right and 10 back, so the button shows at screen x 75..95,
// y 40..60, left of the spot its canvas rectangle has on the screen (98..102, 48..52).
TEST_F(PointerCameraTest, AWorldSpaceCanvasIsHitWhereItsCameraShowsIt) {
  const int hidden = LayerMask::NameToLayer("Hidden");
  auto* camera = SceneObject::Create("Camera")->AddComponent<Camera>();
  camera->orthographic = false;
  camera->fieldOfView = 90.0f;
  camera->transform().SetPosition({3, 0, -10});
  Canvas* canvas = MakeCanvas("World");
  canvas->renderMode = RenderMode::WorldSpace;
  canvas->worldCamera = camera;
  RectTransform::Of(canvas->sceneObject()).sizeDelta = {4, 4};
  auto* button = MakeGraphic(&canvas->sceneObject(), "Button", {0, 0, 4, 4});

  struct Case {
    const char* what;
    Vector2 point;
    LayerMask mask;
    bool hit;
  };
  const Case cases[] = {
      {"where the camera shows it", {85, 50}, LayerMask::Everything(), true},
      {"near its shown left edge", {76, 41}, LayerMask::Everything(), true},
      {"just past its shown right edge", {96, 50}, LayerMask::Everything(), false},
      {"where its rectangle would be on the screen", {100, 50}, LayerMask::Everything(), false},
      {"on a layer the camera culls", {85, 50}, LayerMask::Everything().Without(hidden), false},
  };
  button->sceneObject().SetLayer(hidden);
  for (const Case& c : cases) {
    camera->cullingMask = c.mask;
    EXPECT_EQ(c.hit, button->Raycast(c.point)) << c.what;
    const auto hits = events->RaycastAll(c.point);
    EXPECT_EQ(c.hit ? 1u : 0u, hits.size()) << c.what;
    if (c.hit && !hits.empty()) {
      EXPECT_EQ(camera, hits.front().camera) << c.what;
    }
  }

  // Turned half a turn about y, the canvas shows its back: the button's left is now on the right.
  camera->cullingMask = LayerMask::Everything();
  canvas->transform().SetRotation(Quaternion::Euler({0, 180, 0}));
  button->rectTransform().sizeDelta = {2, 4};  // the canvas's left half: world x 0..2 once turned
  EXPECT_FALSE(button->Raycast({80, 50})) << "world x -1 is the right half now";
  EXPECT_TRUE(button->Raycast({90, 50})) << "world x 1";
}

// A camera-space canvas culled by its camera's mask, or a point outside the camera's viewport,
// is not hit.
TEST_F(PointerCameraTest, ACameraSpaceCanvasIsHitOnlyWhereAndWhenItsCameraDrawsIt) {
  auto* camera = SceneObject::Create("Camera")->AddComponent<Camera>();
  camera->rect = {0, 0, 0.5f, 1};  // the left half of the screen
  Canvas* canvas = MakeCanvas("Seen");
  canvas->renderMode = RenderMode::ScreenSpaceCamera;
  canvas->worldCamera = camera;
  auto* back = MakeGraphic(&canvas->sceneObject(), "Back", {0, 0, 200, 100});
  EXPECT_TRUE(back->Raycast({10, 10}));
  EXPECT_FALSE(back->Raycast({150, 10})) << "outside the camera's viewport";
  canvas->sceneObject().SetLayer(LayerMask::kHiddenLayer);
  camera->cullingMask = LayerMask::Everything().Without(LayerMask::kHiddenLayer);
  EXPECT_FALSE(back->Raycast({10, 10})) << "the camera culls the canvas's layer";
  EXPECT_TRUE(events->RaycastAll({10, 10}).empty());
}

TEST_F(PointerCameraTest, RaycastResultsNameTheCameraOfTheirCanvas) {
  auto* camera = SceneObject::Create("Camera")->AddComponent<Camera>();
  Canvas* seen = MakeCanvas("Seen");
  seen->renderMode = RenderMode::ScreenSpaceCamera;
  seen->worldCamera = camera;
  MakeGraphic(&seen->sceneObject(), "Back", {0, 0, 200, 100});
  Canvas* overlay = MakeCanvas("Overlay");
  MakeGraphic(&overlay->sceneObject(), "Front", {0, 0, 50, 50});

  const auto hits = events->RaycastAll({10, 10});
  ASSERT_EQ(2u, hits.size());
  EXPECT_EQ("Front", hits[0].sceneObject->name());
  EXPECT_EQ(nullptr, hits[0].camera);
  EXPECT_EQ("Back", hits[1].sceneObject->name());
  EXPECT_EQ(camera, hits[1].camera);
}

}  // namespace
}  // namespace skiff::test
