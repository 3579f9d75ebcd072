// Text layout checked against tools we did not write: hb-shape for advances and positions,
// FreeType's own rendering for the atlas bitmaps. The fonts are the system's DejaVu Sans and
// WenQuanYi Micro Hei (face 0), pinned by path; a test that needs one that is missing skips and
// says which.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "engine/text/GlyphAtlas.h"
#include "engine/text/TextLayout.h"
#include "engine/texture/Texture.h"
#include "tests/support/Support.h"

namespace skiff::engine {
namespace {

const std::filesystem::path kLatinPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::filesystem::path kCjkPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// The error code overload makes an unreadable path count as not installed instead of throwing.
bool Installed(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body,
// ahead of any use of the font. The caller's semicolon ends the statement.
#define REQUIRE_FONT(path) \
  if (!Installed(path)) GTEST_SKIP() << "font " << (path).string() << " is not installed (install-deps)"
#define REQUIRE_HB_SHAPE()                                 \
  if (test::RunShell("command -v hb-shape").exitCode != 0) \
  GTEST_SKIP() << "hb-shape (libharfbuzz-bin) is not "     \
                  "installed"

// The cluster is the byte offset of the glyph's text. dx and dy shift the glyph from the pen
// without moving it; ax moves the pen for the next glyph.
struct HbGlyph {
  std::uint32_t glyph;
  std::size_t cluster;
  float dx, dy, ax;
};

// What hb-shape prints for the text at a pixel size, in pixels (its scale is 64 units a pixel,
// as ours is, so nothing is rounded on either side).
std::vector<HbGlyph> HbShape(const std::filesystem::path& font, const std::string& text, int pixelSize) {
  // Size 24 is passed as 1536, and a printed advance of 488 comes back as 7.625 pixels. Without
  // glyph names the output has numeric ids, and UTF-8 clusters are byte offsets, so both compare
  // directly with the layout's fields.
  const auto result = test::RunProcess(
      "hb-shape", {"--font-size=" + std::to_string(pixelSize * 64), "--face-index=0", "--output-format=json",
                   "--no-glyph-names", "--utf8-clusters", font.string(), text});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::vector<HbGlyph> glyphs;
  for (const auto& g : nlohmann::json::parse(result.output))
    glyphs.push_back({g["g"].get<std::uint32_t>(), g["cl"].get<std::size_t>(), g["dx"].get<float>() / 64.0f,
                      g["dy"].get<float>() / 64.0f, g["ax"].get<float>() / 64.0f});
  return glyphs;
}

// Settings under which a text without line breaks stays on one line and uses its own font alone,
// so that its glyphs can be compared one by one with another shaper's.
TextSettings OneLine(std::shared_ptr<Font> font, int size) {
  TextSettings settings;
  settings.font = std::move(font);
  settings.fontSize = size;
  settings.rect = {0, 0, 10000, 1000};
  settings.horizontalOverflow = HorizontalWrapMode::Overflow;
  settings.useFallback = false;
  return settings;
}

// A line's begin and end are byte offsets into the layout's text, the end exclusive. The pieces
// keep trailing spaces, while a newline belongs to neither line.
std::vector<std::string> LineTexts(const TextLayout& layout) {
  std::vector<std::string> lines;
  for (const auto& line : layout.lines) lines.push_back(layout.text.substr(line.begin, line.end - line.begin));
  return lines;
}

// The fallback font is shared by the whole process. Clearing it before each test keeps results
// from depending on the machine's fonts, and the reset afterwards undoes what a test installed for
// itself.
class TextLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { Font::SetSystemFallback(nullptr); }
  void TearDown() override { Font::ResetSystemFallback(); }
  // Returns null when the font is not installed, so a test calls REQUIRE_FONT before using the
  // result.
  static std::shared_ptr<Font> Latin() { return Installed(kLatinPath) ? Font::OpenFile(kLatinPath) : nullptr; }
  static std::shared_ptr<Font> Cjk() { return Installed(kCjkPath) ? Font::OpenFile(kCjkPath) : nullptr; }
};

TEST_F(TextLayoutTest, AdvancesAndPositionsEqualHbShape) {
  REQUIRE_HB_SHAPE();
  struct Case {
    std::filesystem::path font;
    std::string text;
    int size;
  } cases[] = {
      {kCjkPath, "Skiff 游戏 wraps", 24},
      {kLatinPath, "Skiff wraps", 24},                       // an ff ligature: one glyph for two characters
      {kLatinPath, "AVATAR Wolf, Tea.", 31},                 // kerning pairs
      {kLatinPath, "e\xCC\x81t\xC3\xA9", 24},                // a combining accent placed by the font
      {kLatinPath, "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", 24},  // Arabic: right to left, joined forms
  };
  for (const auto& c : cases) {
    // A skip here ends the whole test, so the cases behind the one whose font is absent don't run
    // either.
    if (!Installed(c.font)) GTEST_SKIP() << "font " << c.font.string() << " is not installed (install-deps)";
    SCOPED_TRACE(c.text);
    const auto expected = HbShape(c.font, c.text, c.size);
    const auto layout = LayOutText(c.text, OneLine(Font::OpenFile(c.font), c.size));
    ASSERT_EQ(layout.glyphs.size(), expected.size());
    // Glyphs are compared from left to right, for the Arabic text too, where the clusters run
    // backwards through the bytes. Advances are summed from 0, where the line starts.
    float pen = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(layout.glyphs[i].glyphIndex, expected[i].glyph);
      EXPECT_EQ(layout.glyphs[i].cluster, expected[i].cluster);
      EXPECT_FLOAT_EQ(layout.glyphs[i].advance, expected[i].ax);
      // The offset is added to the pen for this glyph alone; the pen itself moves on by the
      // advance. A mark can thus be shifted without pushing its neighbours away.
      EXPECT_FLOAT_EQ(layout.glyphs[i].origin.x, pen + expected[i].dx);
      EXPECT_FLOAT_EQ(layout.glyphs[i].origin.y, layout.lines[0].baseline + expected[i].dy);
      pen += expected[i].ax;
    }
  }
}

TEST_F(TextLayoutTest, AtlasBitmapsEqualFreeTypesOwnRendering) {
  REQUIRE_FONT(kCjkPath);
  auto font = Cjk();
  const auto layout = LayOutText("Skiff 游戏 wraps", OneLine(font, 24));
  ASSERT_EQ(layout.atlases.size(), 1u);
  const GlyphAtlas& atlas = *layout.atlases[0];
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  // A second, independent face on the same file. The face index and pixel size must match those of
  // the font under test, or the bitmaps would differ for reasons unrelated to the atlas.
  ASSERT_EQ(FT_New_Face(library, kCjkPath.c_str(), 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, 24);
  int drawn = 0;
  for (const auto& glyph : layout.glyphs) {
    SCOPED_TRACE(glyph.glyphIndex);
    // Each load overwrites the face's single glyph slot, so the bitmap must be compared before the
    // next turn of the loop.
    ASSERT_EQ(FT_Load_Glyph(face, glyph.glyphIndex, FT_LOAD_DEFAULT), 0);
    ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.width == 0) {
      EXPECT_EQ(glyph.atlas, -1);  // a space draws nothing
      continue;
    }
    ++drawn;
    ASSERT_EQ(glyph.atlas, 0);
    EXPECT_FLOAT_EQ(glyph.quad.width, static_cast<float>(bitmap.width));
    EXPECT_FLOAT_EQ(glyph.quad.height, static_cast<float>(bitmap.rows));
    // bitmap_left runs from the origin to the left edge, and bitmap_top from the baseline up to
    // the top row, hence the comparison with yMax.
    EXPECT_FLOAT_EQ(glyph.quad.x, glyph.origin.x + static_cast<float>(face->glyph->bitmap_left));
    EXPECT_FLOAT_EQ(glyph.quad.yMax(), glyph.origin.y + static_cast<float>(face->glyph->bitmap_top));
    // The uv rectangle names the atlas pixels; they hold FreeType's bitmap, row for row.
    const int x0 = static_cast<int>(std::lround(glyph.uv.x * static_cast<float>(atlas.width())));
    // Texture coordinates count up from the bottom, but coverage rows count down from the top. In
    // an atlas 256 high, a top edge at 0.75 is row 256 - 192 = 64.
    const int y0 = atlas.height() - static_cast<int>(std::lround(glyph.uv.w * static_cast<float>(atlas.height())));
    // Differences are counted so that a wrong glyph gives one failure, not one for each pixel.
    int differing = 0;
    // The two buffers have their own strides: the atlas steps by its width, FreeType's bitmap by
    // its pitch, which may be larger than the glyph's width.
    for (unsigned row = 0; row < bitmap.rows; ++row)
      for (unsigned column = 0; column < bitmap.width; ++column)
        if (atlas.coverage()[static_cast<std::size_t>(y0 + static_cast<int>(row)) *
                                 static_cast<std::size_t>(atlas.width()) +
                             static_cast<std::size_t>(x0) + column] !=
            bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column])
          ++differing;
    EXPECT_EQ(differing, 0);
  }
  // 5 + 2 + 5 glyphs, so this font draws "ff" as two, unlike the Latin font with its ligature.
  EXPECT_EQ(drawn, 12);  // every letter and both Han characters
  // The face belongs to the library and is released before it.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  // The texture is white with the coverage as its alpha.
  auto texture = layout.atlases[0]->texture();
  ASSERT_EQ(texture->width(), atlas.width());
  // Finds the first inked pixel, since comparing a blank one would also pass on a texture that was
  // never filled. A texture pixel has four bytes, alpha last.
  std::size_t inked = 0;
  while (atlas.coverage()[inked] == 0) ++inked;
  EXPECT_EQ(texture->pixels()[inked * 4 + 3], atlas.coverage()[inked]);
  EXPECT_EQ(texture->pixels()[inked * 4 + 0], 255);
}

// In the first CJK case five characters would fit, but the sixth is a comma that may not start a
// line, so the character before it moves down as well and four remain. The second line gives up
// its fifth character to the full stop in the same way.
TEST_F(TextLayoutTest, LinesBreakAtUax14OpportunitiesAndNeverBeforeClosingPunctuation) {
  REQUIRE_FONT(kLatinPath);
  REQUIRE_FONT(kCjkPath);
  struct Case {
    const char* name;
    std::shared_ptr<Font> font;
    std::string text;
    float width;
    std::vector<std::string> lines;
  } cases[] = {
      // At 24 px: The 44.64, quick 64.23, brown 74.11, fox 36.61, jumps 73.0, over 53.53, the 39.39,
      // lazy 48.17, dog. 52.78, a space 7.625 (hb-shape): 198.24, then 178.39, then 155.6.
      {"words in 200 px",
       Latin(),
       "The quick brown fox jumps over the lazy dog.",
       200,
       {"The quick brown ", "fox jumps over ", "the lazy dog."}},
      {"a hard break always breaks", Latin(), "fox\nover", 200, {"fox", "over"}},
      {"an empty line between two breaks", Latin(), "fox\n\nover", 200, {"fox", "", "over"}},
      // Every character 24 px. Five fit in 120, but no line may start with ，。！.
      {"CJK between characters", Cjk(), "我们的游戏，很好玩。真的！", 120, {"我们的游", "戏，很好", "玩。真的！"}},
      {"CJK without punctuation", Cjk(), "我们的游戏很好玩", 120, {"我们的游戏", "很好玩"}},
      // A word wider than the line breaks between graphemes: e + combining acute stays whole.
      {"a long word by graphemes",
       Latin(),
       "e\xCC\x81"
       "e\xCC\x81"
       "e\xCC\x81"
       "e\xCC\x81",
       32,
       {"e\xCC\x81"
        "e\xCC\x81",
        "e\xCC\x81"
        "e\xCC\x81"}},
      // Two graphemes fit in 32 px; the third line would start with ")", so it takes one less.
      {"no grapheme break before closing punctuation",
       Latin(),
       "\u00e9\u00e9\u00e9\u00e9)",
       32,
       {"\u00e9\u00e9", "\u00e9", "\u00e9)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextSettings settings;
    settings.font = c.font;
    settings.fontSize = 24;
    // Wrapping is left at its default, which these cases rely on, and the height of 1000 leaves
    // room for all the lines.
    settings.rect = {0, 0, c.width, 1000};
    settings.useFallback = false;
    const auto layout = LayOutText(c.text, settings);
    EXPECT_EQ(LineTexts(layout), c.lines);
    // The width leaves out trailing spaces: "The quick brown " is 198.24 pixels without its last
    // space and would be 205.87 with it, over the limit of 200. The small tolerance covers float
    // sums.
    for (const auto& line : layout.lines) EXPECT_LE(line.width, c.width + 0.01f);
  }
}

TEST_F(TextLayoutTest, TheNineAlignmentsPlaceTheBlockInTheRectangle) {
  REQUIRE_FONT(kLatinPath);
  auto font = Latin();
  // Spans 10 to 310 across and 20 to 120 upwards, away from the origin, so a forgotten offset
  // would show.
  const Rect rect{10, 20, 300, 100};
  const float width = 44.640625f;  // "The" at 24 px, from hb-shape
  const FontMetrics metrics = font->Metrics(24);
  const float height = metrics.lineHeight;
  // Left, centre and right: 10, then 10 + 255.36 / 2 = 137.68, then 310 - 44.64 = 265.36.
  const float lefts[] = {10, 10 + (300 - width) / 2, 310 - width};
  // Upper, middle and lower. These are the tops of the line, so the lowest one lies a line height
  // above the rectangle's bottom.
  const float tops[] = {120, 120 - (100 - height) / 2, 20 + height};
  // The anchors are numbered row by row: the remainder by 3 picks the column and the quotient the
  // row. Anchor 5 is column 2 and row 1, so right and middle.
  for (int anchor = 0; anchor < 9; ++anchor) {
    SCOPED_TRACE(anchor);
    TextSettings settings;
    settings.font = font;
    settings.fontSize = 24;
    settings.rect = rect;
    settings.alignment = static_cast<TextAnchor>(anchor);
    const auto layout = LayOutText("The", settings);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_FLOAT_EQ(layout.lines[0].width, width);
    EXPECT_FLOAT_EQ(layout.lines[0].x, lefts[anchor % 3]);
    EXPECT_FLOAT_EQ(layout.lines[0].top, tops[anchor / 3]);
    EXPECT_FLOAT_EQ(layout.lines[0].baseline, tops[anchor / 3] - metrics.ascender);
    // The origin is the pen position, so it equals the line's start whatever gap the glyph has
    // before its ink.
    EXPECT_FLOAT_EQ(layout.glyphs[0].origin.x, lefts[anchor % 3]);
  }
}

TEST_F(TextLayoutTest, LineSpacingTruncationAndOverflow) {
  REQUIRE_FONT(kLatinPath);
  auto font = Latin();
  const float lineHeight = font->Metrics(24).lineHeight;
  struct Case {
    const char* name;
    float spacing;
    VerticalWrapMode vertical;
    std::size_t lines;
    bool truncated;
  } cases[] = {
      {"truncated to the two that fit", 1.0f, VerticalWrapMode::Truncate, 2, true},
      {"overflow keeps all three", 1.0f, VerticalWrapMode::Overflow, 3, false},
      {"double spacing fits one", 2.0f, VerticalWrapMode::Truncate, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextSettings settings;
    settings.font = font;
    settings.fontSize = 24;
    settings.lineSpacing = c.spacing;
    settings.verticalOverflow = c.vertical;
    // Two and a half line heights hold two lines at single spacing but not three. At double
    // spacing a second line would need at least three line heights, so one remains.
    settings.rect = {0, 0, 400, lineHeight * 2.5f};
    const auto layout = LayOutText("one\ntwo\nthree", settings);
    ASSERT_EQ(layout.lines.size(), c.lines);
    EXPECT_EQ(layout.truncated, c.truncated);
    // Baselines fall as lines go down, so the earlier one is the larger. With a single line the
    // loop has nothing to compare.
    for (std::size_t i = 1; i < layout.lines.size(); ++i)
      EXPECT_FLOAT_EQ(layout.lines[i - 1].baseline - layout.lines[i].baseline, lineHeight * c.spacing);
  }
}

TEST_F(TextLayoutTest, BestFitChoosesTheLargestSizeThatFits) {
  REQUIRE_FONT(kLatinPath);
  auto font = Latin();
  struct Case {
    const char* name;
    float width, height;
    HorizontalWrapMode wrap;
  } cases[] = {
      {"wrapped paragraph", 200, 90, HorizontalWrapMode::Wrap},
      {"one line by width", 300, 500, HorizontalWrapMode::Overflow},
  };
  const std::string text = "The quick brown fox jumps over the lazy dog.";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextSettings settings;
    settings.font = font;
    settings.rect = {0, 0, c.width, c.height};
    settings.horizontalOverflow = c.wrap;
    settings.bestFit = true;
    settings.bestFitMinSize = 6;
    settings.bestFitMaxSize = 60;
    const auto layout = LayOutText(text, settings);
    // A size strictly between the limits shows that the search chose it, not that it stopped at a
    // bound.
    ASSERT_GT(layout.fontSize, 6);
    ASSERT_LT(layout.fontSize, 60);
    // Checks a size independently of the search, by a plain layout at that fixed size. Vertical
    // overflow makes the height that of the whole text; with truncation a size too large could
    // seem to fit. Width matters only without wrapping, since wrapped lines keep to the rectangle.
    auto fits = [&](int size) {
      TextSettings plain = settings;
      plain.bestFit = false;
      plain.fontSize = size;
      plain.verticalOverflow = VerticalWrapMode::Overflow;
      const auto at = LayOutText(text, plain);
      return at.height <= c.height && (c.wrap == HorizontalWrapMode::Wrap || at.width <= c.width);
    };
    EXPECT_TRUE(fits(layout.fontSize));
    // The chosen size fits and the next one does not, which makes it the largest.
    EXPECT_FALSE(fits(layout.fontSize + 1));
    EXPECT_FALSE(layout.truncated);
  }
  // Five pixels square is too small even for the minimum of 9, which is used all the same, not a
  // smaller size.
  TextSettings tiny;
  tiny.font = font;
  tiny.rect = {0, 0, 5, 5};
  tiny.bestFit = true;
  tiny.bestFitMinSize = 9;
  tiny.bestFitMaxSize = 30;
  EXPECT_EQ(LayOutText(text, tiny).fontSize, 9) << "nothing fits: the minimum";
}

TEST_F(TextLayoutTest, HanMissingInTheLatinFontComesFromTheSystemCjkFont) {
  REQUIRE_HB_SHAPE();
  REQUIRE_FONT(kLatinPath);
  REQUIRE_FONT(kCjkPath);
  // SetUp cleared the fallback, so it must be set here, before the layout that needs it.
  Font::SetSystemFallback(Cjk());
  auto settings = OneLine(Latin(), 24);
  settings.useFallback = true;
  const auto layout = LayOutText("Skiff 游戏", settings);
  const auto latin = HbShape(kLatinPath, "Skiff ", 24);  // one ligature glyph for ff
  // The whole string is shaped in the CJK font, though just the last two glyphs are used, so that
  // the clusters are offsets into the full text: 6 and 9, after the six bytes of "Skiff ".
  const auto han = HbShape(kCjkPath, "Skiff 游戏", 24);
  // Five glyphs for "Skiff " with its ligature, then one for each Han character, makes seven.
  ASSERT_EQ(layout.glyphs.size(), latin.size() + 2);
  for (std::size_t i = 0; i < latin.size(); ++i) {
    EXPECT_FALSE(layout.glyphs[i].fallback);
    EXPECT_EQ(layout.glyphs[i].glyphIndex, latin[i].glyph);
  }
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& glyph = layout.glyphs[latin.size() + i];
    const auto& expected = han[han.size() - 2 + i];
    EXPECT_TRUE(glyph.fallback);
    EXPECT_FALSE(glyph.missing);
    EXPECT_EQ(glyph.glyphIndex, expected.glyph);
    EXPECT_EQ(glyph.cluster, expected.cluster);
    EXPECT_FLOAT_EQ(glyph.advance, expected.ax);
  }
  ASSERT_EQ(layout.atlases.size(), 2u) << "one atlas per font";
  // A glyph names its atlas by index into the layout's list. The first glyph and the last come
  // from different fonts, so the atlases must differ.
  EXPECT_NE(layout.atlases[static_cast<std::size_t>(layout.glyphs[0].atlas)],
            layout.atlases[static_cast<std::size_t>(layout.glyphs.back().atlas)]);

  // The system fallback is still set, so this shows that the setting alone is enough to leave it
  // out.
  settings.useFallback = false;
  const auto alone = LayOutText("Skiff 游戏", settings);
  EXPECT_TRUE(alone.glyphs.back().missing) << "without the fallback the Han character is missing";
}

TEST_F(TextLayoutTest, ACharacterNoFontHasDrawsTheDefinedBox) {
  REQUIRE_HB_SHAPE();
  REQUIRE_FONT(kLatinPath);
  REQUIRE_FONT(kCjkPath);
  Font::SetSystemFallback(Cjk());
  auto settings = OneLine(Latin(), 32);
  settings.useFallback = true;
  const std::string unassigned = "\xF4\x8F\xBF\xBD";  // U+10FFFD, in neither font
  const auto layout = LayOutText("a" + unassigned, settings);
  ASSERT_EQ(layout.glyphs.size(), 2u);
  const LaidGlyph& box = layout.glyphs[1];
  EXPECT_TRUE(box.missing);
  // The box stands in the text's own font, although a fallback was available and asked as well.
  EXPECT_FALSE(box.fallback);
  const float advance = HbShape(kLatinPath, unassigned, 32)[0].ax;  // .notdef's own advance
  EXPECT_FLOAT_EQ(box.advance, advance);
  // A tenth of the advance stays free on either side: an advance of 19.2 gives an inset of 2 and a
  // width of 19 - 4 = 15. The height is seven tenths of the ascender, rounded to whole pixels.
  const int inset = static_cast<int>(std::lround(advance / 10));
  const int width = static_cast<int>(std::lround(advance)) - 2 * inset;
  const int height = static_cast<int>(std::lround(settings.font->Metrics(32).ascender * 0.7f));
  EXPECT_FLOAT_EQ(box.quad.x, box.origin.x + static_cast<float>(inset));
  EXPECT_FLOAT_EQ(box.quad.y, box.origin.y) << "it stands on the baseline";
  EXPECT_FLOAT_EQ(box.quad.width, static_cast<float>(width));
  EXPECT_FLOAT_EQ(box.quad.height, static_cast<float>(height));
  // A two-pixel stroke at 32 px, nothing inside.
  const GlyphAtlas& atlas = *layout.atlases[static_cast<std::size_t>(box.atlas)];
  const int x0 = static_cast<int>(std::lround(box.uv.x * static_cast<float>(atlas.width())));
  // The same flip as for ordinary glyphs: the uv's upper edge counts from the bottom, the rows
  // from the top.
  const int y0 = atlas.height() - static_cast<int>(std::lround(box.uv.w * static_cast<float>(atlas.height())));
  // Reads the box's coverage by its own coordinates, with 0, 0 at its top left pixel.
  auto at = [&](int x, int y) {
    return atlas.coverage()[static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(atlas.width()) +
                            static_cast<std::size_t>(x0 + x)];
  };
  // The stroke covers pixels 0 and 1 from each edge, so pixel 2 is already empty. On the far side
  // that makes width - 2 inked and width - 3 empty, and the same holds for the rows.
  EXPECT_EQ(at(0, 0), 255);
  EXPECT_EQ(at(1, height / 2), 255);
  EXPECT_EQ(at(2, height / 2), 0);
  EXPECT_EQ(at(width / 2, height / 2), 0);
  EXPECT_EQ(at(width - 2, height - 2), 255);
  EXPECT_EQ(at(width - 3, height - 3), 0);
}

TEST_F(TextLayoutTest, AtlasGrowsKeepingItsGlyphsAndIsTheSameEveryTime) {
  REQUIRE_FONT(kCjkPath);
  std::string many;
  // These code points take three bytes: the top four bits, then twice six. U+4E00 becomes E4 B8
  // 80.
  for (char32_t c = 0x4E00; c < 0x4E00 + 120; ++c) {  // 120 Han characters, UTF-8 by hand
    many += static_cast<char>(0xE0 | (c >> 12));
    many += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    many += static_cast<char>(0x80 | (c & 0x3F));
  }
  auto font = Cjk();
  const auto first = LayOutText("游戏", OneLine(font, 48));
  // A copy, not a reference, since the atlas's own coverage changes when it grows.
  const auto firstPixels = first.atlases[0]->coverage();
  EXPECT_FALSE(first.Stale());
  // 120 characters of about 48 by 48 pixels need some 276,000 pixels, far more than the 65,536 of
  // the initial atlas, so growth is certain.
  const auto grown = LayOutText(many, OneLine(font, 48));
  ASSERT_EQ(grown.atlases[0], first.atlases[0]) << "one atlas per font and size";
  const GlyphAtlas& atlas = *grown.atlases[0];
  EXPECT_GT(atlas.generation(), 0u);
  EXPECT_GT(atlas.width() * atlas.height(), GlyphAtlas::kInitialSide * GlyphAtlas::kInitialSide);
  EXPECT_TRUE(first.Stale()) << "its texture coordinates were taken before the growth";
  EXPECT_FALSE(grown.Stale());
  // The first glyphs' pixels stayed where they were (their old coordinates were of a 256 x 256 atlas).
  for (const auto& glyph : first.glyphs) {
    // The first layout's coordinates are fractions of the initial side; multiplying by the present
    // width would point at other pixels.
    const int x0 = static_cast<int>(std::lround(glyph.uv.x * GlyphAtlas::kInitialSide));
    const int y0 = GlyphAtlas::kInitialSide - static_cast<int>(std::lround(glyph.uv.w * GlyphAtlas::kInitialSide));
    // The same x and y are looked up in both images, each with its own row length, because growth
    // changes the stride but not the distance from the top left corner.
    for (int y = y0; y < y0 + static_cast<int>(glyph.quad.height); ++y)
      for (int x = x0; x < x0 + static_cast<int>(glyph.quad.width); ++x)
        ASSERT_EQ(atlas.coverage()[static_cast<std::size_t>(y * atlas.width() + x)],
                  firstPixels[static_cast<std::size_t>(y * GlyphAtlas::kInitialSide + x)]);
  }
  // Another font object, the same requests: the same image.
  auto again = Cjk();
  // The short text goes first here too, because the order of requests decides where glyphs are
  // packed. The result isn't needed; the font keeps the atlas for the next call.
  LayOutText("游戏", OneLine(again, 48));
  const auto repeated = LayOutText(many, OneLine(again, 48));
  EXPECT_EQ(repeated.atlases[0]->coverage(), atlas.coverage());
}

TEST_F(TextLayoutTest, PreferredSizeIsTheUnwrappedWidthAndTheWrappedHeight) {
  REQUIRE_FONT(kLatinPath);
  auto font = Latin();
  TextSettings settings;
  settings.font = font;
  settings.fontSize = 24;
  settings.rect = {0, 0, 200, 10};  // too low for the text: truncation does not apply
  const TextSpan span{"The quick brown fox jumps over the lazy dog."};
  const std::span<const TextSpan> spans(&span, 1);
  // The reference width is measured with overflow both ways. The settings then go back to wrapping
  // and truncating, to show that PreferredWidth ignores them.
  settings.horizontalOverflow = HorizontalWrapMode::Overflow;
  settings.verticalOverflow = VerticalWrapMode::Overflow;
  const float oneLine = LayOutText(spans, settings).width;
  settings.horizontalOverflow = HorizontalWrapMode::Wrap;
  settings.verticalOverflow = VerticalWrapMode::Truncate;
  EXPECT_FLOAT_EQ(PreferredWidth(spans, settings), oneLine);
  // More than twice the rectangle's 200 pixels, so no wrapped line could have given this width.
  EXPECT_GT(oneLine, 400.0f);
  // Three lines, though the rectangle is just 10 high: the width of 200 sets the wrapping and the
  // height cuts nothing.
  EXPECT_FLOAT_EQ(PreferredHeight(spans, settings), 3 * font->Metrics(24).lineHeight);
}

TEST_F(TextLayoutTest, SpansKeepTheirColourSizeAndTag) {
  REQUIRE_FONT(kLatinPath);
  auto font = Latin();
  // The second span's size of 0 means the settings' size, here 20, as the second atlas confirms
  // below. Tags pass through to the glyphs unchanged.
  const TextSpan spans[] = {{"big ", {1, 0, 0, 1}, 40, FontStyle::Bold, 7},
                            {"small", {0, 0, 1, 1}, 0, FontStyle::Normal, -1}};
  TextSettings settings;
  settings.font = font;
  settings.fontSize = 20;
  settings.rect = {0, 0, 1000, 1000};
  const auto layout = LayOutText(spans, settings);
  ASSERT_EQ(layout.lines.size(), 1u);
  EXPECT_FLOAT_EQ(layout.lines[0].height, font->Metrics(40).lineHeight) << "the tallest span sets the line";
  EXPECT_EQ(layout.glyphs.front().tag, 7);
  EXPECT_EQ(layout.glyphs.front().color.r, 1.0f);
  EXPECT_EQ(layout.glyphs.back().tag, -1);
  EXPECT_EQ(layout.glyphs.back().color.b, 1.0f);
  // The spans differ in size and style, so each gets its own atlas, listed in the order of first
  // use.
  ASSERT_EQ(layout.atlases.size(), 2u);
  EXPECT_EQ(layout.atlases[0]->pixelSize(), 40);
  EXPECT_EQ(layout.atlases[0]->style(), FontStyle::Bold);
  EXPECT_EQ(layout.atlases[1]->pixelSize(), 20);
}

TEST_F(TextLayoutTest, InvalidUtf8BytesAreEachOneReplacementCharacter) {
  REQUIRE_FONT(kLatinPath);
  const auto settings = OneLine(Latin(), 24);
  // Laid out by itself to learn which glyph this font uses for U+FFFD, so that no index is fixed
  // in the test.
  const auto replacement = LayOutText("\xEF\xBF\xBD", settings);  // U+FFFD itself
  ASSERT_EQ(replacement.glyphs.size(), 1u);
  const auto layout = LayOutText("a\xFF\xC3(b\xE6\x88", settings);
  ASSERT_EQ(layout.glyphs.size(), 7u);  // the cut-off three-byte sequence is two bytes, two characters
  // Each of the seven characters, valid or not, takes one byte, so the clusters count 0 to 6
  // without a gap.
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(layout.glyphs[i].cluster, i);
  // These are FF, C3 and the two bytes of the cut-off sequence. C3 would start a pair, but "("
  // can't continue it, so C3 stands alone and the bracket at 3 keeps its own glyph.
  for (std::size_t i : {1u, 2u, 5u, 6u}) EXPECT_EQ(layout.glyphs[i].glyphIndex, replacement.glyphs[0].glyphIndex) << i;
  EXPECT_NE(layout.glyphs[3].glyphIndex, replacement.glyphs[0].glyphIndex);
}

TEST(Font, UnreadableBytesAreRefusedNamingTheFont) {
  // The last string needs its explicit length: it begins with a zero byte, at which a plain C
  // string would end.
  for (const std::string& bytes : {std::string(), std::string("not a font at all"), std::string("\0\1\0\0\0\0", 6)}) {
    try {
      Font::Open(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), 0, "Title.ttf");
      // Reached only if Open did not throw. The name passed in must appear in the message, as the
      // bytes alone wouldn't tell which font failed.
      ADD_FAILURE() << "opened " << bytes.size() << " bytes";
    } catch (const FontError& e) {
      EXPECT_NE(std::string(e.what()).find("Title.ttf: not a readable font"), std::string::npos) << e.what();
    }
  }
  // The skip stands this far down so that the refusals above are checked even without the font.
  if (!Installed(kCjkPath)) GTEST_SKIP() << "font " << kCjkPath.string() << " is not installed (install-deps)";
  // A collection: its faces are counted and opened by index; an index past them is refused.
  std::ifstream in(kCjkPath, std::ios::binary);
  const std::vector<std::uint8_t> collection((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Two faces make 0 and 1 the valid indices. The differing family names show that the index
  // really selects the face, and 2 is the first one refused.
  EXPECT_EQ(Font::FaceCount(collection, "wqy"), 2);
  EXPECT_EQ(Font::Open(collection, 0, "wqy")->familyName(), "WenQuanYi Micro Hei");
  EXPECT_EQ(Font::Open(collection, 1, "wqy")->familyName(), "WenQuanYi Micro Hei Mono");
  EXPECT_THROW(Font::Open(collection, 2, "wqy"), FontError);
}

}  // namespace
}  // namespace skiff::engine
