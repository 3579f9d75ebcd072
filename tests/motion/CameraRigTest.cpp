// The camera rig and its companions on the test clock (0.1 s a frame): the orbit placed after the
// frame's updates, the Lua script's hooks and its binding rules, the screen sizing of the
// orthographic view, the camera stack, the ground corners of the view, the vignette's pulse and
// colour tween as the camera resolves them each frame, the joystick driven by injected drags, and
// the small motions.
#include <cmath>
#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/animation/Animator.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/PostProcessing.h"
#include "lua/LuaLoader.h"
#include "lua/LuaManager.h"
#include "motion/Cameras.h"
#include "motion/VirtualJoystick.h"
#include "motion/wrap_motion.h"
#include "tests/engine/ui/UiFixture.h"
#include "tests/support/MathExpect.h"
#include "tests/support/Support.h"
#include "util/library/Utility_Scene.h"

namespace skiff::test {
namespace {

using engine::Color;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;
using skiff::TargetCamera;  // the engine's names are in scope through the UI fixture

::testing::AssertionResult Near(Vector3 got, Vector3 want, float tolerance = 1e-3f) {
  return WithinDistance(got, want, tolerance);
}

// The pipeline is reset on both sides of each test, because its state is static and would
// otherwise carry over, as the list of warmed shader variants would. The screen is fixed at 800 by
// 600, which the aspect and pointer positions in the tests below count on.
class CameraRig : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    engine::RenderPipeline::ResetForTests();
    Screen::SetResolution(800, 600);
  }
  void TearDown() override {
    // Tweens are also static state: one still running at the end of a test is stopped here so that
    // it cannot run on into the next.
    engine::Tweens::KillAll();
    UiTest::TearDown();
    engine::RenderPipeline::ResetForTests();
  }
  static TargetCamera* MakeRig() { return SceneObject::Create("Rig")->AddComponent<TargetCamera>(); }
};

// Each test gets a reset Lua manager and its own temporary script folder. Scripts report back
// through two Lua globals: RigLog, a list of the hooks called, and RigRuns, a count of how often
// script bodies were run.
class ScriptedRig : public CameraRig {
 protected:
  void SetUp() override {
    CameraRig::SetUp();
    LuaManager::ResetForTests();
    LuaLoader::SetScriptFolder(scripts.path());
    // The function-local static registers the binder once per process, however many tests use this
    // fixture. Later tests therefore rely on the binder outlasting LuaManager::ResetForTests().
    static const bool bound = [] {
      LuaManager::AddBinder(BindMotion);
      return true;
    }();
    (void)bound;
    LuaManager::LuaState()->DoString("RigLog = {}; RigRuns = 0", "test");
  }
  void TearDown() override {
    // The base teardown comes before the Lua reset, so whatever it does to objects that hold
    // script hooks still finds the Lua state those hooks came from.
    CameraRig::TearDown();
    LuaManager::ResetForTests();
    LuaLoader::ResetForTests();
  }
  // Joins the whole log into one string, so a single comparison checks which hooks ran, in what
  // order and how many times.
  static std::string Joined() {
    return LuaManager::LuaState()->DoString("return table.concat(RigLog, '|')", "test")[0].As<std::string>();
  }
  static void ClearLog() { LuaManager::LuaState()->DoString("RigLog = {}", "test"); }
  static int Runs() { return LuaManager::LuaState()->DoString("return RigRuns", "test")[0].As<int>(); }

  TempDir scripts{"skiff-camera-rig"};
};

// The first line is the script's body, so it counts runs of the file and not calls of its hooks.
// It writes through _G so that the count reaches the global table Runs() reads, even when the
// script runs in an environment of its own.
constexpr const char* kOrbitScript = R"(
_G.RigRuns = _G.RigRuns + 1
local function note(text) table.insert(RigLog, text) end
function Setup() note("Setup " .. tostring(this.distance)) end
function Update() note("Update") end
function LateUpdate() note("LateUpdate") end
function UpdateInputScale(s) note("UpdateInputScale " .. s) end
function FinishInputScale() note("FinishInputScale") end
function OnPointerClick(e) note("OnPointerClick " .. e.position.x) end
function OnPointerDown(e) note("OnPointerDown") end
function OnPointerUp(e) note("OnPointerUp") end
function OnMove(e) note("OnMove " .. e.moveVector.y) end
)";

TEST_F(ScriptedRig, TheScriptGetsEveryHookOnceBoundAndIsRunOncePerName) {
  scripts.Write("Orbit.lua", kOrbitScript);
  scripts.Write("Other.lua", "_G.RigRuns = _G.RigRuns + 10\nfunction Update() table.insert(RigLog, 'Other') end\n");
  TargetCamera* rig = MakeRig();
  EXPECT_FALSE(rig->BindLuaScript(""));
  ASSERT_TRUE(rig->BindLuaScript("Orbit"));
  // No frame has run yet, so Setup was called from within the binding. Lua prints a whole-valued
  // float with ".0", which shows that the default distance of 30 arrives as a float.
  EXPECT_EQ("Setup 30.0", Joined());
  EXPECT_FALSE(rig->BindLuaScript("Orbit"));  // the same name runs once
  EXPECT_EQ(1, Runs());

  // Setup's entry is dropped so that the expected text further down starts with the first frame.
  ClearLog();
  Step();
  rig->UpdateTwoFIngerMove(1.5f);
  EXPECT_FLOAT_EQ(1.5f, rig->inputscale());
  rig->FinishTwoFingerMove();
  EXPECT_FLOAT_EQ(1.0f, rig->inputscale());
  engine::PointerEventData click;
  click.position = {12, 34};
  rig->OnPointerClick(click);
  rig->OnPointerDown(click);
  rig->OnPointerUp(click);
  // The axis move arrives through the event system at the selected rig.
  auto* events = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
  events->SetSelectedGameObject(&rig->sceneObject());
  events->Move({0, 1});
  Step();
  // The second frame logs OnMove between Update and LateUpdate. Had Move() called the hook at
  // once, the entry would stand before that frame's Update; it is delivered while the frame runs.
  // The pointer calls and the input scale calls, by contrast, log straight away, in the order they
  // were made.
  EXPECT_EQ(
      "Update|LateUpdate|UpdateInputScale 1.5|FinishInputScale|OnPointerClick 12.0|OnPointerDown|OnPointerUp|"
      "Update|OnMove 1.0|LateUpdate",
      Joined());

  // A script that is not there is refused and the old hooks stay; its name is remembered.
  ClearLog();
  EXPECT_FALSE(rig->BindLuaScript("Missing"));
  EXPECT_TRUE(log.Contains("TargetCamera: cannot find Lua script 'Missing'"));
  Step();
  EXPECT_EQ("Update|LateUpdate", Joined());
  EXPECT_FALSE(rig->BindLuaScript("Missing"));
  // A different script replaces the hooks.
  ASSERT_TRUE(rig->BindLuaScript("Other"));
  // 1 from Orbit and 10 from Other. Binding Orbit a second time and asking twice for the missing
  // script added nothing.
  EXPECT_EQ(11, Runs());
  ClearLog();
  Step();
  // Other defines Update alone, so a LateUpdate entry here would mean that a hook of Orbit had
  // been left in place.
  EXPECT_EQ("Other", Joined());
}

TEST_F(ScriptedRig, TheBoundEnvironmentReachesTheRigFromLua) {
  scripts.Write("Near.lua", "function Setup() this:SetDistance(12) end\n");
  TargetCamera* rig = MakeRig();
  // In Lua the binding returns the script's environment or nil, where the C++ call returns a bool.
  // The chain checks three things in order: the first binding gives an environment, the getter
  // returns that same table, and binding the same name again gives nil.
  auto results = LuaManager::LuaState()->DoString(
      "local env = TargetCamera.Instance:BindLuaScript('Near'); "
      "return env ~= nil and TargetCamera.Instance:GetsCameracriptEnv() == env "
      "and TargetCamera.Instance:BindLuaScript('Near') == nil",
      "test");
  ASSERT_EQ(1u, results.size());
  EXPECT_TRUE(results[0].As<bool>());
  // The 12 comes from the script's own Setup, through `this`, without a frame having run.
  EXPECT_FLOAT_EQ(12.0f, rig->distance);
}

TEST_F(CameraRig, TheOrbitFollowsTheTargetAfterTheFramesUpdates) {
  TargetCamera* rig = MakeRig();
  ASSERT_NE(nullptr, rig->SceneCamera.get());
  // Making the rig is enough to publish its camera as the shared main camera.
  EXPECT_EQ(rig->MainCamera.get(), Utility::MainCamera.get());
  EXPECT_EQ(engine::TransparencySortMode::CustomAxis, rig->cameraData->transparencySortMode);
  EXPECT_TRUE(Near((Vector3{0, 1, 0}), rig->cameraData->transparencySortAxis));
  Transform& target = SceneObject::Create("Hero")->transform();
  target.SetPosition({5, 0, -2});
  rig->SetTarget(&target);
  rig->offset = {0, 1, 0};
  struct Case {
    float yaw, pitch, distance;
  };
  // A plain diagonal view, a view straight down, and a negative yaw past a right angle. The camera
  // should stand 30 * sin 45 = 21.2, then 10, then 7 * sin 30 = 3.5 above the pivot.
  for (const Case& c : {Case{45, 45, 30}, Case{0, 90, 10}, Case{-120, 30, 7}}) {
    rig->angleUp = c.yaw;
    rig->angleRight = c.pitch;
    rig->SetDistance(c.distance);
    // Tied to the distance, so each case asks for a different angle (70, 50, 47) and a value left
    // from the case before would show.
    rig->fov = 40 + c.distance;
    // The angles and the field of view are plain fields; assigning them moves nothing until a
    // frame places the camera from them.
    Step();
    const Vector3 pivot{5, 1, -2};
    EXPECT_TRUE(Near(pivot, rig->targetPosition()));
    EXPECT_TRUE(Near(pivot, rig->transform().position()));
    const Transform& cam = rig->SceneCamera->transform();
    // distance behind the pivot, looking at it, raised by the pitch, turned by the yaw
    EXPECT_NEAR(c.distance, Vector3::Distance(cam.position(), pivot), 1e-3f);
    EXPECT_TRUE(Near((pivot - cam.position()).normalized(), cam.TransformDirection(Vector3::forward())));
    EXPECT_NEAR(c.distance * std::sin(c.pitch * 0.017453292f), cam.position().y - pivot.y, 1e-3f);
    // Straight down, the camera is right above the pivot: both horizontal parts of `back` are
    // about zero and atan2 would return a meaningless yaw.
    if (c.pitch < 90) {
      const Vector3 back = cam.position() - pivot;
      // `back` runs from the pivot to the camera, so its negative is the horizontal view
      // direction. Yaw is measured from +z towards +x, hence x before z: at yaw 45 the two are
      // equal and atan2 gives 45.
      EXPECT_NEAR(c.yaw, std::atan2(-back.x, -back.z) * 57.29578f, 1e-2f);
    }
    EXPECT_FLOAT_EQ(40 + c.distance, rig->SceneCamera->fieldOfView);
  }
  // The rig must clear the shared main camera as it is destroyed, with no further frame to do it
  // in.
  engine::DestroyImmediate(&rig->sceneObject());
  EXPECT_EQ(nullptr, Utility::MainCamera.get());
}

TEST_F(CameraRig, TheOrthographicViewIsSizedToTheScreen) {
  struct Case {
    int width, height;
  };
  // A world unit is 100 pixels and the orthographic size is half the view's height. 800 by 600
  // gives 8 wide, 6 high and size 3; 1920 by 1080 gives 19.2, 10.8 and 5.4; the upright screen
  // gives 10.8, 19.2 and 9.6.
  for (const Case& c : {Case{800, 600}, Case{1920, 1080}, Case{1080, 1920}}) {
    // Set before the rig is made: no frame runs in this test, so the rig has to work out its size
    // on creation.
    Screen::SetResolution(c.width, c.height);
    TargetCamera* rig = MakeRig();
    EXPECT_FLOAT_EQ(c.height / 100.0f, rig->cameraHeightSize());
    EXPECT_FLOAT_EQ(c.width / 100.0f, rig->cameraWidthSize());
    EXPECT_FLOAT_EQ(c.height / 200.0f, rig->orthographicSize);
    EXPECT_FLOAT_EQ(c.height / 200.0f, rig->SceneCamera->orthographicSize);
    // The font camera joins the stack at the rig's size and leaves it when it goes.
    auto* fontCamera = SceneObject::Create("FontCamera")->AddComponent<Camera>();
    auto* font = fontCamera->sceneObject().AddComponent<FontCamera>();
    EXPECT_EQ(fontCamera, font->Camera());
    EXPECT_FLOAT_EQ(c.height / 200.0f, fontCamera->orthographicSize);
    ASSERT_NE(nullptr, rig->CameraStack());
    // Exactly one entry, so the font camera did not join twice.
    ASSERT_EQ(1u, rig->SceneCamera->stack().size());
    EXPECT_EQ(fontCamera, rig->SceneCamera->stack()[0]);
    engine::DestroyImmediate(&font->sceneObject());
    EXPECT_TRUE(rig->SceneCamera->stack().empty());
    // Comes after the size checks because it replaces the screen-based size with fixed values, the
    // same at all three resolutions.
    rig->SetCameraOrthographic();
    EXPECT_TRUE(rig->SceneCamera->orthographic);
    EXPECT_FLOAT_EQ(6.0f, rig->SceneCamera->orthographicSize);
    EXPECT_FLOAT_EQ(0.0f, rig->SceneCamera->nearClipPlane);
    EXPECT_FLOAT_EQ(20.0f, rig->SceneCamera->farClipPlane);
    // Each pass removes its rig so that the next one starts without a main camera or a stack left
    // from this one.
    engine::DestroyImmediate(&rig->sceneObject());
  }
  // Without cameraData there is no stack to name.
  TargetCamera* rig = MakeRig();
  rig->cameraData.reset();
  EXPECT_EQ(nullptr, rig->CameraStack());
}

TEST_F(CameraRig, PlanePointsAreTheGroundCornersOfTheView) {
  TargetCamera* rig = MakeRig();
  rig->angleUp = 0;
  rig->angleRight = 90;  // straight down from the height `distance`
  rig->SetDistance(8);
  rig->fov = 60;
  // Far enough that the ground, 8 below the camera, lies inside the view; even the corners are
  // only about 11 away.
  rig->SceneCamera->farClipPlane = 50;
  rig->SceneCamera->orthographic = false;
  Step();
  // Half of the 60 degree view is 30 degrees, so from height 8 the view reaches tan 30 * 8 = 4.62
  // up and down. The width follows from the aspect: at 4:3 it is 6.16 to each side.
  const float h = std::tan(30.0f * 0.017453292f) * 8.0f;
  const float w = h * rig->SceneCamera->aspect();
  const auto corners = rig->PlanePoint();
  // The corners run clockwise from the top left as seen on screen, where +z is up at yaw 0. No
  // target is set, so they centre on the origin.
  const Vector3 want[] = {{-w, 0, h}, {w, 0, h}, {w, 0, -h}, {-w, 0, -h}};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(want[i], corners[i], 1e-2f)) << "corner " << i;
}

TEST_F(CameraRig, LookAtCameraAndSceneUIRootFollowTheRig) {
  TargetCamera* rig = MakeRig();
  // Places the rig's camera before the board exists, so that the board has a settled view to
  // follow.
  Step();
  auto* board = SceneObject::Create("Board")->AddComponent<LookAtCamera>();
  Step();
  // The two forward directions are the same, so the board lies parallel to the view plane and is
  // not turned towards the camera's position.
  EXPECT_TRUE(Near(rig->SceneCamera->transform().TransformDirection(Vector3::forward()),
                   board->transform().TransformDirection(Vector3::forward())));
  auto* root = SceneObject::Create("SceneUI")->AddComponent<SceneUIRoot>();
  EXPECT_EQ(engine::RenderMode::ScreenSpaceCamera, root->canvas->renderMode);
  EXPECT_EQ(rig->MainCamera.get(), root->canvas->worldCamera.get());
  EXPECT_TRUE(root->sceneObject().persistent());
  Transform& child = SceneObject::Create("Tag")->transform();
  child.SetPosition({3, 4, 5});
  root->transform().SetPosition({1, 1, 1});
  // The argument becomes the child: the tag is hung under the root, not the root under the tag.
  // Its world position is kept, since keeping the local one would have moved it to (4, 5, 6).
  root->SetParent(&child);
  EXPECT_EQ(&root->transform(), child.parent());
  EXPECT_TRUE(Near((Vector3{3, 4, 5}), child.position()));
}

// The vignette as the camera resolved it this frame, and the profile's own.
class Vignettes : public CameraRig {
 protected:
  // The references are filled in before the Step so that the control's first frame already finds
  // its camera and volume. Tests therefore begin one frame into the pulse and compare samples with
  // each other instead of expecting set values at set frames.
  void SetUp() override {
    CameraRig::SetUp();
    camera = SceneObject::Create("SceneCamera")->AddComponent<Camera>();
    data = camera->sceneObject().AddComponent<engine::CameraData>();
    volume = SceneObject::Create("Volume")->AddComponent<engine::Volume>();
    volume->SetVignetteRecord({true, {0, 0, 0, 1}, 0.5f, 0.4f});
    control = SceneObject::Create("Post")->AddComponent<VolumeProfileControl>();
    control->sceneCamera = camera;
    control->volume = volume;
    Step();
  }
  Color Drawn() const { return data->vignette().color; }
  Color Profile() const { return control->vComponent()->color; }

  Camera* camera = nullptr;
  engine::CameraData* data = nullptr;
  engine::Volume* volume = nullptr;
  VolumeProfileControl* control = nullptr;
};

TEST_F(Vignettes, ThePulseRunsBlackToRedAndBackEveryPointSixSeconds) {
  ASSERT_NE(nullptr, control->vComponent());
  EXPECT_EQ(engine::VolumeFrameworkUpdateMode::EveryFrame, data->volumeFrameworkUpdateMode);
  std::vector<float> red;
  // Twelve frames of 0.1 s cover two periods of the pulse.
  for (int frame = 0; frame < 12; ++frame) {
    Step();
    EXPECT_TRUE(data->vignette().active);
    EXPECT_FLOAT_EQ(0.5f, data->vignette().intensity);
    EXPECT_FLOAT_EQ(0.4f, data->vignette().smoothness);
    EXPECT_FLOAT_EQ(Profile().r, Drawn().r);  // what is drawn is this frame's value
    EXPECT_FLOAT_EQ(0.0f, Drawn().g);
    EXPECT_FLOAT_EQ(0.0f, Drawn().b);
    red.push_back(Drawn().r);
  }
  // Only relations are checked, so the starting phase does not matter. Six frames later the value
  // repeats; three frames later it is mirrored, so a red of 0.2 must turn into 0.8.
  for (int i = 0; i + 6 < 12; ++i) {
    EXPECT_NEAR(red[i], red[i + 6], 1e-4f) << "period at frame " << i;
    EXPECT_NEAR(1.0f - red[i], red[i + 3], 1e-4f) << "half period at frame " << i;
  }
  // Linear: a frame moves it by a third of the way, unless it turned within that frame.
  int straight = 0;
  for (int i = 0; i + 1 < 12; ++i)
    if (std::fabs(std::fabs(red[i + 1] - red[i]) - 1.0f / 3.0f) < 1e-4f) ++straight;
  // The pulse turns every third frame, so at most four of the 11 differences can contain a turn
  // and fall short of a third. That leaves at least seven; the bound of five allows some slack.
  EXPECT_GE(straight, 5);
}

TEST_F(Vignettes, TheColourTweenBlendsItsColoursThenHandsTheUpdateBack) {
  const Color blue{0, 0, 1, 1}, green{0, 1, 0, 1};
  control->SetVignetteColor(blue, green, 2, 0.4f, engine::Ease::Linear);
  std::vector<float> g;
  for (int frame = 0; frame < 20; ++frame) {
    Step();
    // The mode changing is the sign that the tween has ended. That frame is left out, so `g` holds
    // only values the tween produced; the limit of 20 stops the loop if it never ends.
    if (data->volumeFrameworkUpdateMode != engine::VolumeFrameworkUpdateMode::EveryFrame) break;
    g.push_back(Drawn().g);
    EXPECT_FLOAT_EQ(0.0f, Drawn().r) << "the colour tween wins over the pulse";
    // Blending blue and green linearly keeps their sum at 1: a quarter green leaves three quarters
    // blue.
    EXPECT_NEAR(1.0f, Drawn().g + Drawn().b, 1e-4f);
  }
  ASSERT_GE(g.size(), 6u);
  // There and back: up to green, then down to blue.
  const auto peak = std::max_element(g.begin(), g.end()) - g.begin();
  // The peak must lie strictly inside the samples. A tween that went one way would have it at the
  // last one and fail.
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, static_cast<long>(g.size()) - 1);
  EXPECT_NEAR(1.0f, g[peak], 1e-4f);
  EXPECT_EQ(engine::VolumeFrameworkUpdateMode::UsePipelineSettings, data->volumeFrameworkUpdateMode);
  // The pipeline does not update volumes every frame: the drawn value holds while the pulse runs.
  const int updates = data->volumeUpdates();
  const Color held = Drawn();
  Step();
  EXPECT_EQ(updates, data->volumeUpdates());
  EXPECT_FLOAT_EQ(held.r, Drawn().r);
  // Guards the check above it: had the pulse not moved the profile on, an unchanged drawn colour
  // would prove nothing.
  EXPECT_NE(held.r, Profile().r);
  // An explicit update still works in this mode and brings the drawn colour level with the
  // profile.
  data->UpdateVolumeStack();
  EXPECT_FLOAT_EQ(Profile().r, Drawn().r);
}

TEST_F(CameraRig, VolumesBlendByPriorityAndWeightAndAreOnlyTheirKind) {
  auto* camera = SceneObject::Create("Camera")->AddComponent<Camera>();
  auto* data = camera->sceneObject().AddComponent<engine::CameraData>();
  auto* low = SceneObject::Create("Low")->AddComponent<engine::Volume>();
  low->priority = 0;
  // A second kind of effect with a conspicuous value; if kinds were mixed up, the 9 would spoil
  // the vignette's intensity below.
  low->profile.Add<engine::Bloom>()->intensity = 9;
  low->SetVignetteRecord({true, {1, 0, 0, 1}, 0.2f, 0.5f});
  auto* high = SceneObject::Create("High")->AddComponent<engine::Volume>();
  high->priority = 5;
  high->weight = 0.5f;
  high->SetVignetteRecord({true, {0, 0, 1, 1}, 0.6f, 0.5f});
  // The lower priority is applied first and the higher one is blended over it by its weight: 0.2 +
  // (0.6 - 0.2) * 0.5 = 0.4 for the intensity. Half of the red gives way to blue in the same
  // manner.
  data->UpdateVolumeStack();
  EXPECT_NEAR(0.4f, data->vignette().intensity, 1e-5f);
  EXPECT_NEAR(0.5f, data->vignette().color.r, 1e-5f);
  EXPECT_NEAR(0.5f, data->vignette().color.b, 1e-5f);
  high->weight = 1;
  // Both volumes still carry an active vignette, so the camera's own switch is what turns it off.
  data->renderPostProcessing = false;
  data->UpdateVolumeStack();
  EXPECT_FALSE(data->vignette().active);
  // Out-of-range template values are held to the effect's range.
  high->SetVignetteRecord({true, {0, 0, 1, 1}, 3.0f, 0.0f});
  EXPECT_FLOAT_EQ(1.0f, high->vignetteRecord().intensity);
  EXPECT_FLOAT_EQ(0.01f, high->vignetteRecord().smoothness);
  // The result counts the variants that are new: the repeated "Sprite" counts once, and in the
  // next call it is already warm, so "UI/Default" alone is counted. This needs the pipeline reset
  // in SetUp.
  EXPECT_EQ(1, engine::RenderPipeline::WarmUpShaderVariants({"Sprite", "Sprite"}));
  EXPECT_EQ(1, engine::RenderPipeline::WarmUpShaderVariants({"Sprite", "UI/Default"}));
  EXPECT_EQ((std::vector<std::string>{"Sprite", "UI/Default"}), engine::RenderPipeline::warmedVariants());
}

// ---------------------------------------------------------------- the joystick

class Joystick : public CameraRig {
 protected:
  // Builds the stick by hand: a field covering the whole canvas, a background inside it and a
  // handle inside the background, with the references wired before the first frame. Presses and
  // releases are logged as text in `received`, while the per-frame moves go to `moves`.
  void SetUp() override {
    CameraRig::SetUp();
    events = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    Canvas* canvas = MakeCanvas("Canvas");
    Image* area = MakeGraphic(&canvas->sceneObject(), "Field", {0, 0, 800, 600});
    joy = area->sceneObject().AddComponent<VirtualJoystick::Joy>();
    joy->_rectField = &area->rectTransform();
    group = area->sceneObject().AddComponent<CanvasGroup>();
    RectTransform* bg = MakeRect(&area->sceneObject(), "Bg", {100, 100, 10, 10});
    RectTransform* handle = MakeRect(&bg->sceneObject(), "Handle", {0, 0, 10, 10});
    field = area->sceneObject().AddComponent<VirtualJoystick::JoyField>();
    field->_virtualJoystick = joy;
    field->_bgRectTrans = bg;
    field->_handleRectTrans = handle;
    field->_canvasGroup = group;
    joy->_virtualJoystickAppearance = field;
    joy->PointerDownEvent.Add(Callback<Vector2, Vector2>::FromFunction(
        [this](Vector2 bgPos, Vector2 press) { received.push_back("down " + Text(bgPos) + " " + Text(press)); }));
    joy->PointerUpEvent.Add(Callback<>::FromFunction([this] { received.push_back("up"); }));
    joy->AddMoveListener(Callback<Vector2>::FromFunction([this](Vector2 d) { moves.push_back(d); }));
    Step();
  }
  // Rounded to whole pixels so that tiny float errors do not break the text comparisons.
  static std::string Text(Vector2 v) {
    return std::to_string(static_cast<int>(std::lround(v.x))) + "," +
           std::to_string(static_cast<int>(std::lround(v.y)));
  }

  EventSystem* events = nullptr;
  VirtualJoystick::Joy* joy = nullptr;
  VirtualJoystick::JoyField* field = nullptr;
  CanvasGroup* group = nullptr;
  std::vector<std::string> received;
  std::vector<Vector2> moves;
};

TEST_F(Joystick, DragsGiveDirectionsHeldToTheHandlesReach) {
  const Vector3 home = field->bgDefaultPos();
  EXPECT_FLOAT_EQ(0.2f, group->alpha);
  struct Case {
    Vector2 to;      // from the press at (400, 300)
    Vector2 handle;  // where the handle ends up
    float length;    // of the direction
    bool moves;
  };
  // The handle reaches 120 from the press and the direction's length is the drag divided by that,
  // at most 1. A drag of 60 gives 0.5. The last case is (-150, -200), 250 long, so it is scaled by
  // 120 / 250 = 0.48 to (-72, -96), which puts the handle at (328, 204).
  const Case cases[] = {
      {{600, 300}, {520, 300}, 1.0f, true},   // 200 right: held at 120
      {{400, 360}, {400, 360}, 0.5f, true},   // 60 up
      {{400, 300}, {400, 300}, 0.0f, false},  // stays on the background: no drag, no move
      {{250, 100}, {328, 204}, 1.0f, true},   // 250 down-left: held on the circle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(c.to));
    received.clear();
    moves.clear();
    events->PointerDown({400, 300});
    events->PointerMove(c.to);
    Step();
    // A press that does not leave its spot reports nothing, not even the "down": that event
    // belongs to the start of a drag. The pointer is still released, so that the next case begins
    // with a new press.
    if (!c.moves) {
      EXPECT_FALSE(joy->bJoy());
      EXPECT_TRUE(received.empty());
      Step(2);
      EXPECT_TRUE(moves.empty());
      events->PointerUp(c.to);
      Step();
      continue;
    }
    EXPECT_TRUE(joy->bJoy());
    // Comparing the whole list also shows that "down" came once. Both positions are the press
    // point because the background jumps there.
    EXPECT_EQ((std::vector<std::string>{"down 400,300 400,300"}), received);
    EXPECT_TRUE(Near((Vector3{400, 300, 0}), field->_bgRectTrans->transform().position()));
    EXPECT_NEAR(c.handle.x, field->HandlePos().x, 0.5f);
    EXPECT_NEAR(c.handle.y, field->HandlePos().y, 0.5f);
    EXPECT_NEAR(c.length, joy->moveDir().magnitude(), 1e-4f);
    EXPECT_FLOAT_EQ(1.0f, group->alpha);
    // One move a frame while dragging, along the drag.
    Step(2);
    ASSERT_GE(moves.size(), 2u);
    const Vector2 way = (c.to - Vector2{400, 300}).normalized();
    // Only the direction is compared, since the length is capped and was checked above.
    EXPECT_NEAR(1.0f, Vector2::Dot(moves.back().normalized(), way), 1e-4f);
    const size_t before = moves.size();
    Step();
    // The pointer has not moved since the last frame, yet a move is still sent: holding the stick
    // over keeps giving direction.
    EXPECT_EQ(before + 1, moves.size());
    events->PointerUp(c.to);
    Step();
    EXPECT_FALSE(joy->bJoy());
    EXPECT_EQ("up", received.back());
    EXPECT_EQ(0.0f, joy->moveDir().sqrMagnitude());
    EXPECT_FLOAT_EQ(0.2f, group->alpha);
    EXPECT_TRUE(Near(home, field->_bgRectTrans->transform().position()));
    // Counted after the release has had its frame, so the check covers the frames that follow it.
    const size_t after = moves.size();
    Step(2);
    EXPECT_EQ(after, moves.size());
  }
  // A listener taken off hears nothing more.
  const auto listener = Callback<Vector2>::FromFunction([this](Vector2) { received.push_back("extra"); });
  joy->AddMoveListener(listener);
  joy->SubMoveListener(listener);
  received.clear();
  events->PointerDown({400, 300});
  // A real drag, far enough to give moves; without one the silence of the removed listener would
  // prove nothing.
  events->PointerMove({450, 300});
  Step(2);
  EXPECT_EQ(std::count(received.begin(), received.end(), "extra"), 0);
}

TEST_F(Joystick, AReachOfZeroGivesFiniteDirections) {
  // Dividing the drag by this reach would give infinity or NaN, which would then spread to
  // whatever the listeners move.
  field->HandleAndBgMaxDistance = 0;
  events->PointerDown({400, 300});
  events->PointerMove({460, 300});
  Step(2);
  ASSERT_TRUE(joy->bJoy());
  const Vector2 d = joy->moveDir();
  EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y));
  EXPECT_NEAR(0.5f, d.magnitude(), 1e-4f);           // measured against the default reach of 120
  EXPECT_NEAR(400.0f, field->HandlePos().x, 1e-3f);  // the handle cannot leave the background
  for (const Vector2& m : moves) EXPECT_TRUE(std::isfinite(m.x) && std::isfinite(m.y));
}

// ---------------------------------------------------------------- small motions

TEST_F(CameraRig, RotateAxisTurnsByItsAngleEveryFrame) {
  auto* spin = SceneObject::Create("Spin")->AddComponent<RotateAxis>();
  spin->angle = {0, 90, 0};
  // The first entry is the unturned heading, so the first frame adds no turn; after that each
  // frame adds the full 90 degrees. A rate per second would have turned it by only 9 degrees in a
  // 0.1 s frame.
  const Vector3 want[] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};
  for (const Vector3& forward : want) {
    Step();
    EXPECT_TRUE(Near(forward, spin->transform().TransformDirection(Vector3::forward())));
  }
}

// Counts how often it is called back. The MyMove tests also use it as an ordinary component that
// is not an animator.
class Finisher : public Component {
 public:
  int done = 0;
  void Done(const std::string&) { ++done; }
};

TEST_F(CameraRig, MyRotateTurnsTheYawOverItsTimeInFrameTimeAndCallsBack) {
  // callWhenFinished holds only a method's name, so the method has to be registered under that
  // name to be found.
  engine::ComponentRegistry::Register<Finisher>("Finisher").Method("Done", &Finisher::Done);
  struct Case {
    double timeScale;
    int frames;  // of 0.1 s real time to the end: the frame time runs at the scale too
  };
  // The scale acts twice. At 0.5 the asked time of 1 is stretched to 1 / 0.5 = 2, and each frame
  // adds only 0.05 to it, so the turn takes 40 frames instead of 10.
  for (const Case& c : {Case{1.0, 10}, Case{0.5, 40}}) {
    SceneObject* object = SceneObject::Create("Turner");
    auto* finisher = object->AddComponent<Finisher>();
    // Chosen so that the turn crosses 360: the short way to 80 is 90 degrees forward, while the
    // long way would be at 215 halfway.
    object->transform().SetEulerAngles({0, 350, 0});
    engine::Time::SetTimeScale(c.timeScale);
    MyRotate* rotate = MyRotate::Begin(object, Quaternion::Euler(0, 80, 0), 1.0f);
    rotate->callWhenFinished = "Done";
    EXPECT_FLOAT_EQ(static_cast<float>(1.0 / c.timeScale), rotate->time());
    Step(c.frames / 2);
    // Halfway along the short way round: 350 + 45.
    EXPECT_NEAR(35.0f, object->transform().eulerAngles().y, 0.5f);
    EXPECT_TRUE(rotate->enabled());
    // A frame short of the time it still turns; a frame past it (sums of frame times are not
    // exact) it has ended.
    Step(c.frames / 2 - 1);
    EXPECT_TRUE(rotate->enabled());
    EXPECT_EQ(0, finisher->done);
    Step(2);
    EXPECT_FALSE(rotate->enabled());
    EXPECT_EQ(1, finisher->done);
    EXPECT_NEAR(80.0f, object->transform().eulerAngles().y, 0.05f);
    // More frames after the end must not call back again.
    Step(2);
    EXPECT_EQ(1, finisher->done);
    // The time scale is shared by the whole engine, so it is put back before anything else runs.
    engine::Time::SetTimeScale(1.0);
  }
}

TEST_F(CameraRig, MyMoveWorksOutTheAccelerationAndFacesTheTarget) {
  SceneObject* walker = SceneObject::Create("Walker");
  auto* animator = walker->AddComponent<Finisher>();
  // The time to travel is the given time less the excess, 2.5 - 0.5 = 2. The variable's name
  // aside, the component passed is a Finisher; it serves to name the object to move.
  MyMove* move = MyMove::Begin(animator, 2.0f, {10, 0, 0}, 2.5f, 0.5f);
  ASSERT_NE(nullptr, move);
  EXPECT_FLOAT_EQ(2.0f, move->time());
  // (10 - 2 * 2) * 2 / 2^2
  EXPECT_FLOAT_EQ(3.0f, move->accelerated());
  EXPECT_TRUE(Near((Vector3{1, 0, 0}), walker->transform().TransformDirection(Vector3::forward())));
  move->SetEnabled(false);
  // A second Begin on the same object reuses the component already there and switches it back on,
  // instead of adding another.
  EXPECT_EQ(move, MyMove::Begin(animator, 1.0f, {0, 0, 10}, 1.0f, 0.0f));
  EXPECT_TRUE(move->enabled());
}

// The acceleration reaches the object's state-machine animator as its "accelerated" parameter,
// whichever of the object's components names it, and each Begin sets it anew.
TEST_F(CameraRig, MyMoveSetsTheAnimatorsAcceleratedParameter) {
  const struct {
    float speed;
    Vector3 target;
    float time, excess;
  } cases[] = {{2.0f, {10, 0, 0}, 2.5f, 0.5f}, {0.0f, {0, 0, 8}, 2.0f, 0.0f}, {4.0f, {0, 3, 4}, 1.0f, 0.0f}};
  SceneObject* walker = SceneObject::Create("Walker");
  auto* stateMachine = walker->AddComponent<engine::Animator>();
  // "accelerated" starts at -1, which none of the cases gives, so a write that never happened
  // would show. "speed" is there to catch a write to the wrong parameter.
  stateMachine->parameters = {{"speed", engine::AnimatorParameterType::Float, 0},
                              {"accelerated", engine::AnimatorParameterType::Float, -1}};
  auto* other = walker->AddComponent<Finisher>();
  // Alternates between the cases: the first and third pass the animator itself, the second a
  // different component of the same object.
  bool byAnimator = true;
  for (const auto& c : cases) {
    // The expected value takes the target's distance from the origin, so the walker has to start
    // there.
    walker->transform().SetPosition({0, 0, 0});
    engine::Component* named = byAnimator ? static_cast<engine::Component*>(stateMachine) : other;
    byAnimator = !byAnimator;
    MyMove* move = MyMove::Begin(named, c.speed, c.target, c.time, c.excess);
    ASSERT_NE(nullptr, move);
    const float t = c.time - c.excess;
    // Distance = speed * t + a * t^2 / 2, solved for a. The cases give (10 - 4) * 2 / 4 = 3, then
    // 8 * 2 / 4 = 4, then (5 - 4) * 2 / 1 = 2, so each Begin must replace the value before it.
    const float expected = (c.target.magnitude() - t * c.speed) * 2 / (t * t);
    EXPECT_FLOAT_EQ(expected, move->accelerated());
    EXPECT_FLOAT_EQ(expected, stateMachine->GetFloat("accelerated"));
    EXPECT_FLOAT_EQ(0.0f, stateMachine->GetFloat("speed")) << "no other parameter touched";
  }
}

}  // namespace
}  // namespace skiff::test
