// The scalable image by numbers: grid edges and texture coordinates of hand-worked cases (centres,
// padding, pixels per unit, borders too wide), rebuilds only on change, and the alpha hit test on
// a sprite whose corners are transparent.
//
// The sprite: a 100 x 40 pixel cut at (50, 20) of a 200 x 100 texture, border (30, 10, 30, 10):
// outer UVs (0.25, 0.2)-(0.75, 0.6), inner UVs (0.4, 0.3)-(0.6, 0.5).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/Assets.h"
#include "engine/texture/Texture.h"
#include "tests/engine/ui/UiFixture.h"
#include "ui/ScaleImage.h"

namespace skiff::test {
using namespace skiff::engine;
using skiff::ui::ScaleImage;
namespace {

// Opaque but for the sprite's four corner cells (30 x 10 each), which are transparent.
std::shared_ptr<Texture> CornerTexture() {
  std::vector<std::uint8_t> rgba(200 * 100 * 4, 255);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      const int sx = x - 50, sy = y - 20;
      const bool cornerX = (sx >= 0 && sx < 30) || (sx >= 70 && sx < 100);
      const bool cornerY = (sy >= 0 && sy < 10) || (sy >= 30 && sy < 40);
      if (cornerX && cornerY) rgba[std::size_t((y * 200 + x) * 4 + 3)] = 0;
    }
  }
  return std::make_shared<Texture>(200, 100, std::move(rgba));
}

std::shared_ptr<Sprite> FrameSprite(float pixelsPerUnit = 100, Vector4 padding = {}) {
  return std::make_shared<Sprite>("Frame.png", CornerTexture(), Rect{50, 20, 100, 40}, Vector2{0.5f, 0.5f},
                                  Vector4{30, 10, 30, 10}, pixelsPerUnit, padding);
}

class ScaleImageTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    canvas = MakeCanvas("Canvas");
  }
  ScaleImage* Make(Rect r, std::shared_ptr<Sprite> sprite) {
    auto* image = MakeGraphic<ScaleImage>(&canvas->sceneObject(), "Frame", r);
    image->sprite = std::move(sprite);
    return image;
  }
  Canvas* canvas = nullptr;
};

struct GridCase {
  std::string name;
  Vector2 size;
  float horizontalCenter, verticalCenter, pixelsPerUnit;
  Vector4 padding;
  float x[4], y[4];
};

TEST_F(ScaleImageTest, GridEdgesAndUvsOfWorkedCases) {
  const std::vector<GridCase> cases = {
      {"middle keeps its 40", {300, 40}, 0.5f, 0.5f, 100, {}, {0, 130, 170, 300}, {0, 10, 30, 40}},
      {"left strip vanishes", {300, 40}, 0.0f, 0.5f, 100, {}, {0, 0, 40, 300}, {0, 10, 30, 40}},
      {"all vertical slack on top", {300, 60}, 0.5f, 0.0f, 100, {}, {0, 130, 170, 300}, {0, 0, 20, 60}},
      // W = 60 + (330 - 10 - 20 - 100) = 260, V = 20 + (50 - 5 - 5 - 40) = 20: padding off the outer strips.
      {"padding", {330, 50}, 0.5f, 0.5f, 100, {10, 5, 20, 5}, {10, 140, 180, 310}, {5, 15, 35, 45}},
      // Two sprite pixels a unit: border 15/5, sprite 50 x 20; W = 30 + 100 = 130.
      {"two pixels a unit", {150, 20}, 0.5f, 0.5f, 200, {}, {0, 65, 85, 150}, {0, 5, 15, 20}},
      // Borders 30 + 30 shrink to 20 + 20 in 40; W = 40 + (40 - 100) = -20: negative strips.
      {"narrower than the middle", {40, 40}, 0.5f, 0.5f, 100, {}, {0, -10, 50, 40}, {0, 10, 30, 40}},
  };
  const float u[4] = {0.25f, 0.4f, 0.6f, 0.75f};
  const float v[4] = {0.2f, 0.3f, 0.5f, 0.6f};
  for (const auto& c : cases) {
    auto* image = Make({0, 0, c.size.x, c.size.y}, FrameSprite(c.pixelsPerUnit, c.padding));
    image->HorizontalCenter = c.horizontalCenter;
    image->VerticalCenter = c.verticalCenter;
    image->color = {1, 0, 0, 1};
    const Mesh& mesh = image->UpdateMesh();
    ASSERT_EQ(36u, mesh.vertices.size()) << c.name;
    ASSERT_EQ(54u, mesh.indices.size()) << c.name;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const std::string at = c.name + ", column " + std::to_string(i) + " row " + std::to_string(j);
        const std::size_t q = std::size_t(i * 3 + j) * 4;
        const UIVertex* quad = &mesh.vertices[q];
        // (min.x, min.y), (min.x, max.y), (max.x, max.y), (max.x, min.y)
        const float xs[4] = {c.x[i], c.x[i], c.x[i + 1], c.x[i + 1]};
        const float ys[4] = {c.y[j], c.y[j + 1], c.y[j + 1], c.y[j]};
        const float us[4] = {u[i], u[i], u[i + 1], u[i + 1]};
        const float vs[4] = {v[j], v[j + 1], v[j + 1], v[j]};
        for (int k = 0; k < 4; ++k) {
          EXPECT_NEAR(xs[k], quad[k].position.x, 1e-3f) << at << " vertex " << k;
          EXPECT_NEAR(ys[k], quad[k].position.y, 1e-3f) << at << " vertex " << k;
          EXPECT_NEAR(us[k], quad[k].uv.x, 1e-4f) << at << " vertex " << k;
          EXPECT_NEAR(vs[k], quad[k].uv.y, 1e-4f) << at << " vertex " << k;
          EXPECT_EQ((Color32{255, 0, 0, 255}), quad[k].color) << at;
        }
        const std::uint32_t* tri = &mesh.indices[std::size_t(i * 3 + j) * 6];
        const std::uint32_t expected[6] = {0, 1, 2, 2, 3, 0};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(q + expected[k], tri[k]) << at;
      }
    }
  }
}

TEST_F(ScaleImageTest, PivotOffsetsTheGridAndNoSpriteIsOneRectangle) {
  auto* image = Make({0, 0, 300, 40}, FrameSprite());
  image->rectTransform().pivot = {0.5f, 0.5f};
  const Mesh& mesh = image->UpdateMesh();
  EXPECT_NEAR(-150, mesh.vertices[0].position.x, 1e-3f);
  EXPECT_NEAR(-20, mesh.vertices[0].position.y, 1e-3f);
  EXPECT_NEAR(20, mesh.vertices[4 * 4 + 2].position.x, 1e-3f);  // middle quad's max x: 170 - 150
  image->sprite = nullptr;
  EXPECT_EQ(4u, image->UpdateMesh().vertices.size());
}

TEST_F(ScaleImageTest, RebuildsOnlyOnChange) {
  auto sprite = FrameSprite();
  auto* image = Make({0, 0, 300, 40}, sprite);
  image->UpdateMesh();
  const auto builds = image->meshBuilds();
  image->SetSprite(sprite);  // the same sprite again
  image->UpdateMesh();
  EXPECT_EQ(builds, image->meshBuilds());
  image->SetPixelsPerUnitMultiplier(0);
  EXPECT_FLOAT_EQ(0.01f, image->pixelsPerUnitMultiplier);
  const float before = image->mesh().vertices[8].position.x;
  EXPECT_FLOAT_EQ(before, image->UpdateMesh().vertices[8].position.x);
  image->HorizontalCenter = 0;
  image->UpdateMesh();
  EXPECT_EQ(builds + 2, image->meshBuilds());
  image->overrideSprite = FrameSprite(200);
  // Drawn instead, two pixels a unit: W = 30 + (300 - 50) = 280, left strip 0, x2 = 300 - 280 = 20.
  EXPECT_NEAR(20, image->UpdateMesh().vertices[2 * 4 * 3].position.x, 1e-3f);
  EXPECT_FLOAT_EQ(2, image->pixelsPerUnit());
}

TEST_F(ScaleImageTest, SizesFromTheSprite) {
  auto* image = Make({0, 0, 300, 40}, nullptr);
  EXPECT_EQ(0, image->preferredWidth());
  image->SetNativeSize();
  ExpectRect({0, 0, 300, 40}, image->rectTransform().rect());
  image->sprite = FrameSprite(200);
  EXPECT_FLOAT_EQ(30, image->preferredWidth());
  EXPECT_FLOAT_EQ(10, image->preferredHeight());
  image->SetNativeSize(2);
  ExpectRect({0, 0, 100, 40}, image->rectTransform().rect());
  image->SetEventAlphaThreshold(0.25f);
  EXPECT_FLOAT_EQ(0.75f, image->alphaHitTestMinimumThreshold);
  EXPECT_FLOAT_EQ(0.25f, image->eventAlphaThreshold());
}

struct HitCase {
  Vector2 point;
  float threshold;
  bool hit;
};

TEST_F(ScaleImageTest, AlphaHitTestThroughTheGrid) {
  auto* image = Make({0, 0, 300, 40}, FrameSprite());
  const std::vector<HitCase> cases = {
      {{5, 5}, 0.5f, false},     // lower-left corner cell: transparent
      {{295, 35}, 0.5f, false},  // upper-right corner
      {{150, 20}, 0.5f, true},   // the middle
      {{60, 20}, 0.5f, true},    // left strip at mid height: the opaque left edge
      {{150, 5}, 0.5f, true},    // bottom edge under the middle
      {{125, 5}, 0.5f, false},   // still in the stretched corner column
      {{5, 5}, 0.0f, true},      // no threshold: every point
      {{150, 20}, 1.5f, false},  // above one: no point
  };
  for (const auto& c : cases) {
    image->alphaHitTestMinimumThreshold = c.threshold;
    EXPECT_EQ(c.hit, image->IsRaycastLocationValid(c.point, nullptr))
        << "(" << c.point.x << ", " << c.point.y << ") at " << c.threshold;
  }
  image->alphaHitTestMinimumThreshold = 0.5f;
  EXPECT_FALSE(image->Raycast({5, 5}));  // the graphic's own hit asks the filter
  EXPECT_TRUE(image->Raycast({150, 20}));
  image->sprite = nullptr;
  EXPECT_TRUE(image->IsRaycastLocationValid({5, 5}, nullptr));
}

TEST_F(ScaleImageTest, UnreadableTextureLogsAndHits) {
  auto sprite = FrameSprite();
  sprite->texture()->SetReadable(false);
  auto* image = Make({0, 0, 300, 40}, sprite);
  image->alphaHitTestMinimumThreshold = 0.5f;
  LogCapture log;
  EXPECT_TRUE(image->IsRaycastLocationValid({5, 5}, nullptr));
  EXPECT_EQ(1, log.Count(LogLevel::Error,
                         "Using alphaHitTestMinimumThreshold greater than 0 on Image whose sprite texture cannot be "
                         "read. "));
  EXPECT_EQ(1, log.Count(LogLevel::Error, " Also make sure to disable sprite packing for this sprite."));
}

}  // namespace
}  // namespace skiff::test
