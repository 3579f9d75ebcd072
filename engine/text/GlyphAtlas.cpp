/*
 * Turns a glyph index into an entry of one growing coverage image, doing the costly work once per
 * glyph. Glyph() answers repeats from a pointer table; a miss goes through Find(), which renders
 * with FreeType, and Place(), which packs the pixels and stores the entry. MissingBox() draws its
 * own pixels but joins the same path at Place(). Place() calls Grow() until FindPlace() succeeds
 * or both sides are at their limit. New pixels and growth raise revision_, which tells texture()
 * that its image is old.
 */
#include "engine/text/GlyphAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>

#include "engine/text/internal/FontCore.h"
#include "engine/texture/Texture.h"

namespace skiff::engine {
namespace {
constexpr int kPadding = 1;
// Stored for glyphs that cannot be loaded, rendered or placed, so a failure is cached too and not
// tried again on each draw.
const AtlasGlyph kEmpty{};
}  // namespace

GlyphAtlas::GlyphAtlas(std::shared_ptr<text_internal::FontCore> core, int pixelSize, FontStyle style)
    : core_(std::move(core)), pixelSize_(pixelSize), style_(style) {
  coverage_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
}

GlyphAtlas::~GlyphAtlas() = default;

// byIndex_ holds plain pointers into glyphs_, which stay good because unordered_map nodes don't
// move on rehash and entries are not erased here. Indices above 0xFFFF go through the hash lookup
// each time, which keeps one huge index from inflating the table.
const AtlasGlyph& GlyphAtlas::Glyph(std::uint32_t glyphIndex) {
  if (glyphIndex < byIndex_.size() && byIndex_[glyphIndex] != nullptr) return *byIndex_[glyphIndex];
  const AtlasGlyph& glyph = Find(glyphIndex);
  if (glyphIndex <= 0xFFFF) {  // glyph indices are 16 bits in the fonts themselves
    if (glyphIndex >= byIndex_.size()) byIndex_.resize(glyphIndex + 1, nullptr);
    byIndex_[glyphIndex] = &glyph;
  }
  return glyph;
}

const AtlasGlyph& GlyphAtlas::Find(std::uint32_t glyphIndex) {
  if (auto found = glyphs_.find(glyphIndex); found != glyphs_.end()) return found->second;
  FT_Face face = core_->face;
  // The face belongs to the shared core and has one current size, so it must be set before each
  // load: an atlas of another size may have used it last.
  core_->SetPixelSize(pixelSize_);
  const bool synthesised = style_ != FontStyle::Normal;
  // Slanting and thickening work on outlines, so a synthesised style refuses the font's embedded
  // bitmaps.
  if (FT_Load_Glyph(face, glyphIndex, synthesised ? FT_LOAD_NO_BITMAP : FT_LOAD_DEFAULT))
    return glyphs_[glyphIndex] = kEmpty;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (style_ == FontStyle::Italic || style_ == FontStyle::BoldAndItalic) FT_GlyphSlot_Oblique(slot);
    if (style_ == FontStyle::Bold || style_ == FontStyle::BoldAndItalic) FT_GlyphSlot_Embolden(slot);
  }
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
    return glyphs_[glyphIndex] = kEmpty;
  const FT_Bitmap& bitmap = slot->bitmap;
  const int width = static_cast<int>(bitmap.width);
  const int height = static_cast<int>(bitmap.rows);
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // FreeType's rows are pitch bytes apart, which need not equal the width, so they are repacked
    // tightly. Mono rows hold eight pixels a byte, leftmost in the high bit: x = 10 tests 0x20 of
    // source[1].
    const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    for (int x = 0; x < width; ++x) {
      std::uint8_t value = 0;
      if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) value = source[x];
      else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) value = (source[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
      rows[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = value;
    }
  }
  return Place(glyphIndex, width, height, slot->bitmap_left, slot->bitmap_top, rows.data(), width);
}

const AtlasGlyph& GlyphAtlas::MissingBox() {
  if (auto found = glyphs_.find(kMissingGlyph); found != glyphs_.end()) return found->second;
  hb_font_t* font = core_->ShapingFont(pixelSize_);
  // HarfBuzz values are in 64ths of a pixel. At pixel size 20, an advance of 1280 (20 px) and an
  // ascender of 1152 (18 px) give inset 2, width 16, height 13 and stroke 1.
  const float advance = static_cast<float>(hb_font_get_glyph_h_advance(font, 0)) / 64.0f;
  hb_font_extents_t extents{};
  hb_font_get_h_extents(font, &extents);
  const float ascender = static_cast<float>(extents.ascender) / 64.0f;
  const int inset = static_cast<int>(std::lround(advance / 10.0f));
  const int width = std::max(2, static_cast<int>(std::lround(advance)) - 2 * inset);
  const int height = std::max(2, static_cast<int>(std::lround(ascender * 0.7f)));
  const int stroke = std::max(1, static_cast<int>(std::lround(static_cast<float>(pixelSize_) / 16.0f)));
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (x < stroke || y < stroke || x >= width - stroke || y >= height - stroke)
        rows[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = 255;
  return Place(kMissingGlyph, width, height, inset, height, rows.data(), width);
}

const AtlasGlyph& GlyphAtlas::Place(std::uint32_t key, int width, int height, int bearingX, int bearingY,
                                    const std::uint8_t* rows, int pitch) {
  AtlasGlyph glyph;
  glyph.bearingX = bearingX;
  glyph.bearingY = bearingY;
  // A glyph without pixels, such as a space, keeps its bearings but takes no room and leaves
  // revision_ alone.
  if (width <= 0 || height <= 0) return glyphs_[key] = glyph;
  int x = 0, y = 0;
  // Ends because each Grow() doubles a side until both reach kMaxSide. The copy below reads width_
  // after the loop, since growth may have changed the row length.
  while (!FindPlace(width, height, x, y)) {
    if (width_ >= kMaxSide && height_ >= kMaxSide) return glyphs_[key] = kEmpty;
    Grow();
  }
  glyph.x = x;
  glyph.y = y;
  glyph.width = width;
  glyph.height = height;
  for (int row = 0; row < height; ++row)
    std::copy_n(rows + static_cast<std::ptrdiff_t>(row) * pitch, width,
                coverage_.begin() + static_cast<std::ptrdiff_t>(y + row) * width_ + x);
  ++revision_;
  return glyphs_[key] = glyph;
}

bool GlyphAtlas::FindPlace(int width, int height, int& x, int& y) {
  const int cellWidth = width + 2 * kPadding;
  const int cellHeight = height + 2 * kPadding;
  // Tested before the row is closed, so a glyph wider than the whole image leaves the open row
  // usable after growth.
  if (cellWidth > width_) return false;
  if (shelfX_ + cellWidth > width_) {
    shelfY_ += shelfHeight_;
    shelfX_ = 0;
    shelfHeight_ = 0;
  }
  if (shelfY_ + cellHeight > height_) return false;
  // In a fresh atlas a 10x12 glyph takes a 12x14 cell and lands at (1, 1); the next one in that
  // row starts at x = 13.
  x = shelfX_ + kPadding;
  y = shelfY_ + kPadding;
  shelfX_ += cellWidth;
  shelfHeight_ = std::max(shelfHeight_, cellHeight);
  return true;
}

void GlyphAtlas::Grow() {
  // From 256x256 the sizes run 256x512, 512x512, 512x1024 and so on. Place() calls this only while
  // a side is below kMaxSide.
  const int newWidth = (height_ <= width_ && height_ < kMaxSide) || width_ >= kMaxSide ? width_ : width_ * 2;
  const int newHeight = newWidth == width_ ? height_ * 2 : height_;
  std::vector<std::uint8_t> grown(static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight), 0);
  // Copied row by row because a wider image has a longer row; the added area stays zero.
  for (int row = 0; row < height_; ++row)
    std::copy_n(coverage_.begin() + static_cast<std::ptrdiff_t>(row) * width_, width_,
                grown.begin() + static_cast<std::ptrdiff_t>(row) * newWidth);
  coverage_ = std::move(grown);
  width_ = newWidth;
  height_ = newHeight;
  ++generation_;
  ++revision_;
}

Vector4 GlyphAtlas::UV(const AtlasGlyph& glyph) const {
  const float w = static_cast<float>(width_);
  const float h = static_cast<float>(height_);
  // Flips y. In a 256x256 atlas a 10x12 glyph at (1, 1) gives (1/256, 243/256, 11/256, 255/256).
  return {static_cast<float>(glyph.x) / w, static_cast<float>(height_ - glyph.y - glyph.height) / h,
          static_cast<float>(glyph.x + glyph.width) / w, static_cast<float>(height_ - glyph.y) / h};
}

std::shared_ptr<Texture> GlyphAtlas::texture() {
  if (texture_ && textureRevision_ == revision_) return texture_;
  std::vector<std::uint8_t> rgba(coverage_.size() * 4);
  for (std::size_t i = 0; i < coverage_.size(); ++i) {
    rgba[i * 4 + 0] = 255;
    rgba[i * 4 + 1] = 255;
    rgba[i * 4 + 2] = 255;
    rgba[i * 4 + 3] = coverage_[i];
  }
  // Each rebuild makes a new Texture, so a pointer taken earlier still shows the older pixels.
  texture_ = std::make_shared<Texture>(width_, height_, std::move(rgba),
                                       "GlyphAtlas " + core_->name + " " + std::to_string(pixelSize_));
  textureRevision_ = revision_;
  return texture_;
}

}  // namespace skiff::engine
