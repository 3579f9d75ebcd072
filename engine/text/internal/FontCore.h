// The libraries' objects behind one Font: FreeType's face and HarfBuzz's face over the same
// bytes, and one HarfBuzz font per pixel size. Seen only by engine/text's own sources.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <map>
#include <string>
#include <vector>

namespace skiff::engine::text_internal {

struct FontCore {
  std::string name;
  int faceIndex = 0;
  std::vector<std::uint8_t> bytes;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_blob_t* blob = nullptr;
  hb_face_t* hbFace = nullptr;
  std::map<int, hb_font_t*> fonts;  // by pixel size
  // Whether the face maps a code point of the first plane: 0 not asked yet, 1 no, 2 yes. Layout
  // asks for every character of every text; FreeType's lookup costs more than shaping one.
  std::vector<std::uint8_t> mapsBmp;
  std::map<int, hb_font_extents_t> extents;  // by pixel size: every line of every layout asks

  FontCore() = default;
  FontCore(const FontCore&) = delete;
  FontCore& operator=(const FontCore&) = delete;
  ~FontCore();

  // HarfBuzz's font at a pixel size: 64 units a pixel, the font's own (OpenType) functions.
  hb_font_t* ShapingFont(int pixelSize);
  // Sets the FreeType face to a pixel size before rasterising.
  void SetPixelSize(int pixelSize);
};

}  // namespace skiff::engine::text_internal
