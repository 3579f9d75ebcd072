// The top-level registration reaches every layer's types: one name from each target that has
// component types, so a target's Register<Target>Components() left out of the chain shows here.
#include <string>
#include <utility>
#include <vector>

#include "engine/Reflection.h"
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

}  // namespace
}  // namespace skiff::test
