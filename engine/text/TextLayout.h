// Text layout: styled UTF-8 spans into lines of positioned glyphs inside a rectangle, as plain
// data a mesh builder turns into quads.
//
// How it works, in order:
//  1. The spans' texts are joined; each code point takes a font: the text's font when it has a
//     glyph for it, else the system CJK fallback when that has one, else the text's font, whose
//     missing glyph is drawn as the atlas's missing-glyph box. Combining marks, joiners and
//     variation selectors stay with the font of the character before them.
//  2. Runs of one span, one font and one script (ICU's script of each code point; common and
//     inherited characters join their neighbours' run) are shaped by HarfBuzz in the script's
//     direction, with the whole text as context. Clusters are byte offsets into the joined text.
//  3. Lines break at ICU's UAX #14 opportunities (mandatory ones always): greedily, the longest
//     stretch whose width without trailing white space fits. A stretch without an opportunity
//     that is wider than the line breaks between grapheme clusters (ICU's), never so that a
//     line starts with closing punctuation ("，。！？、）" and the like: UAX #14's CL, CP, EX, IS
//     classes), and never with less than one grapheme on a line.
//  4. A line is as tall as its tallest span's line height (the font's ascender - descender +
//     line gap at that size) times lineSpacing; its baseline is its top minus that span's
//     ascender. Lines stack down from the block's top; the block is placed by the alignment's
//     row, each line by its column. Truncation keeps the lines that fit the rectangle's height.
//  5. Best fit, when on, lays out at the largest size between the minimum and maximum for which
//     the block fits the rectangle (wrapping as set, width too when not wrapping), by bisection;
//     at the minimum when none fits.
// Coordinates are the rectangle's own: x right, y up (the rectangle is given as x, y, width,
// height with y its bottom edge). Only RTL runs are shaped right to left; lines are not reordered
// as a full bidirectional algorithm would.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/text/Font.h"
#include "engine/text/TextAnchor.h"

namespace skiff::engine {

class GlyphAtlas;

enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

// A stretch of text in one style. size 0 takes the settings' size; tag is the caller's own
// (rich text numbers its links with it) and comes back on every glyph of the span.
struct TextSpan {
  std::string text;
  Color color{1, 1, 1, 1};
  int size = 0;
  FontStyle style = FontStyle::Normal;
  int tag = -1;
};

struct TextSettings {
  std::shared_ptr<Font> font;  // nullptr: the system fallback font alone
  int fontSize = 14;
  float lineSpacing = 1.0f;
  TextAnchor alignment = TextAnchor::UpperLeft;
  Rect rect;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  bool bestFit = false;
  int bestFitMinSize = 10;
  int bestFitMaxSize = 40;
  bool useFallback = true;  // whether the system CJK font fills in glyphs the font lacks
};

// One shaped glyph. origin is its pen position on the baseline; quad the rectangle its bitmap
// covers (empty for white space and glyphs without ink) with uv into atlases[atlas].
struct LaidGlyph {
  std::uint32_t glyphIndex = 0;
  std::size_t cluster = 0;  // byte offset of its first character in the joined text
  Vector2 origin;
  float advance = 0;
  Rect quad;
  Vector4 uv;  // xMin, yMin, xMax, yMax
  Color color{1, 1, 1, 1};
  int atlas = -1;  // -1: nothing to draw
  int span = 0;
  int tag = -1;
  int line = 0;
  bool missing = false;   // no font has the character: quad is the missing-glyph box
  bool fallback = false;  // drawn from the system CJK font
};

struct TextLine {
  std::size_t firstGlyph = 0, glyphCount = 0;  // into glyphs, in visual order
  std::size_t begin = 0, end = 0;              // byte range of the joined text, end exclusive
  float x = 0;                                 // left edge after alignment
  float top = 0, baseline = 0, height = 0;
  float width = 0;  // without trailing white space
};

struct TextLayout {
  std::string text;  // the spans' texts joined
  std::vector<TextLine> lines;
  std::vector<LaidGlyph> glyphs;
  std::vector<std::shared_ptr<GlyphAtlas>> atlases;
  std::vector<std::uint32_t> atlasGenerations;  // each atlas's generation when laid out
  int fontSize = 0;                             // the size used (best fit's choice)
  float width = 0;                              // the widest line
  float height = 0;                             // the lines' heights summed
  bool truncated = false;                       // lines were dropped to fit the height

  // Whether an atlas grew since, so the texture coordinates are out of date: lay out again.
  bool Stale() const;
};

TextLayout LayOutText(std::span<const TextSpan> spans, const TextSettings& settings);
TextLayout LayOutText(std::string_view text, const TextSettings& settings, Color color = {1, 1, 1, 1});

// The width the text needs on one line per hard line break, and the height it needs wrapped at
// the settings' rectangle width (at the settings' size: best fit and truncation do not apply).
float PreferredWidth(std::span<const TextSpan> spans, const TextSettings& settings);
float PreferredHeight(std::span<const TextSpan> spans, const TextSettings& settings);

}  // namespace skiff::engine
