// The top-level registration reaches every layer's types: one name from each target that has
// component types, so a target's Register<Target>Components() left out of the chain shows here.
#include <string>
#include <utility>
#include <vector>

#include "assets/scene/SceneBack.h"
#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/ui/Screen.h"
#include "motion/Cameras.h"
#include "startup/Components.h"
#include "tests/startup/StartupFixture.h"

namespace skiff::test {
namespace {

class ComponentsTest : public StartupFixture {};

TEST_F(ComponentsTest, EveryLayersTypesAreRegisteredAndRegisteringAgainIsHarmless) {
  startup::RegisterComponents();  // the fixture registered once already
  for (const char* name : {"Animation",       "Canvas",
                           "EventSystem",     "RuntimeDebug",
                           "CheckFrame",      "SDKInfo",
                           "GameHotFix",      "UIHotFix",
                           "HotFixForm",      "DialougeDownloadForm",
                           "LuaBehaviour",    "LuaCell",
                           "UILuaWindowBase", "LuaWindowAnimationEvent",
                           "PlatformBridge",  "Launch",
                           "GameRoot",        "DontDestory",
                           "FPSCounter",      "UIRoot",
                           "UICamera"}) {
    SCOPED_TRACE(name);
    const engine::ComponentType* type = engine::ComponentRegistry::Find(name);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->name, name);
  }
}

// What animation events and the native shell call by name: (type, method).
TEST_F(ComponentsTest, AnimationEventTargetsAreReachableByName) {
  const std::vector<std::pair<const char*, const char*>> targets = {{"LuaWindowAnimationEvent", "CallBackEvent_1"},
                                                                    {"LuaWindowAnimationEvent", "CallBackEvent_2"},
                                                                    {"RedDotAuxiliary", "SetRedDotPic"},
                                                                    {"RedDotAuxiliary", "AnimationEndOfRound"},
                                                                    {"SequenceFrame", "Reset"},
                                                                    {"SequenceImageFrame", "Reset"},
                                                                    {"AnimationDelay", "Play"},
                                                                    {"SpriteAnimation", "ResetToBeginning"},
                                                                    {"Animation", "Play"}};
  for (const auto& [typeName, method] : targets) {
    SCOPED_TRACE(std::string(typeName) + "." + method);
    const engine::ComponentType* type = engine::ComponentRegistry::Find(typeName);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->methods.count(method), 1u);
  }
  for (const char* name : {"Animator", "GraphicAnimation"}) EXPECT_NE(engine::ComponentRegistry::Find(name), nullptr);
}

// The backdrop's root scales to the camera rig's height, which the rig took from the screen when
// it woke: a later change of resolution does not move it. Without a rig the screen stands in.
TEST_F(ComponentsTest, TheBackdropScalesToTheCameraRigsHeight) {
  engine::Screen::SetResolution(1920, 1080);
  auto* rig = engine::SceneObject::Create("Rig")->AddComponent<TargetCamera>();
  ASSERT_FLOAT_EQ(rig->cameraHeightSize(), 10.8f);
  engine::Screen::SetResolution(1920, 2160);
  struct Case {
    const char* what;
    bool withRig;
    float scale;
  };
  for (const Case& c : {Case{"the rig's 10.8 of 10.8", true, 1.0f}, Case{"no rig: 21.6 of 10.8", false, 2.0f}}) {
    SCOPED_TRACE(c.what);
    if (!c.withRig) engine::DestroyImmediate(&rig->sceneObject());
    auto* control = engine::SceneObject::Create("Scene")->AddComponent<SceneControl>();
    Frames(1);
    EXPECT_FLOAT_EQ(control->Scale, c.scale);
    engine::DestroyImmediate(&control->sceneObject());
  }
  engine::Screen::SetResolution(engine::Screen::kDefaultWidth, engine::Screen::kDefaultHeight);
}

}  // namespace
}  // namespace skiff::test
