// UIRoot and UICamera as their scene objects create them: the scaler matched to the screen's
// shape, persistence, origin and orientation, the UI camera found below, duplicates refused;
// the UI camera taken from its own object, refused without one, and joined to and removed from
// a base camera's stack.
#include <gtest/gtest.h>

#include "StartupFixture.h"
#include "engine/SceneFile.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/Screen.h"
#include "motion/Cameras.h"
#include "startup/UICamera.h"
#include "startup/UIRoot.h"

namespace skiff::test {
namespace {

using engine::Camera;
using engine::CanvasScaler;
using engine::SceneObject;
using engine::Screen;

// Screen holds static size and orientation, so it is reset on both sides of each test: before, to
// start from known values, and after, to leave none behind for other suites.
class UiStartupTest : public StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    Screen::Reset();
  }
  void TearDown() override {
    StartupFixture::TearDown();
    // Reset last, so that a screen change made during the engine's teardown is undone as well.
    Screen::Reset();
  }
};

// One screen size and the match value UIRoot should choose for it. The name becomes the suffix of
// the generated test's name.
struct ShapeCase {
  const char* name;
  int width, height;
  float match;
};

class UIRootShape : public UiStartupTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(UIRootShape, MatchesTheScreensLongerSide) {
  // UIRoot reads the screen and the scaler while it is being added, and no frame is stepped here,
  // so the resolution and the scaler must both be in place first.
  Screen::SetResolution(GetParam().width, GetParam().height);
  SceneObject* object = SceneObject::Create("UIRoot");
  auto* scaler = object->AddComponent<CanvasScaler>();
  // The starting mode and the 0.5 differ from each expected result, so the checks pass only if
  // UIRoot writes both fields.
  scaler->screenMatchMode = engine::ScreenMatchMode::Expand;
  scaler->matchWidthOrHeight = 0.5f;
  auto* root = object->AddComponent<UIRoot>();
  EXPECT_EQ(scaler, root->canvasScaler.get());
  EXPECT_EQ(engine::ScreenMatchMode::MatchWidthOrHeight, scaler->screenMatchMode);
  EXPECT_FLOAT_EQ(GetParam().match, scaler->matchWidthOrHeight);
}

// 1920x1080 is wider than tall and gives 1; 1080x1920 gives 0. The square case fixes the boundary:
// equal sides count as not wider, so 1000x1000 also gives 0.
INSTANTIATE_TEST_SUITE_P(Screens, UIRootShape,
                         ::testing::Values(ShapeCase{"Landscape", 1920, 1080, 1}, ShapeCase{"Portrait", 1080, 1920, 0},
                                           ShapeCase{"Square", 1000, 1000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiStartupTest, UIRootPersistsSitsAtTheOriginTurnsLandscapeAndFindsItsCamera) {
  // Portrait and the non-zero position below are set so that the later checks see a change and not
  // a default.
  Screen::SetOrientation(engine::ScreenOrientation::Portrait);
  SceneObject* object = SceneObject::Create("UIRoot");
  object->transform().SetPosition({5, 6, 7});
  object->AddComponent<CanvasScaler>();
  // This camera comes first among the children but its object is inactive, so the search has to
  // pass over it.
  SceneObject* inactive = SceneObject::Create("Hidden", object);
  inactive->AddComponent<Camera>();
  inactive->SetActive(false);
  // Placed two levels down, so looking at direct children alone would miss it.
  auto* camera = SceneObject::Create("UICamera", SceneObject::Create("Holder", object))->AddComponent<Camera>();
  auto* root = object->AddComponent<UIRoot>();

  EXPECT_EQ(root, UIRoot::Instance());
  EXPECT_TRUE(object->persistent());
  EXPECT_EQ(engine::Vector3::zero(), object->transform().position());
  EXPECT_EQ(engine::ScreenOrientation::LandscapeLeft, Screen::orientation());
  EXPECT_EQ(camera, root->uiCamera.get()) << "the first active camera below";
  EXPECT_EQ((engine::Vector2{1920, 1080}), UIRoot::Landscape);
  EXPECT_EQ((engine::Vector2{1080, 1920}), UIRoot::Portrait);
}

TEST_F(UiStartupTest, UIRootKeepsTheCameraTheSceneGaveIt) {
  // First holds a camera that comes earlier in the hierarchy than Chosen. If UIRoot searched
  // although the field was already set, First would replace the camera named by the path.
  const char* scene = R"({"name": "Boot", "objects": [
    {"name": "UIRoot", "components": [{"type": "CanvasScaler"}, {"type": "UIRoot", "fields": {"uiCamera": "UIRoot/Cameras/Chosen"}}],
     "children": [{"name": "First", "components": [{"type": "Camera"}]},
                  {"name": "Cameras", "children": [{"name": "Chosen", "components": [{"type": "Camera"}]}]}]}]})";
  engine::SceneFile::Load(nlohmann::json::parse(scene));
  ASSERT_NE(nullptr, UIRoot::Instance());
  EXPECT_EQ("Chosen", UIRoot::Instance()->uiCamera->sceneObject().name());
}

TEST_F(UiStartupTest, ASecondUIRootIsRefusedAndChangesNothing) {
  SceneObject* first = SceneObject::Create("UIRoot");
  first->AddComponent<CanvasScaler>();
  auto* root = first->AddComponent<UIRoot>();
  SceneObject* second = SceneObject::Create("Other");
  second->transform().SetPosition({1, 2, 3});
  auto* otherScaler = second->AddComponent<CanvasScaler>();
  // 0.25 is neither of the values UIRoot writes, 0 or 1, so any write by the refused component
  // would show. The position set above serves the same purpose.
  otherScaler->matchWidthOrHeight = 0.25f;
  second->AddComponent<UIRoot>();
  // The refused component is gone from its object only once a frame has run.
  Frames(1);
  EXPECT_TRUE(Logged("error: 管理器UIRoot重复添加"));
  EXPECT_EQ(root, UIRoot::Instance());
  EXPECT_EQ(nullptr, second->GetComponent<UIRoot>());
  EXPECT_FALSE(second->persistent());
  EXPECT_FLOAT_EQ(0.25f, otherScaler->matchWidthOrHeight);
  EXPECT_EQ((engine::Vector3{1, 2, 3}), second->transform().position());
}

TEST_F(UiStartupTest, UIRootWithoutAScalerSaysSoAndDoesTheRest) {
  Screen::SetOrientation(engine::ScreenOrientation::Portrait);
  SceneObject* object = SceneObject::Create("UIRoot");
  // The camera sits on the root's own object, which shows that the search starts there and not at
  // the children.
  auto* camera = object->AddComponent<Camera>();
  auto* root = object->AddComponent<UIRoot>();
  // The missing scaler is reported and not fatal: the camera search and the turn to landscape
  // still happen.
  EXPECT_TRUE(Logged("error: UIRoot: no CanvasScaler on \"UIRoot\""));
  EXPECT_EQ(camera, root->uiCamera.get());
  EXPECT_EQ(engine::ScreenOrientation::LandscapeLeft, Screen::orientation());
}

TEST_F(UiStartupTest, UICameraTakesItsOwnCameraAndStaysAloneWithoutARig) {
  auto* camera = SceneObject::Create("UICamera")->AddComponent<Camera>();
  auto* ui = camera->sceneObject().AddComponent<UICamera>();
  EXPECT_EQ(ui, UICamera::Instance());
  EXPECT_EQ(camera, ui->Camera());
  EXPECT_EQ(nullptr, ui->attachedTo());
}

TEST_F(UiStartupTest, UICameraJoinsTheRigsStackWithItsSize) {
  engine::Screen::SetResolution(800, 600);
  // The rig has to exist before UICamera is added, because joining its stack happens during that
  // call; no frame is stepped in this test.
  auto* rig = SceneObject::Create("Rig")->AddComponent<TargetCamera>();
  auto* camera = SceneObject::Create("UICamera")->AddComponent<Camera>();
  auto* ui = camera->sceneObject().AddComponent<UICamera>();
  ASSERT_NE(nullptr, rig->SceneCamera.get());
  EXPECT_EQ(rig->SceneCamera.get(), ui->attachedTo());
  ASSERT_EQ(1u, rig->SceneCamera->stack().size());
  EXPECT_EQ(camera, rig->SceneCamera->stack()[0]);
  EXPECT_FLOAT_EQ(3.0f, camera->orthographicSize);  // half of 600 / 100
  // Destroyed immediately, since no later frame in this test would carry out a deferred
  // destruction.
  engine::DestroyImmediate(&rig->sceneObject());
}

TEST_F(UiStartupTest, UICameraWithoutACameraDestroysItself) {
  SceneObject* object = SceneObject::Create("NoCamera");
  object->AddComponent<UICamera>();
  // The component removes itself, which takes effect by the end of this frame; only then is the
  // instance slot checked.
  Frames(1);
  EXPECT_EQ(nullptr, object->GetComponent<UICamera>());
  EXPECT_EQ(nullptr, UICamera::Instance());
  // The slot is free again: a proper one registers.
  auto* camera = SceneObject::Create("UICamera")->AddComponent<Camera>();
  auto* registered = camera->sceneObject().AddComponent<UICamera>();
  EXPECT_EQ(registered, UICamera::Instance());
}

TEST_F(UiStartupTest, AttachedUICameraJoinsTheStackWithTheSizeAndLeavesWhenDestroyed) {
  auto* main = SceneObject::Create("Main")->AddComponent<Camera>();
  // An unusual size, so that finding it on the UI camera later proves it was copied from this
  // base.
  main->orthographicSize = 7.5f;
  auto* other = SceneObject::Create("Other")->AddComponent<Camera>();
  auto* camera = SceneObject::Create("UICamera")->AddComponent<Camera>();
  auto* ui = camera->sceneObject().AddComponent<UICamera>();

  ui->AttachTo(*main);
  // Attaching again to the same base must not add a second entry; the stack is expected to hold
  // the camera once.
  ui->AttachTo(*main);
  EXPECT_EQ((std::vector<Camera*>{camera}), main->stack());
  EXPECT_FLOAT_EQ(7.5f, camera->orthographicSize);

  ui->AttachTo(*other);  // moving to another base leaves the first
  EXPECT_TRUE(main->stack().empty());
  EXPECT_EQ((std::vector<Camera*>{camera}), other->stack());

  // Destroys the component and not its object. The destruction is deferred, so a frame is needed
  // before the base's stack is seen empty.
  engine::Destroy(ui);
  Frames(1);
  EXPECT_TRUE(other->stack().empty());
  EXPECT_TRUE(camera->IsAlive()) << "only the registration goes, not the camera";
}

}  // namespace
}  // namespace skiff::test
