// GlyphAtlas: the rasterised glyphs of one font at one pixel size and style, packed into one
// coverage image that a text mesh samples.
//
// Glyphs are rasterised by FreeType on first use and placed by a shelf packer: left to right in
// rows as tall as the row's tallest glyph, one pixel of empty border around each. When a glyph
// fits nowhere the image doubles (height first while it is not taller than wide, then width) up
// to 4096 pixels a side; existing glyphs keep their pixel places, but their texture coordinates
// change, so `generation()` counts the growths and a layout made before one is stale. The same
// glyphs asked in the same order always give the same image: nothing depends on time or memory
// addresses.
//
// The missing-glyph box, drawn for a character that no font has: a hollow rectangle standing on
// the baseline inside the advance of the face's own .notdef glyph, inset by a tenth of that
// advance on each side (at least two pixels wide), 0.7 of the ascender tall (at least two pixels),
// its stroke a sixteenth of the pixel size (at least one pixel), fully covered; inside it nothing.
//
// Pixel rows run top first, as in Texture; texture coordinates have their origin at the lower
// left, as a Sprite's do.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "engine/text/Font.h"

namespace skiff::engine {

class Texture;

// One glyph's place in the atlas and how it sits on the pen position: its bitmap's left edge is
// bearingX right of the pen, its top row bearingY above the baseline.
struct AtlasGlyph {
  int x = 0, y = 0;  // top-left pixel in the atlas
  int width = 0, height = 0;
  int bearingX = 0, bearingY = 0;
};

class GlyphAtlas {
 public:
  static constexpr std::uint32_t kMissingGlyph = 0xFFFFFFFFu;
  static constexpr int kInitialSide = 256;
  static constexpr int kMaxSide = 4096;

  GlyphAtlas(std::shared_ptr<text_internal::FontCore> core, int pixelSize, FontStyle style);
  ~GlyphAtlas();

  int pixelSize() const { return pixelSize_; }
  FontStyle style() const { return style_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Growths so far: texture coordinates handed out before the last one are out of date.
  std::uint32_t generation() const { return generation_; }
  // Changes to the pixels so far (new glyphs or growth).
  std::uint32_t revision() const { return revision_; }

  // Coverage 0..255, one byte a pixel, width() * height(), top row first.
  const std::vector<std::uint8_t>& coverage() const { return coverage_; }
  // The atlas as an RGBA8 texture: white, alpha = coverage. Rebuilt only after a change.
  std::shared_ptr<Texture> texture();

  // The glyph of this face by glyph index, rasterised and packed on first use. A glyph that
  // does not fit even a full-sized atlas comes back empty (nothing drawn).
  const AtlasGlyph& Glyph(std::uint32_t glyphIndex);
  // The missing-glyph box (above).
  const AtlasGlyph& MissingBox();
  // (xMin, yMin, xMax, yMax) in 0..1 of the atlas as it is now.
  Vector4 UV(const AtlasGlyph& glyph) const;

 private:
  const AtlasGlyph& Find(std::uint32_t glyphIndex);
  const AtlasGlyph& Place(std::uint32_t key, int width, int height, int bearingX, int bearingY,
                          const std::uint8_t* rows, int pitch);
  bool FindPlace(int width, int height, int& x, int& y);
  void Grow();

  std::shared_ptr<text_internal::FontCore> core_;
  int pixelSize_;
  FontStyle style_;
  int width_ = kInitialSide;
  int height_ = kInitialSide;
  std::vector<std::uint8_t> coverage_;
  std::unordered_map<std::uint32_t, AtlasGlyph> glyphs_;  // nodes: references handed out stay valid
  std::vector<const AtlasGlyph*> byIndex_;                // into glyphs_: the lookup of every drawn glyph
  // The shelf packer: rows from the top, the open row at the bottom.
  int shelfY_ = 0;
  int shelfHeight_ = 0;
  int shelfX_ = 0;
  std::uint32_t generation_ = 0;
  std::uint32_t revision_ = 0;
  std::shared_ptr<Texture> texture_;
  std::uint32_t textureRevision_ = ~0u;
};

}  // namespace skiff::engine
