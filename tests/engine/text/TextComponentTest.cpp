// The UI's Text lays out through the text layout in its rect transform's rectangle, with its
// own fields as the settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/SceneObject.h"
#include "engine/bundle/Assets.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace skiff::engine {
namespace {

const std::filesystem::path kLatinPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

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

  const Rect area = rect->rect();
  const TextLayout layout = text->Layout();
  ASSERT_EQ(layout.lines.size(), 3u);  // wrapped at 200 as the layout's own test checks
  for (const auto& line : layout.lines) {
    EXPECT_FLOAT_EQ(line.x, area.x + (area.width - line.width) / 2);
    EXPECT_GE(line.x, area.x);
  }
  EXPECT_FLOAT_EQ(layout.lines[0].top, area.yMax() - (area.height - layout.height) / 2);
  EXPECT_EQ(layout.glyphs[0].color.g, 1.0f);
  EXPECT_EQ(layout.atlases[0]->pixelSize(), 24);

  const FontMetrics metrics = text->face()->Metrics(24);
  EXPECT_FLOAT_EQ(text->preferredHeight(), 3 * metrics.lineHeight);
  EXPECT_GT(text->preferredWidth(), 500.0f);
  text->horizontalOverflow = HorizontalWrapMode::Overflow;
  EXPECT_EQ(text->Layout().lines.size(), 1u);

  text->bestFit = true;
  text->bestFitMinSize = 8;
  text->bestFitMaxSize = 48;
  EXPECT_LT(text->Layout().fontSize, 24) << "one line of it needs a smaller size to fit 200 pixels";
  DestroyImmediate(object);
}

}  // namespace
}  // namespace skiff::engine
