// The backdrop components: layers get their own scrolling speed and order, the root is scaled to
// the camera height, a slot that has its skeleton replays "butterfly" once.
#include <gtest/gtest.h>

#include "assets/scene/SceneBack.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/bundle/Assets.h"
#include "engine/skeleton/components/SkeletonComponents.h"
#include "engine/ui/Screen.h"
#include "engine/ui/SpriteRenderer.h"
#include "tests/support/EngineTest.h"

namespace skiff {
namespace {

using engine::SceneObject;

class SceneBackTest : public test::EngineTest {
 protected:
  void TearDown() override {
    SceneControl::cameraHeightSize = nullptr;
    EngineTest::TearDown();
  }
};

TEST_F(SceneBackTest, LayersGetTheirOwnSpeedAndOrder) {
  auto shared = std::make_shared<engine::Material>("scroll", "sprite", nlohmann::json::object());
  auto* near = SceneObject::Create("Near")->AddComponent<engine::SpriteRenderer>();
  auto* far = SceneObject::Create("Far")->AddComponent<engine::SpriteRenderer>();
  near->material = far->material = shared;
  auto* object = SceneObject::Create("Back");
  object->SetActive(false);  // fields first, as a template sets them
  auto* back = object->AddComponent<SceneBackMgr>();
  back->layerList = {{near, 0.5f, 3}, {far, 0.1f, 1}};
  object->SetActive(true);
  EXPECT_EQ(near->material->GetFloat("_Speed"), 0.5f);
  EXPECT_EQ(far->material->GetFloat("_Speed"), 0.1f);
  EXPECT_EQ(shared->GetFloat("_Speed"), std::nullopt);
  EXPECT_EQ(near->sortingOrder, 3);
  EXPECT_EQ(far->sortingOrder, 1);
}

TEST_F(SceneBackTest, TheRootIsScaledToTheCameraHeightOnItsFirstUpdate) {
  struct Case {
    float height, scale;
  };
  // A height of 0 (no rig to ask) falls back to the default screen's 1080 / 100.
  const Case cases[] = {{10.8f, 1}, {21.6f, 2}, {5.4f, 0.5f}, {0, 1}};
  for (const auto& c : cases) {
    SceneControl::cameraHeightSize = [&] { return c.height; };
    auto* control = SceneObject::Create("Scene")->AddComponent<SceneControl>();
    Step(1);
    EXPECT_FLOAT_EQ(control->Scale, c.scale) << c.height;
    EXPECT_EQ(control->transform().localScale(), (engine::Vector3{c.scale, c.scale, c.scale}));
    SceneControl::cameraHeightSize = [] { return 100.0f; };
    Step(1);  // only the first update scales
    EXPECT_FLOAT_EQ(control->Scale, c.scale);
    engine::DestroyImmediate(&control->sceneObject());
  }
  SceneControl::cameraHeightSize = nullptr;
  engine::Screen::SetResolution(1920, 2160);  // without the rig: the screen's height / 100
  auto* control = SceneObject::Create("Scene")->AddComponent<SceneControl>();
  Step(1);
  EXPECT_FLOAT_EQ(control->Scale, 2);
}

TEST_F(SceneBackTest, ASlotWithItsSkeletonPlaysButterflyOnce) {
  const char* json = R"({"bones": [{"name": "root"}], "animations": {"butterfly": {"duration": 1}, "rest": {}}})";
  auto* wing = SceneObject::Create("Wing")->AddComponent<engine::skeleton::SkeletonRenderer>();
  ASSERT_TRUE(wing->SetSkeletonJson(json, "wing.skeleton"));
  wing->state()->SetAnimation(0, "rest", true);
  SceneSlot slot;
  slot.skeletonAnimation = wing;
  slot.Play();
  const auto* entry = wing->state()->GetCurrent(0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->animation->name, "butterfly");
  EXPECT_FALSE(entry->loop);
  SceneSlot empty;
  empty.Play();  // nothing to play on: no effect, no crash
  EXPECT_FALSE(empty.skeletonAnimation);
}

}  // namespace
}  // namespace skiff
