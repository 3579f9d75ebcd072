// Each font has a FreeType library of its own: faces of one library may not be used from two
// places at once, and a library a font owns dies with it, so nothing global needs tearing down.
#include "engine/text/Font.h"

#include <fontconfig/fontconfig.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "engine/text/GlyphAtlas.h"
#include "engine/text/internal/FontCore.h"

namespace skiff::engine {
namespace text_internal {

// Each handle is tested because Open can throw halfway and leave a partly filled core. The face
// goes before its library, since closing the library also frees the faces still open in it. The
// font bytes are released after this body, when nothing reads them any more.
FontCore::~FontCore() {
  for (auto& [size, font] : fonts) hb_font_destroy(font);
  if (hbFace) hb_face_destroy(hbFace);
  if (blob) hb_blob_destroy(blob);
  if (face) FT_Done_Face(face);
  if (library) FT_Done_FreeType(library);
}

// Makes one HarfBuzz font for each size and keeps it; the core owns it, so callers must not
// destroy it. Scales are in 64ths of a pixel, so size 16 is set as 1024 and Metrics divides by 64
// again.
hb_font_t* FontCore::ShapingFont(int pixelSize) {
  auto found = fonts.find(pixelSize);
  if (found != fonts.end()) return found->second;
  hb_font_t* font = hb_font_create(hbFace);
  hb_font_set_scale(font, pixelSize * 64, pixelSize * 64);
  fonts.emplace(pixelSize, font);
  return font;
}

// A width of 0 means the same as the height. The face holds one current size, so code using
// several sizes must set its own before loading glyphs.
void FontCore::SetPixelSize(int pixelSize) { FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)); }

}  // namespace text_internal

namespace {

// FT_Error_String gives null when FreeType was built without its error texts, and then the number
// has to do.
std::string FreeTypeReason(FT_Error error) {
  const char* text = FT_Error_String(error);
  return text ? std::string(text) : "FreeType error " + std::to_string(error);
}

constexpr const char* kKnownFallbackPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// fontconfig answers every query with some font; only one of the family asked for will do.
std::optional<std::filesystem::path> FontconfigFallbackPath() {
  if (!FcInit()) return std::nullopt;
  std::optional<std::filesystem::path> path;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("WenQuanYi Micro Hei"));
  if (!pattern) return std::nullopt;
  // Both substitutions are needed before FcFontMatch, which expects a completed pattern.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (match) {
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    // Both strings belong to the match, so the path is copied before the match is destroyed. The
    // test is for part of the name, so a relative such as "WenQuanYi Zen Hei" passes too.
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        std::string(reinterpret_cast<const char*>(family)).find("WenQuanYi") != std::string::npos)
      path = std::filesystem::path(reinterpret_cast<const char*>(file));
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  FcFini();  // asked once: none of fontconfig needs to stay loaded
  return path;
}

// Tries fontconfig's answer first and the fixed path second. A candidate that is missing or does
// not open as a font gives way to the next, and null means neither worked.
std::shared_ptr<Font> FindSystemFallback() {
  std::vector<std::filesystem::path> candidates;
  if (auto found = FontconfigFallbackPath()) candidates.push_back(*found);
  candidates.emplace_back(kKnownFallbackPath);
  for (const auto& path : candidates) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    try {
      return Font::OpenFile(path, 0);
    } catch (const FontError&) {
    }
  }
  return nullptr;
}

// Has three states: empty when no search has been made, null when there is no fallback, or the
// font itself.
std::optional<std::shared_ptr<Font>>& FallbackSlot() {
  static std::optional<std::shared_ptr<Font>> slot;
  return slot;
}

}  // namespace

Font::Font(std::shared_ptr<text_internal::FontCore> core) : core_(std::move(core)) {}
Font::~Font() = default;

// The core owns each handle as soon as it exists, so a throw at any check frees what was made
// before it.
std::shared_ptr<Font> Font::Open(std::vector<std::uint8_t> bytes, int faceIndex, std::string name) {
  auto core = std::make_shared<text_internal::FontCore>();
  core->name = std::move(name);
  core->faceIndex = faceIndex;
  // FreeType and HarfBuzz read this buffer in place instead of copying it, so it must not change
  // or move while the core lives.
  core->bytes = std::move(bytes);
  if (core->bytes.empty()) throw FontError(core->name + ": not a readable font: the file is empty");
  if (FT_Error error = FT_Init_FreeType(&core->library))
    throw FontError(core->name + ": FreeType does not start: " + FreeTypeReason(error));
  if (FT_Error error = FT_New_Memory_Face(core->library, core->bytes.data(), static_cast<FT_Long>(core->bytes.size()),
                                          faceIndex, &core->face))
    throw FontError(core->name + ": not a readable font (face " + std::to_string(faceIndex) +
                    "): " + FreeTypeReason(error));
  // Turns away bitmap-only faces, which cannot be scaled to any size asked for.
  if (!FT_IS_SCALABLE(core->face) || core->face->num_glyphs <= 0 || core->face->units_per_EM == 0)
    throw FontError(core->name + ": not a readable font: face " + std::to_string(faceIndex) +
                    " has no scalable outlines");
  core->blob = hb_blob_create(reinterpret_cast<const char*>(core->bytes.data()),
                              static_cast<unsigned>(core->bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  core->hbFace = hb_face_create(core->blob, static_cast<unsigned>(faceIndex));
  // hb_face_create does not return null for data it cannot use but an empty face, so the glyph
  // count is what shows the failure.
  if (hb_face_get_glyph_count(core->hbFace) == 0)
    throw FontError(core->name + ": not a readable font: HarfBuzz finds no glyphs in face " +
                    std::to_string(faceIndex));
  return std::shared_ptr<Font>(new Font(std::move(core)));
}

// The path becomes the font's name and so opens each error message from Open. An empty file is
// reported there, too.
std::shared_ptr<Font> Font::OpenFile(const std::filesystem::path& path, int faceIndex) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FontError(path.string() + ": cannot be read");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Open(std::move(bytes), faceIndex, path.string());
}

// Face index -1 asks FreeType only to recognise the format and count its faces. A collection of
// two gives 2, so indices 0 and 1 can be opened.
int Font::FaceCount(std::span<const std::uint8_t> bytes, const std::string& name) {
  if (bytes.empty()) throw FontError(name + ": not a readable font: the file is empty");
  FT_Library library = nullptr;
  if (FT_Error error = FT_Init_FreeType(&library))
    throw FontError(name + ": FreeType does not start: " + FreeTypeReason(error));
  FT_Face face = nullptr;
  const FT_Error error = FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), -1, &face);
  const int count = error ? 0 : static_cast<int>(face->num_faces);
  // Everything is released before the error is thrown, as no core owns these handles.
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (error) throw FontError(name + ": not a readable font: " + FreeTypeReason(error));
  return count;
}

std::shared_ptr<Font> Font::SystemFallback() {
  auto& slot = FallbackSlot();
  // Tests whether a search was made, not whether it found a font, so a failed search is not
  // repeated on each call.
  if (!slot) slot = FindSystemFallback();
  return *slot;
}

// Setting null counts as an answer: SystemFallback then returns null without searching.
void Font::SetSystemFallback(std::shared_ptr<Font> font) { FallbackSlot() = std::move(font); }
// Makes the next SystemFallback search again. Fonts already handed out live on with their holders.
void Font::ResetSystemFallback() { FallbackSlot().reset(); }

const std::string& Font::name() const { return core_->name; }
int Font::faceIndex() const { return core_->faceIndex; }
// FreeType leaves family_name null for a font without one, and a std::string cannot be built from
// null.
std::string Font::familyName() const { return core_->face->family_name ? core_->face->family_name : ""; }

// Answers up to 0xFFFF are remembered, one byte each: 0 is not asked yet, 1 is no, 2 is yes. The
// table is allocated on the first such question; higher code points ask FreeType each time. Glyph
// index 0 stands for a missing glyph.
bool Font::HasGlyph(char32_t codePoint) const {
  if (codePoint > 0xFFFF) return FT_Get_Char_Index(core_->face, codePoint) != 0;
  auto& known = core_->mapsBmp;
  if (known.empty()) known.resize(0x10000, 0);
  std::uint8_t& answer = known[codePoint];
  if (answer == 0) answer = FT_Get_Char_Index(core_->face, codePoint) != 0 ? 2 : 1;
  return answer == 2;
}

// Extents are fetched once for each size. The descender is negative below the baseline, hence the
// subtraction: 960, -256 and a gap of 64 give 15, -4 and a line height of 1280 / 64 = 20.
FontMetrics Font::Metrics(int pixelSize) const {
  auto [found, added] = core_->extents.try_emplace(pixelSize);
  if (added) hb_font_get_h_extents(core_->ShapingFont(pixelSize), &found->second);
  const hb_font_extents_t& extents = found->second;
  FontMetrics metrics;
  metrics.ascender = static_cast<float>(extents.ascender) / 64.0f;
  metrics.descender = static_cast<float>(extents.descender) / 64.0f;
  metrics.lineHeight = static_cast<float>(extents.ascender - extents.descender + extents.line_gap) / 64.0f;
  return metrics;
}

// The lookup adds a null entry for a new size and style, filled at once, so later requests for the
// same pair share one atlas.
std::shared_ptr<GlyphAtlas> Font::Atlas(int pixelSize, FontStyle style) {
  auto& atlas = atlases_[{pixelSize, style}];
  if (!atlas) atlas = std::make_shared<GlyphAtlas>(core_, pixelSize, style);
  return atlas;
}

}  // namespace skiff::engine
