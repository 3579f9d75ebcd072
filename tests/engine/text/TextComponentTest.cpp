// The UI's Text lays out through the text layout in its rect transform's rectangle, with its
// own fields as the settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/SceneObject.h"
#include "engine/bundle/Assets.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/texture/Texture.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace skiff::engine {
namespace {

const std::filesystem::path kLatinPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Reads the file anew and returns a separate asset on each call, which the rebuild test uses to
// change the font without changing its bytes. Callers check first that the file exists.
std::shared_ptr<FontAsset> LatinAsset() {
  std::ifstream in(kLatinPath, std::ios::binary);
  return FontAsset::Decode("DejaVuSans.ttf", std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                                                       std::istreambuf_iterator<char>()));
}

TEST(TextComponent, LaysOutItsTextInItsRectangleWithItsFields) {
  if (!std::filesystem::exists(kLatinPath)) GTEST_SKIP() << "font " << kLatinPath.string() << " is not installed";
  SceneObject* object = SceneObject::Create("Label");
  auto* rect = object->AddComponent<RectTransform>();
  rect->sizeDelta = {200, 120};
  auto* text = object->AddComponent<Text>();
  text->font = LatinAsset();
  text->fontSize = 24;
  text->text = "The quick brown fox jumps over the lazy dog.";
  text->alignment = TextAnchor::MiddleCenter;
  text->color = {0, 1, 0, 1};

  // The expected places are computed from this rectangle, not from 200 by 120, because its origin
  // depends on the transform.
  const Rect area = rect->rect();
  const TextLayout layout = text->Layout();
  ASSERT_EQ(layout.lines.size(), 3u);  // wrapped at 200 as the layout's own test checks
  for (const auto& line : layout.lines) {
    // Each line is centred by its own width: half of the room left over lies to its left.
    EXPECT_FLOAT_EQ(line.x, area.x + (area.width - line.width) / 2);
    EXPECT_GE(line.x, area.x);
  }
  // y grows upwards, so the block's top is the upper edge less half of the unused height.
  EXPECT_FLOAT_EQ(layout.lines[0].top, area.yMax() - (area.height - layout.height) / 2);
  EXPECT_EQ(layout.glyphs[0].color.g, 1.0f);
  EXPECT_EQ(layout.atlases[0]->pixelSize(), 24);

  const FontMetrics metrics = text->face()->Metrics(24);
  // The preferred height still wraps at the 200-pixel width, hence three lines, while the
  // preferred width below is that of the unwrapped sentence: lines of about 198, 178 and 156
  // pixels, joined.
  EXPECT_FLOAT_EQ(text->preferredHeight(), 3 * metrics.lineHeight);
  EXPECT_GT(text->preferredWidth(), 500.0f);
  text->horizontalOverflow = HorizontalWrapMode::Overflow;
  EXPECT_EQ(text->Layout().lines.size(), 1u);

  // Overflow from the step above still holds, so the whole sentence must fit on one line. At 24 it
  // is about 547 pixels wide, so 200 pixels call for a size near 8.8, between the two limits.
  text->bestFit = true;
  text->bestFitMinSize = 8;
  text->bestFitMaxSize = 48;
  EXPECT_LT(text->Layout().fontSize, 24) << "one line of it needs a smaller size to fit 200 pixels";
  DestroyImmediate(object);
}

// Gives each test a fresh label of 300 by 120 at size 24, and a helper that compares the mesh with
// the layout it was built from.
class TextMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kLatinPath)) GTEST_SKIP() << "font " << kLatinPath.string() << " is not installed";
    object = SceneObject::Create("Label");
    rect = object->AddComponent<RectTransform>();
    rect->sizeDelta = {300, 120};
    text = object->AddComponent<Text>();
    text->font = LatinAsset();
    text->fontSize = 24;
  }
  void TearDown() override {
    // TearDown also runs after SetUp has skipped, and then no object was created.
    if (object != nullptr) DestroyImmediate(object);
  }

  // The mesh is the built layout's drawn glyphs, one quad each, in order, over the main atlas.
  void ExpectMeshIsTheLayout(const char* what) {
    // UpdateMesh has to come first: it may rebuild, and the layout read next must be the one this
    // mesh came from.
    const Mesh& mesh = text->UpdateMesh();
    const TextLayout& layout = text->builtLayout();
    std::size_t drawn = 0;
    for (const LaidGlyph& glyph : layout.glyphs) {
      // Glyphs without ink, such as spaces, have no atlas and get no quad, so quads are counted
      // apart from glyphs.
      if (glyph.atlas < 0) continue;
      ASSERT_EQ(glyph.atlas, 0) << what << ": one font, size and style, one atlas";
      // Checks that all four vertices exist before a pointer to them is taken.
      ASSERT_LT(drawn * 4 + 3, mesh.vertices.size()) << what;
      const UIVertex* quad = &mesh.vertices[drawn * 4];
      // Vertex 0 is the quad's lower left corner and vertex 2 the opposite one. The uv vector
      // packs the same two corners, x and y for the first, z and w for the second.
      EXPECT_EQ(quad[0].position, (Vector3{glyph.quad.x, glyph.quad.y, 0})) << what << ", glyph " << drawn;
      EXPECT_EQ(quad[2].position, (Vector3{glyph.quad.xMax(), glyph.quad.yMax(), 0})) << what << ", glyph " << drawn;
      EXPECT_EQ(quad[0].uv, (Vector2{glyph.uv.x, glyph.uv.y})) << what << ", glyph " << drawn;
      EXPECT_EQ(quad[2].uv, (Vector2{glyph.uv.z, glyph.uv.w})) << what << ", glyph " << drawn;
      for (int v = 0; v < 4; ++v) {
        EXPECT_GE(quad[v].uv.x, 0.0f) << what;
        EXPECT_LE(quad[v].uv.x, 1.0f) << what;
        EXPECT_GE(quad[v].uv.y, 0.0f) << what;
        EXPECT_LE(quad[v].uv.y, 1.0f) << what;
        EXPECT_EQ(quad[v].color, Color32::From(glyph.color)) << what;
      }
      ++drawn;
    }
    // The loop looks just at the quads it expects; these totals show that no others follow. A quad
    // is four vertices and two triangles, so six indices.
    EXPECT_EQ(mesh.vertices.size(), drawn * 4) << what;
    EXPECT_EQ(mesh.indices.size(), drawn * 6) << what;
    ASSERT_FALSE(layout.atlases.empty()) << what;
    EXPECT_EQ(text->mainTexture(), layout.atlases[0]->texture().get()) << what;
  }

  SceneObject* object = nullptr;
  RectTransform* rect = nullptr;
  Text* text = nullptr;
};

TEST_F(TextMeshTest, OneQuadPerVisibleGlyphAtTheLayoutsPlaceAndColour) {
  text->text = "Hi there, <color=#ff000080>red</color> words";
  text->alignment = TextAnchor::MiddleCenter;
  ExpectMeshIsTheLayout("rich");
  // "Hi there, red words": 16 letters and marks, 3 spaces without ink.
  EXPECT_EQ(text->mesh().vertices.size(), 16u * 4);
  EXPECT_EQ(text->builtLayout().text, "Hi there, red words");
  // "Hi there," has eight inked glyphs, as the space makes no quad, so quad 8 is the "r". The
  // markup's alpha of hexadecimal 80 is 128.
  EXPECT_EQ(text->mesh().vertices[8 * 4].color, (Color32{255, 0, 0, 128})) << "the first letter of red";
  EXPECT_EQ(text->mesh().vertices[0].color, Color32::From(text->color));
  // With rich text off the tags are laid out as ordinary characters, so the built text equals the
  // source, markup included.
  text->supportRichText = false;
  ExpectMeshIsTheLayout("markup as text");
  EXPECT_EQ(text->builtLayout().text, text->text);
  // Empty text leaves neither quads nor a texture to draw with.
  text->text = "";
  EXPECT_TRUE(text->UpdateMesh().empty());
  EXPECT_EQ(text->mainTexture(), nullptr);
}

TEST_F(TextMeshTest, RebuildsWhenAnInputChangesAndOnlyThen) {
  text->text = "Label";
  // Builds once up front, so that the first step starts from a clean mesh.
  text->UpdateMesh();
  struct Step {
    const char* what;
    std::function<void()> change;
    bool rebuilds;
  };
  // The steps add up on one label, each starting from what the earlier ones left, so their order
  // matters. Assigning an equal text must not count as a change, but a new font asset must, even
  // with the same bytes.
  const Step steps[] = {
      {"nothing", [] {}, false},
      {"the same text again", [&] { text->text = "Label"; }, false},
      {"text", [&] { text->text = "Label 2"; }, true},
      {"size", [&] { text->fontSize = 30; }, true},
      {"style", [&] { text->fontStyle = FontStyle::Bold; }, true},
      {"alignment", [&] { text->alignment = TextAnchor::LowerRight; }, true},
      {"line spacing", [&] { text->lineSpacing = 2; }, true},
      {"wrapping", [&] { text->horizontalOverflow = HorizontalWrapMode::Overflow; }, true},
      {"best fit", [&] { text->bestFit = true; }, true},
      {"rectangle",
       [&] {
         rect->sizeDelta = {310, 120};
       },
       true},
      {"colour",
       [&] {
         text->color = {0, 0, 1, 1};
       },
       true},
      {"font", [&] { text->font = LatinAsset(); }, true},
      {"nothing after all that", [] {}, false},
  };
  for (const Step& step : steps) {
    const auto before = text->meshBuilds();
    step.change();
    // Has to be read before the helper, which calls UpdateMesh and so clears the dirty state.
    EXPECT_EQ(text->meshDirty(), step.rebuilds) << step.what;
    ExpectMeshIsTheLayout(step.what);
    EXPECT_EQ(text->meshBuilds() - before, step.rebuilds ? 1u : 0u) << step.what;
  }
}

TEST_F(TextMeshTest, RebuildsAfterItsAtlasGrows) {
  text->fontSize = 64;
  text->text = "Hello";
  ExpectMeshIsTheLayout("before");
  // Copied by value, because the rebuild replaces the vertices. Vertex 2 is the first glyph's far
  // corner.
  const Vector2 uvBefore = text->mesh().vertices[2].uv;
  const GlyphAtlas& atlas = *text->builtLayout().atlases[0];
  const auto generation = atlas.generation();
  // Another label of the same face and size packs enough glyphs to make the shared atlas grow.
  std::string many;
  for (char c = '!'; c <= '~'; ++c) many += c;
  // Starting from the label's own settings keeps the font, size and style the same, so the other
  // text lands in the same atlas. Overflow both ways keeps the rectangle from cutting off any of
  // the 94 characters.
  TextSettings settings = text->LayoutSettings();
  settings.horizontalOverflow = HorizontalWrapMode::Overflow;
  settings.verticalOverflow = VerticalWrapMode::Overflow;
  const TextLayout other = LayOutText(many, settings);
  ASSERT_EQ(other.atlases[0].get(), &atlas) << "one atlas per face, size and style";
  ASSERT_GT(atlas.generation(), generation);
  EXPECT_TRUE(text->meshDirty()) << "its texture coordinates are of the smaller atlas";
  const auto builds = text->meshBuilds();
  ExpectMeshIsTheLayout("after");
  EXPECT_EQ(text->meshBuilds(), builds + 1);
  // A coordinate is a fraction of the atlas side, so the same pixel gets another value once the
  // atlas is larger.
  EXPECT_NE(text->mesh().vertices[2].uv, uvBefore);
  EXPECT_FALSE(text->builtLayout().Stale());
  EXPECT_FALSE(text->meshDirty());
}

TEST_F(TextMeshTest, APointMapsToTheLinkUnderIt) {
  text->text = "Go <a href=shop>to the shop</a> now, <a href=bag>bag</a>";
  text->UpdateMesh();
  const auto& links = text->links();
  // Links are numbered in the order of the text, and a glyph's tag is its link's index, or -1
  // outside a link.
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].id, "shop");
  ASSERT_EQ(links[0].rects.size(), 1u);
  const TextLayout& layout = text->builtLayout();
  // The link's rectangle runs from the 't' of "to" to past the 'p' of "shop", on the line's height.
  const LaidGlyph& first = layout.glyphs[3];
  // "Go " takes glyphs 0 to 2, so the eleven characters of "to the shop" are glyphs 3 to 13 and
  // the space behind them is 14.
  const LaidGlyph& last = layout.glyphs[13];
  ASSERT_EQ(first.tag, 0);
  ASSERT_EQ(last.tag, 0);
  ASSERT_EQ(layout.glyphs[14].tag, -1);
  const Rect& hit = links[0].rects[0];
  EXPECT_FLOAT_EQ(hit.x, first.origin.x);
  EXPECT_FLOAT_EQ(hit.xMax(), last.origin.x + last.advance);
  EXPECT_FLOAT_EQ(hit.yMax(), layout.lines[0].top);
  EXPECT_FLOAT_EQ(hit.height, layout.lines[0].height);

  // Two pixels above the baseline, which is inside the line's height because y grows upwards.
  const float baseline = layout.lines[0].baseline + 2;
  struct Probe {
    const char* what;
    Vector2 point;
    const char* link;  // nullptr: none
  };
  // Glyph 5 is the space between "to" and "the": it draws nothing but still belongs to the link.
  // Glyph 15 is the "n" of "now". The last probe lies one pixel under the rectangle's lower edge.
  const Probe probes[] = {
      {"inside the first link", {(first.origin.x + last.origin.x) / 2, baseline}, "shop"},
      {"between two of its words", {layout.glyphs[5].origin.x + 1, baseline}, "shop"},
      {"on the word before it", {layout.glyphs[0].origin.x + 2, baseline}, nullptr},
      {"on the word after it", {layout.glyphs[15].origin.x + 2, baseline}, nullptr},
      {"the second link", {layout.glyphs.back().origin.x + 1, baseline}, "bag"},
      {"below the line", {(first.origin.x + last.origin.x) / 2, hit.y - 1}, nullptr},
  };
  for (const Probe& probe : probes) {
    const std::string* id = text->LinkAt(probe.point);
    if (probe.link == nullptr) {
      EXPECT_EQ(id, nullptr) << probe.what;
    } else {
      ASSERT_NE(id, nullptr) << probe.what;
      EXPECT_EQ(*id, probe.link) << probe.what;
    }
  }
}

TEST_F(TextMeshTest, ALinkWrappedOverTwoLinesHasARectanglePerLine) {
  rect->sizeDelta = {150, 200};
  text->text = "Tap <a href=far>this long link</a>";
  text->UpdateMesh();
  ASSERT_GE(text->builtLayout().lines.size(), 2u);
  const auto& rects = text->links()[0].rects;
  // The counts agree only if each line holds a piece of the link, so the first line must take some
  // of it after "Tap".
  ASSERT_EQ(rects.size(), text->builtLayout().lines.size());
  EXPECT_GT(rects[0].y, rects[1].y) << "lines stack down";
  // The centre of the second rectangle must lead to the same link as the first would, since both
  // belong to one id.
  const std::string* id = text->LinkAt(rects[1].center());
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(*id, "far");
}

}  // namespace
}  // namespace skiff::engine
