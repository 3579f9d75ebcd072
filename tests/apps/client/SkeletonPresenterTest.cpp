// A skeleton drawn by the presenter: a two-bone arm swinging, stepped on the test clock to a fixed
// time and drawn off-screen (this executable runs under xvfb-run). Each probe point is the centre
// of a region attachment as the posed bones place it, taken through the camera; the centre the
// setup pose would give the forearm must stay empty, so a mesh drawn unposed shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "apps/client/presenter/Presenter.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/skeleton/components/SkeletonComponents.h"
#include "engine/ui/Camera.h"
#include "tests/engine/ui/UiFixture.h"

namespace skiff::test {
using namespace skiff::engine;
using client::Pixels;
using client::Presenter;
namespace {

// The upper arm (red) turns 90 degrees in a second about the shoulder; the forearm (green) hangs
// on its end. Neither attachment has a sprite, so each is drawn in its slot's colour.
constexpr const char* kArm = R"({
  "skeleton": {"name": "arm"},
  "bones": [
    {"name": "root"},
    {"name": "upper", "parent": "root", "length": 100},
    {"name": "lower", "parent": "upper", "x": 100, "length": 60}
  ],
  "slots": [
    {"name": "upper", "bone": "upper", "attachment": "upper", "color": "ff0000"},
    {"name": "lower", "bone": "lower", "attachment": "lower", "color": "00ff00"}
  ],
  "skins": {"default": {
    "upper": {"upper": {"x": 50, "width": 100, "height": 24}},
    "lower": {"lower": {"x": 30, "width": 60, "height": 24}}
  }},
  "animations": {"swing": {"bones": {"upper": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}}}
})";

struct Rgb {
  int r, g, b;
};

Rgb ColourAt(const Pixels& frame, int x, int y) {
  const std::uint32_t p = frame.At(x, y);
  return {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255)};
}

// The centre of a slot's region: the mean of its four world corners, in skeleton units.
Vector2 RegionCentre(const skeleton::Skeleton& pose, const char* slotName) {
  for (const auto& slot : pose.Slots()) {
    if (slot.data->name != slotName) continue;
    const auto corners = pose.WorldVertices(slot);
    Vector2 sum{0, 0};
    for (size_t i = 0; i + 1 < corners.size(); i += 2) sum = {sum.x + corners[i], sum.y + corners[i + 1]};
    return {sum.x / 4, sum.y / 4};
  }
  ADD_FAILURE() << "no slot " << slotName;
  return {0, 0};
}

class SkeletonPresenterTest : public UiTest {};

TEST_F(SkeletonPresenterTest, RegionAttachmentsAreDrawnWhereTheBonesPutThem) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (the test runs under xvfb-run -a)";
  const auto data = skeleton::ReadSkeletonData(kArm, "arm.skeleton");
  const struct {
    const char* what;
    float skeletonScaleX;
    int frames;  // of 0.1 s on the test clock
  } cases[] = {{"half-way, 45 degrees", 1, 5}, {"a fifth of the way, mirrored", -1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Engine::Instance().Reset();
    auto* cameraObject = SceneObject::Create("Camera");
    cameraObject->transform().SetPosition({0, 0, -10});
    auto* camera = cameraObject->AddComponent<Camera>();
    camera->orthographicSize = 5;
    auto* object = SceneObject::Create("Arm");
    object->transform().SetPosition({c.skeletonScaleX > 0 ? -3.0f : 3.0f, -3, 0});
    auto* arm = object->AddComponent<skeleton::SkeletonRenderer>();
    arm->meshScale = 0.03f;
    arm->Initialize(data, nullptr);
    arm->skeleton()->scaleX = c.skeletonScaleX;
    ASSERT_NE(arm->state()->SetAnimation(0, "swing", false), nullptr);
    auto presenter = Presenter::OpenOffscreen(320, 200);
    Step(c.frames);
    presenter->DrawFrame(true);
    const Pixels& frame = presenter->LastFrame();

    // The pose the frame was drawn from, hand-checked at the shoulder's angle.
    const skeleton::Skeleton& pose = *arm->skeleton();
    const float degrees = 90.0f * static_cast<float>(c.frames) / 10.0f;
    const skeleton::Bone* upper = arm->skeleton()->FindBone("upper");
    ASSERT_NE(upper, nullptr);
    EXPECT_NEAR(upper->WorldRotationX(), c.skeletonScaleX > 0 ? degrees : 180.0f - degrees, 0.01f);
    skeleton::Skeleton setup(data);
    setup.scaleX = c.skeletonScaleX;
    setup.SetToSetupPose();
    setup.UpdateWorldTransform();

    const auto pixelOf = [&](Vector2 local) {
      const Vector3 world = object->transform().TransformPoint({local.x * arm->meshScale, local.y * arm->meshScale, 0});
      const Vector3 p = camera->WorldToScreenPoint(world);
      return std::pair{static_cast<int>(p.x), frame.height - 1 - static_cast<int>(p.y)};
    };
    const struct {
      Vector2 at;
      Rgb expected;
      const char* where;
    } probes[] = {{RegionCentre(pose, "upper"), {255, 0, 0}, "the upper arm's centre"},
                  {RegionCentre(pose, "lower"), {0, 255, 0}, "the forearm's centre"},
                  {RegionCentre(setup, "lower"), {0, 0, 0}, "where the setup pose had the forearm"}};
    for (const auto& probe : probes) {
      const auto [x, y] = pixelOf(probe.at);
      ASSERT_TRUE(x >= 0 && x < frame.width && y >= 0 && y < frame.height) << probe.where << " off the frame";
      const Rgb got = ColourAt(frame, x, y);
      EXPECT_TRUE(std::abs(got.r - probe.expected.r) <= 2 && std::abs(got.g - probe.expected.g) <= 2 &&
                  std::abs(got.b - probe.expected.b) <= 2)
          << probe.where << " at (" << x << ", " << y << "): got (" << got.r << ", " << got.g << ", " << got.b << ")";
    }
  }
}

}  // namespace
}  // namespace skiff::test
