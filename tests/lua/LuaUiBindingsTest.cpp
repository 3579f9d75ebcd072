// Pointer clicks from the event system into Lua, the UI classes and the remaining framework
// classes as Lua scripts use them.
#include "LuaHostFixture.h"
#include "assets/AssetBundleManager.h"
#include "engine/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Slider.h"
#include "lua/LuaBehaviour.h"
#include "lua/LuaVectorEx.h"
#include "util/TreeNode.h"

namespace skiff::test {
namespace {

using engine::RectTransform;
using engine::SceneObject;
using engine::Vector2;

// Base for the tests below. Lua code reports through the global `record`, which appends to the
// global list `calls`, and the C++ side compares that list as one comma-joined string, so a single
// check covers which handlers ran, their order and their arguments.
class LuaUi : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    engine::Screen::Reset();
    // `record` looks up the global `calls` at the moment it runs, so a test can start a new phase
    // by assigning an empty table, without defining `record` again.
    Run("calls = {}; function record(what) calls[#calls + 1] = what end");
  }
  // The screen is static state. Resetting it here keeps a resolution set by one test, such as the
  // 200x100 of the camera test, from reaching the next.
  void TearDown() override {
    LuaHostTest::TearDown();
    engine::Screen::Reset();
  }
  // Lua lists start at 1, so the comma goes before each entry but the first. An empty list gives
  // an empty string, which is what a test expects when no handler ran.
  std::string Calls() {
    std::string out;
    auto list = Lua().Globals().RawGet("calls").As<engine::lua::LuaTable>();
    for (lua_Integer i = 1; i <= list.Length(); ++i) out += (i > 1 ? "," : "") + list.Get(i).As<std::string>();
    return out;
  }
  // A full-screen canvas with a 200x100 image in the middle of the 1920x1080 screen.
  SceneObject* Target() {
    auto* canvas = SceneObject::Create("Canvas");
    RectTransform::Of(*canvas);
    canvas->AddComponent<engine::Canvas>();
    auto* target = SceneObject::Create("Target", canvas);
    RectTransform::Of(*target).sizeDelta = {200, 100};
    target->AddComponent<engine::Image>();
    // The event system is made here because the tests that click fetch it through
    // `EventSystem::current()`.
    SceneObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    return target;
  }
};

TEST_F(LuaUi, AClickInjectedThroughTheEventSystemReachesTheScriptsOnPointerClick) {
  Script("Clickable", R"(
function OnPointerClick(e)
  local p = LuaVectorEx.GetPosition(e)
  record(string.format("click:%d,%d:%s", p[0], p[1], e.pointerPress.name))
end
)");
  auto* target = Target();
  auto* behaviour = target->AddComponent<LuaBehaviour>();
  behaviour->scriptName = "Clickable";
  // The component exists before it has a script name, so binding is started by hand once
  // `scriptName` is set.
  behaviour->LuaInit();
  struct Case {
    Vector2 point;
    const char* calls;
  };
  // The image is 200x100 around (960, 540), so it covers x 860 to 1060 and y 490 to 590. The first
  // and third points lie inside it and (100, 100) lies outside. The coordinates are whole numbers
  // because `%d` in the script raises an error for a float with a fraction.
  const Case cases[] = {{{960, 540}, "click:960,540:Target"}, {{100, 100}, ""}, {{1000, 570}, "click:1000,570:Target"}};
  for (const Case& c : cases) {
    // Without a new list, the hit of the first case would still be there when the miss is checked.
    Run("calls = {}");
    engine::EventSystem::current()->Click(c.point);
    Step();
    EXPECT_EQ(Calls(), c.calls) << c.point.x << "," << c.point.y;
  }
}

TEST_F(LuaUi, ButtonOnClickTakesLuaFunctionsAndRemovesThemByIdentity) {
  auto* target = Target();
  auto* button = target->AddComponent<engine::Button>();
  Lua().SetGlobal("button", button);
  // `onOk` is a named global so that the same function value can be given to `RemoveListener`
  // later. The second listener is anonymous and must survive that removal.
  Run(R"(
function onOk() record("ok") end
button.onClick:AddListener(onOk)
button.onClick:AddListener(function() record("other") end)
)");
  engine::EventSystem::current()->Click(RectTransform::Of(*target));
  Step();
  EXPECT_EQ(Calls(), "ok,other");
  Run("calls = {}; button.onClick:RemoveListener(onOk)");
  EXPECT_EQ(button->onClick.Count(), 1);
  // `Press` runs the listeners before it returns, so the list is checked with no frame step in
  // between.
  button->Press();
  EXPECT_EQ(Calls(), "other");
}

TEST_F(LuaUi, SliderAndTextAreReadAndWrittenFromLua) {
  auto* target = Target();
  auto* slider = target->AddComponent<engine::Slider>();
  auto* text = target->AddComponent<engine::Text>();
  Lua().SetGlobal("slider", slider);
  Lua().SetGlobal("label", text);
  // The maximum is set before the value so that 4 is in range. The write of 40 is clamped, and the
  // listener gets the clamped 10. Values arrive in Lua as floats, which is why the text reads
  // "4.0" and "10.0". Changing the maximum records no call of its own.
  Run(R"(
slider.onValueChanged:AddListener(function(v) record("value:" .. v) end)
slider.maxValue = 10
slider.value = 4
slider.value = 40
label.text = "hi"
)");
  EXPECT_EQ(Calls(), "value:4.0,value:10.0");
  EXPECT_EQ(slider->value(), 10.0f);
  EXPECT_EQ(text->text, "hi");
}

TEST_F(LuaUi, LuaVectorExSetsAnchorsByTypeAndRectValues) {
  struct Case {
    int type;
    Vector2 min, max;
  };
  // Type 0 writes both anchors, 1 writes the maximum alone and 2 the minimum alone; an unknown
  // type such as 7 acts like 0. The anchors start at (0, 0) and (1, 1), so an untouched corner can
  // be told from the written (0.5, 1).
  for (const Case& c : {Case{0, {0.5f, 1}, {0.5f, 1}}, Case{1, {0, 0}, {0.5f, 1}}, Case{2, {0.5f, 1}, {1, 1}},
                        Case{7, {0.5f, 1}, {0.5f, 1}}}) {
    auto* object = SceneObject::Create("R");
    auto& rect = RectTransform::Of(*object);
    rect.anchorMin = {0, 0};
    rect.anchorMax = {1, 1};
    Lua().SetGlobal("r", &rect);
    Run("LuaVectorEx.SetAnchor(r, 0.5, 1, " + std::to_string(c.type) + ")");
    EXPECT_EQ(rect.anchorMin, c.min) << c.type;
    EXPECT_EQ(rect.anchorMax, c.max) << c.type;
  }
  auto* object = SceneObject::Create("S");
  auto& rect = RectTransform::Of(*object);
  Lua().SetGlobal("s", &rect);
  Run("LuaVectorEx.SetSizeDelta(s, 30, 40); LuaVectorEx.SetAnchoredPosition(s, -5, 6)");
  EXPECT_EQ(rect.sizeDelta, (Vector2{30, 40}));
  EXPECT_EQ(rect.anchoredPosition, (Vector2{-5, 6}));
  // The static vector is shared by the setters, so after both calls it holds the values of the
  // last one, not the 30 and 40 of the size.
  EXPECT_EQ(LuaVectorEx::tranVec2, (Vector2{-5, 6}));
}

TEST_F(LuaUi, TreeNodesBuiltInLuaKeepTheirDataAndOutliveRemoval) {
  // The second `AddChild("a", 1)` uses a name already taken. The first child has to stay as it
  // was, with its data and its own child "b", and `RemoveChild` hands that node back with its
  // subtree.
  Run(R"(
root = TreeNode.New("root", 0)
root:AddChild("a", {hp = 5}, function() record("added") end)
root:GetChild("a"):AddChild("b", "deep")
root:AddChild("a", 1)
removed = root:RemoveChild("a")
)");
  EXPECT_EQ(Calls(), "added");
  // Had the duplicate been added beside the first "a", one child would remain after the removal.
  EXPECT_EQ(Eval("root.ChildCount").As<int>(), 0);
  EXPECT_EQ(Eval("removed.Data.hp").As<int>(), 5);
  EXPECT_EQ(Eval("removed:GetNode('b').Data").As<std::string>(), "deep");
  EXPECT_TRUE(Eval("removed:GetNode('missing')").isNil());
  // The search includes the node it starts from, so "a" finds itself.
  EXPECT_EQ(Eval("removed:GetNode('a').Name").As<std::string>(), "a");
}

TEST_F(LuaUi, PreferencesAndManagersAreReachable) {
  Run(R"(
LocalPrefs.SetInt("lua-ui-level", 7)
PrefsUtility.SetString("lua-ui-name", "skiff")
)");
  EXPECT_EQ(Eval("LocalPrefs.GetInt('lua-ui-level')").As<int>(), 7);
  EXPECT_EQ(Eval("PrefsUtility.GetString('lua-ui-name', 'none')").As<std::string>(), "skiff");
  EXPECT_EQ(Eval("LocalPrefs.GetString('lua-ui-absent', 'none')").As<std::string>(), "none");
  // Both keys are removed so that the stored values do not carry over into another test or run.
  Run("LocalPrefs.DeleteKey('lua-ui-level'); LocalPrefs.DeleteKey('lua-ui-name')");
  EXPECT_FALSE(Eval("LocalPrefs.HasKey('lua-ui-level')").As<bool>());
  // The manager is a singleton, so it is reset to make `IsReady` false whatever ran before.
  AssetBundleManager::Instance().ResetForTests();
  EXPECT_FALSE(Eval("AssetBundleManager.Instance.IsReady").As<bool>());
  // Checking the type is enough to show the function is bound, and no request is sent.
  EXPECT_EQ(Eval("type(WebRequestMgr.GetText)").As<std::string>(), "function");
}

// The camera's matrices as Lua reads them are the host's; composed in Lua they convert as the
// camera does; and the previous view-projection is what the frame before saw.
TEST_F(LuaUi, CameraMatricesAreTheHostsAndThePreviousViewProjectionIsTheLastFrames) {
  engine::Screen::SetResolution(200, 100);
  auto* eye = SceneObject::Create("Eye");
  eye->transform().SetPosition({0, 0, -10});
  auto* camera = eye->AddComponent<engine::Camera>();
  camera->orthographic = false;
  Lua().SetGlobal("cam", camera);
  using engine::Matrix4x4;
  const struct {
    const char* property;
    Matrix4x4 expected;
  } cases[] = {
      {"worldToCameraMatrix", camera->worldToCameraMatrix()},
      {"cameraToWorldMatrix", camera->cameraToWorldMatrix()},
      {"projectionMatrix", camera->projectionMatrix()},
      {"previousViewProjectionMatrix", camera->previousViewProjectionMatrix()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.property);
    EXPECT_TRUE(Eval(std::string("cam.") + c.property).As<Matrix4x4>() == c.expected);
  }
  // The projection must divide by w here, as the camera is in perspective. The result runs from -1
  // to 1 across the view, and (x + 1) / 2 maps that to the viewport's 0 to 1. Going to camera
  // space and back must return the point, so its y is 2 again.
  Run(R"(
local p = Vector3(1, 2, 5)
local clip = cam.projectionMatrix:MultiplyPoint(cam.worldToCameraMatrix:MultiplyPoint3x4(p))
viewportX, expectedX = (clip.x + 1) / 2, cam:WorldToViewportPoint(p).x
roundTrip = cam.cameraToWorldMatrix:MultiplyPoint3x4(cam.worldToCameraMatrix:MultiplyPoint3x4(p))
)");
  EXPECT_NEAR(Eval("viewportX").As<float>(), Eval("expectedX").As<float>(), 1e-5);
  EXPECT_NEAR(Eval("roundTrip.y").As<float>(), 2.0f, 1e-4);

  // Finishing a frame turns its view-projection into the previous one. The eye then moves 3 along
  // x with no further step, so the previous matrix must still equal `seen` while the product of
  // the current matrices already differs.
  Step();
  const Matrix4x4 seen = camera->viewProjectionMatrix();
  eye->transform().SetPosition({3, 0, -10});
  EXPECT_TRUE(Eval("cam.previousViewProjectionMatrix").As<Matrix4x4>() == seen);
  EXPECT_FALSE(Eval("cam.previousViewProjectionMatrix == cam.projectionMatrix * cam.worldToCameraMatrix").As<bool>());
  EXPECT_THROW(Run("cam.projectionMatrix = Matrix4x4.identity"), engine::lua::LuaException);  // read-only
}

// Layers from Lua: a nested canvas on "Hidden" (with its image) is absent from the draw list of a
// camera whose mask leaves that layer out, and present again once the mask takes it in.
TEST_F(LuaUi, AnObjectOnTheHiddenLayerIsInTheDrawListOnlyOfACameraThatSeesThatLayer) {
  // `cam`, `secret` and `Draws` are globals because later chunks use them, while the panel and its
  // canvas stay local. The draw list is indexed from 0 up to `Count - 1`, unlike a Lua table.
  Run(R"(
cam = SceneObject.New("Eye"):AddComponent("Camera")
local panel = SceneObject.New("Panel")
panel:AddComponent("RectTransform")
local canvas = panel:AddComponent("Canvas")
canvas.renderMode = RenderMode.ScreenSpaceCamera
canvas.worldCamera = cam
secret = SceneObject.Create("Secret", panel)
secret:AddComponent("RectTransform")
secret:AddComponent("Canvas")
secret:AddComponent("Image")
secret.layer = LayerMask.NameToLayer("Hidden")
function Draws(object)
  local list = cam:DrawList()
  for i = 0, list.Count - 1 do
    if list[i].sceneObject == object then return true end
  end
  return false
end
)");
  // The masks are Lua expressions. -1 has each bit set, `~` turns off the Hidden bit alone, and
  // the last two name their layers, one with Hidden and one without.
  const struct {
    const char* mask;
    bool drawn;
  } cases[] = {
      {"-1", true},
      {"~LayerMask.GetMask(\"Hidden\")", false},
      {"LayerMask.GetMask(\"Default\", \"Hidden\")", true},
      {"LayerMask.GetMask(\"Default\", \"UI\")", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    Run(std::string("cam.cullingMask = ") + c.mask);
    // `Draws` asks the camera for a new list on each call, so a changed mask shows at once without
    // a frame step.
    EXPECT_EQ(Eval("Draws(secret)").As<bool>(), c.drawn);
  }
}

}  // namespace
}  // namespace skiff::test
