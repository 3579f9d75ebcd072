// The top-level registration reaches every layer's types: one name from each target that has
// component types, so a target's Register<Target>Components() left out of the chain shows here.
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

}  // namespace
}  // namespace skiff::test
