// Font: one face of a TrueType or OpenType file (or of a collection, by face index), held in
// memory, with its metrics, its glyph coverage and one glyph atlas per pixel size and style.
//
// The file's bytes are opened twice over the same memory: by FreeType, which rasterises the
// glyphs into the atlases, and by HarfBuzz, which shapes with the font's own tables at a scale of
// 64 units a pixel. Advances and positions are therefore the font's unhinted design metrics,
// while the bitmaps are FreeType's normal rendering. Neither library's header is seen here.
//
// A font opened from bytes that no library can read is refused with FontError naming the font.
// `SystemFallback()` is the system's CJK font (fontconfig's choice of WenQuanYi Micro Hei, else
// the known path of fonts-wqy-microhei, face 0), looked up once; layout uses it only for the
// characters the text's own font lacks. Main thread only: FreeType faces are not shared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace skiff::engine {

class GlyphAtlas;
namespace text_internal {
struct FontCore;
}

class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Synthesised styles: bold thickens the outline, italic slants it. Each has its own atlas.
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

// Vertical metrics at one pixel size, in pixels: ascender above the baseline (positive),
// descender below it (negative), lineHeight the distance from one baseline to the next.
struct FontMetrics {
  float ascender = 0;
  float descender = 0;
  float lineHeight = 0;
};

class Font {
 public:
  // Face `faceIndex` of the file in `bytes`; `name` is what errors call it (the entry or path).
  static std::shared_ptr<Font> Open(std::vector<std::uint8_t> bytes, int faceIndex, std::string name);
  static std::shared_ptr<Font> OpenFile(const std::filesystem::path& path, int faceIndex = 0);
  // How many faces the file holds (1 for a plain font file). Throws FontError.
  static int FaceCount(std::span<const std::uint8_t> bytes, const std::string& name);

  // The system's CJK font, nullptr when none is installed. Looked up on first use.
  static std::shared_ptr<Font> SystemFallback();
  // Replaces the fallback (nullptr: none) for tools and tests that must not depend on the system.
  static void SetSystemFallback(std::shared_ptr<Font> font);
  // Forgets a replacement: the next SystemFallback() looks the system's font up again.
  static void ResetSystemFallback();

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& name() const;
  int faceIndex() const;
  std::string familyName() const;
  // Whether the face maps the code point to a glyph of its own.
  bool HasGlyph(char32_t codePoint) const;
  FontMetrics Metrics(int pixelSize) const;
  // The atlas of this face at a pixel size and style, made on first use and kept while the
  // font lives (and while a layout holds it).
  std::shared_ptr<GlyphAtlas> Atlas(int pixelSize, FontStyle style = FontStyle::Normal);

  // The libraries' objects, for the text layout's own sources.
  text_internal::FontCore& core() const { return *core_; }

 private:
  explicit Font(std::shared_ptr<text_internal::FontCore> core);

  std::shared_ptr<text_internal::FontCore> core_;
  std::map<std::pair<int, FontStyle>, std::shared_ptr<GlyphAtlas>> atlases_;
};

}  // namespace skiff::engine
