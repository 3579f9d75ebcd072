// The camera stack: appended in order, never twice or itself, removed again, and a destroyed
// overlay drops out.
#include "engine/ui/Camera.h"

#include <gtest/gtest.h>

#include "UiFixture.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

TEST_F(UiTest, CameraStackKeepsEachOverlayOnceInOrder) {
  auto* base = SceneObject::Create("Main")->AddComponent<Camera>();
  auto* ui = SceneObject::Create("UI")->AddComponent<Camera>();
  auto* fx = SceneObject::Create("Fx")->AddComponent<Camera>();
  EXPECT_TRUE(base->AddToStack(ui));
  EXPECT_TRUE(base->AddToStack(fx));
  EXPECT_FALSE(base->AddToStack(ui));
  EXPECT_FALSE(base->AddToStack(base));
  EXPECT_FALSE(base->AddToStack(nullptr));
  EXPECT_EQ((std::vector<Camera*>{ui, fx}), base->stack());

  EXPECT_TRUE(base->RemoveFromStack(ui));
  EXPECT_FALSE(base->RemoveFromStack(ui));
  EXPECT_EQ((std::vector<Camera*>{fx}), base->stack());

  DestroyImmediate(&fx->sceneObject());
  EXPECT_TRUE(base->stack().empty());
}

}  // namespace
}  // namespace skiff::test
