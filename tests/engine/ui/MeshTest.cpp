// Meshes by numbers: every image mode, raw images and world sprites compared with vertices and
// texture coordinates worked out by hand, and when a graphic rebuilds (only when an input of
// its mesh changed, into the buffers it already has).
//
// The sprite used throughout: a 100 x 40 pixel cut at (50, 20) of a 200 x 100 texture, so its
// outer UVs are (0.25, 0.2)-(0.75, 0.6); with the border (30, 10, 30, 10) its inner UVs are
// (0.4, 0.3)-(0.6, 0.5). 100 pixels per unit on a canvas whose reference is 100: one pixel a
// canvas unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "UiFixture.h"
#include "engine/bundle/Assets.h"
#include "engine/texture/Texture.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/SpriteRenderer.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

// Builds images, raw images and sprite renderers, asks each for its mesh through UpdateMesh and
// holds the result against tables of expected corners. MakeTexture and FrameSprite supply the
// inputs, the fixture supplies the canvas the images hang under, and Quads reduces a mesh to
// corner pairs that ExpectQuads compares with a table row. The fill test reads the vertices
// directly, since a radial cut is not made of upright rectangles. In a pair, min and uvMin come
// from vertex 0 and max and uvMax from vertex 2, so uvMin is the larger one where a sprite is
// flipped. Inputs have to be set before UpdateMesh, because its result is what gets compared.
struct Quad {
  Vector2 min, max, uvMin, uvMax;
};

// Four bytes a pixel, all 255. The checks use only the texture's size, through the UVs, and its
// address, so the pixel values don't matter.
std::shared_ptr<Texture> MakeTexture(int w, int h) {
  return std::make_shared<Texture>(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4), 255));
}

// Each call makes a new sprite on a new texture, so two calls never share either. In border and
// padding, x and z are the horizontal sides and y and w the vertical ones: a border x of 30 puts
// the inner u at (50 + 30) / 200 = 0.4, a y of 10 the inner v at (20 + 10) / 100 = 0.3.
std::shared_ptr<Sprite> FrameSprite(Vector4 border = {}, Vector4 padding = {}) {
  return std::make_shared<Sprite>("Frame.png", MakeTexture(200, 100), Rect{50, 20, 100, 40}, Vector2{0.5f, 0.5f},
                                  border, 100.0f, padding);
}

// The quads of a mesh made of quads, as corner pairs (vertex 0 and vertex 2 of each).
std::vector<Quad> Quads(const Mesh& mesh) {
  std::vector<Quad> quads;
  // Adding 3 to i, rather than subtracting from the size, keeps an empty mesh from wrapping the
  // unsigned count. A tail of fewer than four vertices is dropped: 10 vertices give two quads.
  for (std::size_t i = 0; i + 3 < mesh.vertices.size(); i += 4) {
    const UIVertex &a = mesh.vertices[i], &c = mesh.vertices[i + 2];
    quads.push_back({{a.position.x, a.position.y}, {c.position.x, c.position.y}, a.uv, c.uv});
  }
  return quads;
}

// One tolerance serves positions and texture coordinates alike; in u it amounts to 0.2 of a pixel
// on the 200 wide texture.
void ExpectNear(Vector2 expected, Vector2 actual, const std::string& what) {
  EXPECT_NEAR(expected.x, actual.x, 1e-3f) << what;
  EXPECT_NEAR(expected.y, actual.y, 1e-3f) << what;
}

// Compares quad by quad in mesh order, so a table has to list its quads in the order the mesh
// emits them. A failed ASSERT leaves only this helper, and the calling loop goes on with its next
// case.
void ExpectQuads(const std::vector<Quad>& expected, const Mesh& mesh, const std::string& what) {
  const auto actual = Quads(mesh);
  // The loop below indexes both lists with one counter, so unequal lengths must stop here.
  ASSERT_EQ(expected.size(), actual.size()) << what;
  // Two triangles a quad make six indices. This also catches vertices that no triangle uses, which
  // the corner pairs alone would not show.
  ASSERT_EQ(expected.size() * 6, mesh.indices.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string at = what + ", quad " + std::to_string(i);
    ExpectNear(expected[i].min, actual[i].min, at + " min");
    ExpectNear(expected[i].max, actual[i].max, at + " max");
    ExpectNear(expected[i].uvMin, actual[i].uvMin, at + " uv min");
    ExpectNear(expected[i].uvMax, actual[i].uvMax, at + " uv max");
  }
}

class MeshTest : public UiTest {
 protected:
  void SetUp() override {
    // This override replaces the base set-up, which would not run without the call.
    UiTest::SetUp();
    canvas = MakeCanvas("Canvas");
  }
  // Adds one more child to the shared canvas on each call. Loops leave the images of earlier cases
  // in place, and each check reads only the image it has just been given.
  Image* MakeImage(Rect r, std::shared_ptr<Sprite> sprite, ImageType type) {
    auto* image = MakeGraphic(&canvas->sceneObject(), "Image", r);
    image->sprite = std::move(sprite);
    image->type = type;
    return image;
  }
  Canvas* canvas = nullptr;
};

TEST_F(MeshTest, QuadsAreTwoCounterClockwiseTrianglesFromTheLowerLeft) {
  auto* image = MakeGraphic(&canvas->sceneObject(), "Plain", {0, 0, 30, 20});
  // An alpha of 0.5 is 127.5 of 255 and is expected to round up to 128 in the vertex colour.
  image->color = {1, 0, 0, 0.5f};
  const Mesh& mesh = image->UpdateMesh();
  ASSERT_EQ(4u, mesh.vertices.size());
  // Lower left, upper left, upper right, lower right. Quads relies on this order when it takes
  // vertices 0 and 2 as opposite corners.
  const Vector2 corners[] = {{0, 0}, {0, 20}, {30, 20}, {30, 0}};
  for (int i = 0; i < 4; ++i) {
    ExpectNear(corners[i], {mesh.vertices[i].position.x, mesh.vertices[i].position.y}, "corner");
    EXPECT_EQ((Color32{255, 0, 0, 128}), mesh.vertices[i].color);
  }
  // The two triangles share the diagonal from vertex 0 to vertex 2.
  EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 2, 2, 3, 0}), mesh.indices);
}

TEST_F(MeshTest, ImageModesGiveTheHandComputedQuads) {
  const Vector4 border{30, 10, 30, 10};
  // Sliced columns and rows as edges, texture coordinates per edge; quads column by column.
  auto grid = [](std::vector<float> xs, std::vector<float> ys, bool centre = true) {
    // Outer, inner, inner, outer: the texture edges stay the same whatever size the rectangle has,
    // and only the positions in xs and ys change from case to case.
    const float us[] = {0.25f, 0.4f, 0.6f, 0.75f}, vs[] = {0.2f, 0.3f, 0.5f, 0.6f};
    std::vector<Quad> quads;
    // Columns go on the outside because the comparison is by position in the list. Leaving out the
    // centre gives eight quads instead of nine. A column squeezed to nothing still counts: the
    // edges 0, 20, 20, 40 give nine quads, three of them with no width.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (centre || i != 1 || j != 1)
          quads.push_back({{xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {us[i], vs[j]}, {us[i + 1], vs[j + 1]}});
    return quads;
  };
  struct Case {
    const char* what;
    Rect rect;
    // Expected positions are measured from the pivot: 300 wide with a pivot x of 0.5 runs from
    // -150 to 150.
    Vector2 pivot;
    std::shared_ptr<Sprite> sprite;
    ImageType type;
    bool preserveAspect, fillCenter;
    // Sprite pixels per canvas unit are 100 divided by this, inverted: at 50 a border of 30 pixels
    // takes 30 * 50 / 100 = 15 units.
    float referencePixelsPerUnit;
    std::vector<Quad> expected;
  };
  // Simple images scale the padding with the sprite: 240 units over 100 + 20 pixels is 2 a pixel,
  // so 10 becomes 20 on each side. Sliced images keep it at the border's scale: 5 stays 5 in a
  // rectangle 300 wide, and the left border ends at 5 + 30 = 35.
  const Vector4 noPad{};
  const Quad whole{{0, 0}, {300, 40}, {0.25f, 0.2f}, {0.75f, 0.6f}};
  // clang-format off
  const Case cases[] = {
      {"simple stretches over the rectangle", {0, 0, 300, 40}, {0, 0}, FrameSprite(), ImageType::Simple, false, true, 100,
       {whole}},
      {"preserve aspect fits 2.5:1 into 300 x 40, placed by a centred pivot", {0, 0, 300, 40}, {0.5f, 0.5f},
       FrameSprite(), ImageType::Simple, true, true, 100, {{{-50, -20}, {50, 20}, {0.25f, 0.2f}, {0.75f, 0.6f}}}},
      {"preserve aspect in a tall rectangle, pivot at the bottom", {0, 0, 50, 100}, {0, 0}, FrameSprite(),
       ImageType::Simple, true, true, 100, {{{0, 0}, {50, 20}, {0.25f, 0.2f}, {0.75f, 0.6f}}}},
      {"padding 10 left and right stays empty: 240 over 120 sprite pixels", {0, 0, 240, 40}, {0, 0},
       FrameSprite(noPad, {10, 0, 10, 0}), ImageType::Simple, false, true, 100,
       {{{20, 0}, {220, 40}, {0.25f, 0.2f}, {0.75f, 0.6f}}}},
      {"sliced keeps the corners", {0, 0, 300, 40}, {0, 0}, FrameSprite(border), ImageType::Sliced, false, true, 100,
       grid({0, 30, 270, 300}, {0, 10, 30, 40})},
      {"sliced in its own coordinates with a centred pivot", {0, 0, 300, 40}, {0.5f, 0.5f}, FrameSprite(border),
       ImageType::Sliced, false, true, 100, grid({-150, -120, 120, 150}, {-20, -10, 10, 20})},
      {"sliced inset by its padding", {0, 0, 300, 40}, {0, 0}, FrameSprite(border, {5, 0, 5, 0}), ImageType::Sliced,
       false, true, 100, grid({5, 35, 265, 295}, {0, 10, 30, 40})},
      {"sliced borders shrink to fit 40 wide: 30 + 30 scaled by 40/60", {0, 0, 40, 40}, {0, 0}, FrameSprite(border),
       ImageType::Sliced, false, true, 100, grid({0, 20, 20, 40}, {0, 10, 30, 40})},
      {"sliced without its centre", {0, 0, 300, 40}, {0, 0}, FrameSprite(border), ImageType::Sliced, false, false, 100,
       grid({0, 30, 270, 300}, {0, 10, 30, 40}, false)},
      {"sliced on a canvas of 50 reference pixels per unit: two sprite pixels a unit", {0, 0, 300, 40}, {0, 0},
       FrameSprite(border), ImageType::Sliced, false, true, 50, grid({0, 15, 285, 300}, {0, 5, 35, 40})},
      {"sliced without a border draws as simple", {0, 0, 300, 40}, {0, 0}, FrameSprite(), ImageType::Sliced, false,
       true, 100, {whole}},
      {"tiled repeats 100 wide, the last cut to 50 with its u", {0, 0, 250, 40}, {0, 0}, FrameSprite(),
       ImageType::Tiled, false, true, 100,
       {{{0, 0}, {100, 40}, {0.25f, 0.2f}, {0.75f, 0.6f}}, {{100, 0}, {200, 40}, {0.25f, 0.2f}, {0.75f, 0.6f}},
        {{200, 0}, {250, 40}, {0.25f, 0.2f}, {0.5f, 0.6f}}}},
      {"tiled rows cut at the top: 40 high tiles in 60", {0, 0, 100, 60}, {0, 0}, FrameSprite(), ImageType::Tiled,
       false, true, 100,
       {{{0, 0}, {100, 40}, {0.25f, 0.2f}, {0.75f, 0.6f}}, {{0, 40}, {100, 60}, {0.25f, 0.2f}, {0.75f, 0.4f}}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The canvas is shared by all cases, so a scaler added for an earlier one is still there and
    // would carry its 50 into this one.
    if (auto* old = canvas->sceneObject().GetComponent<CanvasScaler>()) old->referencePixelsPerUnit = 100;
    if (c.referencePixelsPerUnit != 100) {
      auto* scaler = canvas->sceneObject().GetComponent<CanvasScaler>();
      // Added at most once; later cases find the existing one and change its value.
      if (scaler == nullptr) scaler = canvas->sceneObject().AddComponent<CanvasScaler>();
      scaler->referencePixelsPerUnit = c.referencePixelsPerUnit;
    }
    Image* image = MakeImage(c.rect, c.sprite, c.type);
    image->rectTransform().pivot = c.pivot;
    image->preserveAspect = c.preserveAspect;
    image->fillCenter = c.fillCenter;
    ExpectQuads(c.expected, image->UpdateMesh(), c.what);
    EXPECT_EQ(c.sprite->texture().get(), image->mainTexture()) << c.what;
  }
}

TEST_F(MeshTest, TiledWithABorderRepeatsTheMiddleAndTheEdgesAlongTheirLength) {
  // Middle tile: (100 - 60) x (40 - 20) = 40 x 20. In 130 x 60: columns 0, 30, 100, 130 and rows
  // 0, 10, 50, 60; the middle 70 x 40 takes 2 x 2 tiles (the second column cut to 30), each
  // side edge 2, the bottom and top 2, the corners one each: 16 quads.
  Image* image = MakeImage({0, 0, 130, 60}, FrameSprite({30, 10, 30, 10}), ImageType::Tiled);
  const Mesh& mesh = image->UpdateMesh();
  const auto quads = Quads(mesh);
  // Four middle tiles, two on each of the four edges and four corners.
  ASSERT_EQ(16u, quads.size());
  // A tile missing or drawn twice would move the sum away from 7800, which the quad count alone
  // could not tell apart from a wrong split.
  EXPECT_NEAR(130 * 60, mesh.Area(), 1e-2f) << "the tiles cover the rectangle once";
  // Looks a quad up by its lower-left corner, so this test does not depend on the order in which
  // the tiles are emitted.
  auto find = [&](Vector2 min) {
    return std::find_if(quads.begin(), quads.end(), [&](const Quad& q) {
      return std::fabs(q.min.x - min.x) < 1e-3f && std::fabs(q.min.y - min.y) < 1e-3f;
    });
  };
  // The second column starts at 30 + 40 = 70 and the second row at 10 + 20 = 30. Only 30 units
  // remain before the right border at 100, so u stops at 0.4 + 0.2 * 30 / 40 = 0.55, while the row
  // is whole and v reaches 0.5.
  auto cut = find({70, 30});
  ASSERT_NE(quads.end(), cut) << "the middle's cut tile, second column and row";
  ExpectNear({100, 50}, cut->max, "cut tile max");
  ExpectNear({0.4f, 0.3f}, cut->uvMin, "cut tile uv min");
  ExpectNear({0.55f, 0.5f}, cut->uvMax, "30 of 40 of the middle's u");
  auto corner = find({100, 50});
  ASSERT_NE(quads.end(), corner) << "the top-right corner, drawn once";
  ExpectNear({130, 60}, corner->max, "corner max");
  ExpectNear({0.6f, 0.5f}, corner->uvMin, "corner uv min");
  ExpectNear({0.75f, 0.6f}, corner->uvMax, "corner uv max");
}

TEST_F(MeshTest, TiledOverAHugeRectangleGrowsItsTilesInstead) {
  Image* image = MakeImage({0, 0, 1e6f, 1e6f}, FrameSprite(), ImageType::Tiled);
  const Mesh& mesh = image->UpdateMesh();
  EXPECT_FALSE(mesh.empty());
  EXPECT_LE(mesh.vertices.size(), 4u * 16384u) << "one tile of 100 x 40 would be 250 million";
  // The image already holds a full mesh, so this also shows that the old tiles are cleared and not
  // kept.
  image->rectTransform().sizeDelta = {std::nanf(""), 40};
  EXPECT_TRUE(image->UpdateMesh().empty()) << "a rectangle of no number draws nothing";
}

TEST_F(MeshTest, FilledImagesShowTheirAmount) {
  // A whole 100 x 100 texture in a 100 x 100 rectangle: every vertex's uv is its position / 100.
  auto sprite = std::make_shared<Sprite>("Round.png", MakeTexture(100, 100), Rect{0, 0, 100, 100}, Vector2{0.5f, 0.5f});
  using V = std::pair<float, float>;
  struct Case {
    const char* what;
    FillMethod method;
    // The meaning depends on the method. Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
    // Radial 90: 0 lower left, 2 upper right. Radial 180: 0 bottom, 1 left. Radial 360: 0 bottom,
    // 2 top.
    int origin;
    bool clockwise;
    float amount;
    // For the third of a radial 180, 60 degrees off the left edge about its middle (0, 50) cut a
    // triangle 50 high and 50 * tan(60) = 86.6 wide, an area of 2165.
    float area;
    std::set<V> corners;  // the distinct vertex positions; empty: not checked
  };
  // An eighth of a radial 360 is 45 degrees, which from the bottom middle ends exactly in the
  // lower-left corner, so a single triangle remains. The full circle lists just the four outer
  // corners: it is expected as a plain rectangle, without a centre vertex.
  const Case cases[] = {
      {"horizontal from the left",
       FillMethod::Horizontal,
       0,
       true,
       0.25f,
       2500,
       {{0, 0}, {0, 100}, {25, 100}, {25, 0}}},
      {"horizontal from the right",
       FillMethod::Horizontal,
       1,
       true,
       0.25f,
       2500,
       {{75, 0}, {75, 100}, {100, 100}, {100, 0}}},
      {"vertical from the top", FillMethod::Vertical, 1, true, 0.5f, 5000, {{0, 50}, {0, 100}, {100, 100}, {100, 50}}},
      {"vertical from the bottom", FillMethod::Vertical, 0, false, 0.1f, 1000, {{0, 0}, {0, 10}, {100, 10}, {100, 0}}},
      {"radial 90 about the lower left, clockwise from the top",
       FillMethod::Radial90,
       0,
       true,
       0.5f,
       5000,
       {{0, 0}, {100, 100}, {0, 100}}},
      {"radial 90 about the lower left, counter-clockwise from the right",
       FillMethod::Radial90,
       0,
       false,
       0.5f,
       5000,
       {{0, 0}, {100, 0}, {100, 100}}},
      {"radial 90 about the upper right, a quarter",
       FillMethod::Radial90,
       2,
       false,
       0.25f,
       // From the left edge (180 degrees) up 22.5 degrees: tan(22.5) of 100 high.
       100.0f * 100.0f * std::tan(22.5f * Mathf::Deg2Rad) / 2,
       {}},
      {"radial 180 about the bottom, clockwise from the left",
       FillMethod::Radial180,
       0,
       true,
       0.5f,
       5000,
       {{50, 0}, {0, 0}, {0, 100}, {50, 100}}},
      {"radial 180 about the left edge, a third",
       FillMethod::Radial180,
       1,
       false,
       1.0f / 3,
       1250 * std::sqrt(3.0f),
       {}},
      {"radial 360 from the bottom, clockwise, a quarter",
       FillMethod::Radial360,
       0,
       true,
       0.25f,
       2500,
       {{50, 50}, {50, 0}, {0, 0}, {0, 50}}},
      {"radial 360 from the bottom, clockwise, an eighth",
       FillMethod::Radial360,
       0,
       true,
       0.125f,
       1250,
       {{50, 50}, {50, 0}, {0, 0}}},
      {"radial 360 from the top, counter-clockwise, three quarters",
       FillMethod::Radial360,
       2,
       false,
       0.75f,
       7500,
       {{50, 50}, {50, 100}, {0, 100}, {0, 50}, {0, 0}, {50, 0}, {100, 0}, {100, 50}}},
      {"radial 360 full", FillMethod::Radial360, 0, true, 1.0f, 10000, {{0, 0}, {0, 100}, {100, 100}, {100, 0}}},
      {"nothing at 0", FillMethod::Radial360, 0, true, 0.0f, 0, {}},
      {"an amount past 1 counts as 1", FillMethod::Horizontal, 0, true, 3.0f, 10000, {}},
      {"no number is nothing", FillMethod::Radial360, 0, true, std::nanf(""), 0, {}},
  };
  for (const Case& c : cases) {
    Image* image = MakeImage({0, 0, 100, 100}, sprite, ImageType::Filled);
    image->fillMethod = c.method;
    image->fillOrigin = c.origin;
    image->fillClockwise = c.clockwise;
    image->fillAmount = c.amount;
    const Mesh& mesh = image->UpdateMesh();
    EXPECT_NEAR(c.area, mesh.Area(), 0.05f) << c.what;
    std::set<V> corners;
    for (const UIVertex& v : mesh.vertices) {
      // The set compares floats exactly, so positions are rounded to hundredths first: 24.99999
      // becomes 25, and vertices shared by neighbouring pieces fall together.
      corners.insert({std::round(v.position.x * 100) / 100, std::round(v.position.y * 100) / 100});
      // Ties the cut in the texture to the cut in position: a vertex at x = 25 must have u = 0.25.
      // A mesh that squeezed the whole picture into the filled part would fail here.
      EXPECT_NEAR(v.position.x / 100, v.uv.x, 1e-4f) << c.what;
      EXPECT_NEAR(v.position.y / 100, v.uv.y, 1e-4f) << c.what;
    }
    if (!c.corners.empty()) {
      EXPECT_EQ(c.corners, corners) << c.what;
    }
    // Written as a negation so that an amount that is no number, for which every comparison is
    // false, is covered along with 0. Zero area alone would let flat triangles through.
    if (!(c.amount > 0)) {
      EXPECT_TRUE(mesh.empty()) << c.what;
    }
  }
}

TEST_F(MeshTest, RawImagesMapTheirUvRect) {
  // The rectangle is x, y, width, height, so its far corner is a sum: 0.1 + 0.3 = 0.4 and 0.2 +
  // 0.4 = 0.6.
  struct Case {
    Rect uvRect;
    Vector2 uvMin, uvMax;
  };
  const Case cases[] = {{{0, 0, 1, 1}, {0, 0}, {1, 1}},
                        {{0.25f, 0, 0.5f, 1}, {0.25f, 0}, {0.75f, 1}},
                        {{0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f}, {0.4f, 0.6f}}};
  for (const Case& c : cases) {
    auto* raw = MakeGraphic<RawImage>(&canvas->sceneObject(), "Photo", {0, 0, 200, 100});
    auto texture = MakeTexture(4, 4);
    raw->SetTexture(texture);
    raw->uvRect = c.uvRect;
    ExpectQuads({{{0, 0}, {200, 100}, c.uvMin, c.uvMax}}, raw->UpdateMesh(), "raw image");
    EXPECT_EQ(texture.get(), raw->mainTexture());
  }
}

TEST_F(MeshTest, GraphicsRebuildOnlyWhenAnInputChanged) {
  Image* image = MakeImage({0, 0, 300, 40}, FrameSprite({30, 10, 30, 10}), ImageType::Sliced);
  RectTransform& rect = image->rectTransform();
  // The first build clears the dirty state, so that the step which changes nothing starts from a
  // clean image.
  image->UpdateMesh();
  const UIVertex* buffer = image->mesh().vertices.data();
  struct Step {
    const char* what;
    std::function<void()> change;
    bool rebuilds;
  };
  // The steps run in this order on one image, each from the state the last one left. Repeating the
  // colour only means something after the step that set it.
  const Step steps[] = {
      {"nothing changed", [] {}, false},
      {"colour",
       [&] {
         image->color = {0, 0, 1, 1};
       },
       true},
      {"the same colour again",
       [&] {
         image->color = {0, 0, 1, 1};
       },
       false},
      {"moved: its own coordinates stay",
       [&] {
         rect.anchoredPosition = {40, 40};
       },
       false},
      {"resized (layout)",
       [&] {
         rect.sizeDelta = {310, 40};
       },
       true},
      {"pivot",
       [&] {
         rect.pivot = {0.5f, 0.5f};
       },
       true},
      {"sprite",
       [&] {
         image->sprite = FrameSprite({20, 10, 20, 10});
       },
       true},
      {"fill centre", [&] { image->fillCenter = false; }, true},
      {"type", [&] { image->type = ImageType::Simple; }, true},
      {"material",
       [&] { image->material = std::make_shared<Material>("Ui.mat", "UI/Default", nlohmann::json::object()); }, true},
      {"marked by hand", [&] { image->SetVerticesDirty(); }, true},
  };
  for (const Step& step : steps) {
    const auto before = image->meshBuilds();
    step.change();
    // Has to be read before UpdateMesh, which brings the mesh up to date and so ends the dirty
    // state.
    EXPECT_EQ(step.rebuilds, image->meshDirty()) << step.what;
    image->UpdateMesh();
    // The builds are counted as well as the flag, so a rebuild without a dirty mark, or two for
    // one change, would show.
    EXPECT_EQ(before + (step.rebuilds ? 1 : 0), image->meshBuilds()) << step.what;
  }
  // A rebuild at the same size reuses the buffers.
  image->type = ImageType::Sliced;
  image->fillCenter = true;
  image->UpdateMesh();
  // Taken after going back to the sliced mesh, which has more vertices than the simple one and may
  // have needed a larger buffer.
  buffer = image->mesh().vertices.data();
  // The colour was blue until here, so this is a real change and forces a rebuild; with an equal
  // colour the pointers would match without proving reuse.
  image->color = {1, 1, 1, 1};
  image->UpdateMesh();
  EXPECT_EQ(buffer, image->mesh().vertices.data());
}

TEST_F(MeshTest, SpriteRenderersBuildAQuadAboutThePivotInWorldUnits) {
  struct Case {
    const char* what;
    Vector2 pivot;
    bool flipX, flipY;
    // 100 x 40 pixels come out as 1 x 0.4 world units. A flip mirrors the quad about the pivot, so
    // 0..1 becomes -1..0, and swaps the texture coordinates; vertex 0 stays at the lower left.
    Quad expected;
  };
  const Case cases[] = {
      {"centred", {0.5f, 0.5f}, false, false, {{-0.5f, -0.2f}, {0.5f, 0.2f}, {0.25f, 0.2f}, {0.75f, 0.6f}}},
      {"pivot at the lower left", {0, 0}, false, false, {{0, 0}, {1, 0.4f}, {0.25f, 0.2f}, {0.75f, 0.6f}}},
      {"flipped across", {0, 0}, true, false, {{-1, 0}, {0, 0.4f}, {0.75f, 0.2f}, {0.25f, 0.6f}}},
      {"flipped upside down", {0, 0}, false, true, {{0, -0.4f}, {1, 0}, {0.25f, 0.6f}, {0.75f, 0.2f}}},
  };
  for (const Case& c : cases) {
    auto sprite = std::make_shared<Sprite>("Hero.png", MakeTexture(200, 100), Rect{50, 20, 100, 40}, c.pivot);
    auto* renderer = SceneObject::Create("Hero")->AddComponent<SpriteRenderer>();
    renderer->sprite = sprite;
    renderer->flipX = c.flipX;
    renderer->flipY = c.flipY;
    const Mesh* mesh = renderer->UpdateMesh();
    // UpdateMesh returns a pointer here, which is dereferenced on the next line.
    ASSERT_NE(nullptr, mesh);
    ExpectQuads({c.expected}, *mesh, c.what);
    EXPECT_EQ(1u, renderer->meshBuilds());
    renderer->UpdateMesh();
    EXPECT_EQ(1u, renderer->meshBuilds()) << c.what << ": nothing changed";
    // An alpha of 0 is expected to give an empty mesh, not a null one.
    renderer->color.a = 0;
    EXPECT_TRUE(renderer->UpdateMesh()->empty()) << c.what << ": invisible draws nothing";
  }
}

}  // namespace
}  // namespace skiff::test
