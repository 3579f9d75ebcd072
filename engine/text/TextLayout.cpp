// The layout measures first and draws last: shaping, line breaking and placement run without
// touching an atlas, so best fit can try sizes without filling atlases it will never use, and
// texture coordinates are taken after the last glyph is packed (packing may grow an atlas).
#include "engine/text/TextLayout.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <optional>

#include "engine/text/GlyphAtlas.h"
#include "engine/text/Utf8.h"
#include "engine/text/internal/FontCore.h"

namespace skiff::engine {
namespace {

constexpr float kFitSlack = 0.001f;

// Points tile the joined text in ascending byte order without gaps, which PointAt's binary search
// relies on. `span` is the index of the span in which the first byte lies.
struct CodePoint {
  char32_t value = 0;
  std::size_t begin = 0, end = 0;  // bytes
  int span = 0;
};

// UTF-8 into code points; every byte that starts no valid sequence is one U+FFFD of its own.
void Decode(const std::string& text, const std::vector<std::size_t>& spanEnds, std::vector<CodePoint>& points) {
  points.clear();
  points.reserve(text.size());
  std::size_t at = 0;
  // `spanEnds` holds running totals, so a byte equal to an end belongs to a later span, and empty
  // spans are stepped over: with ends 2, 2, 5, byte 2 goes straight to span 2. The index stops at
  // the last span.
  int span = 0;
  while (at < text.size()) {
    while (span + 1 < static_cast<int>(spanEnds.size()) && at >= spanEnds[static_cast<std::size_t>(span)]) ++span;
    const Utf8CodePoint point = DecodeUtf8At(text, at);
    points.push_back({point.value, at, point.end, span});
    at = point.end;
  }
}

// ICU's Cc, line and paragraph separators; ASCII without asking.
bool IsControl(char32_t c) { return c < 0x80 ? (c < 0x20 || c == 0x7F) : u_iscntrl(static_cast<UChar32>(c)); }

bool IsHardBreak(char32_t c) {
  return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The two joiners, U+200C and U+200D, are format characters rather than marks, so the category
// test misses them and they are named one by one.
bool StaysWithPrevious(char32_t c) {
  if (c < 0x80) return false;  // no ASCII character combines
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK || c == 0x200C ||
         c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

// Zero-width space lacks Unicode's White_Space property, hence the line-break classes beside it.
// No-break space has the property, so it is trimmed at a line's end like an ordinary one.
bool IsSpace(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  const auto lineBreak = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_LINE_BREAK);
  return lineBreak == U_LB_SPACE || lineBreak == U_LB_ZWSPACE || c == '\t' || u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool IsClosingPunctuation(char32_t c) {
  const auto lineBreak = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_LINE_BREAK);
  return lineBreak == U_LB_CLOSE_PUNCTUATION || lineBreak == U_LB_CLOSE_PARENTHESIS || lineBreak == U_LB_EXCLAMATION ||
         lineBreak == U_LB_INFIX_NUMERIC;
}

hb_script_t ScriptOf(char32_t c) {
  if (c < 0x80) {  // the common case, without asking ICU
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return letter ? HB_SCRIPT_LATIN : HB_SCRIPT_COMMON;
  }
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode code = uscript_getScript(static_cast<UChar32>(c), &status);
  if (U_FAILURE(status)) return HB_SCRIPT_COMMON;
  if (code == USCRIPT_COMMON) return HB_SCRIPT_COMMON;
  if (code == USCRIPT_INHERITED) return HB_SCRIPT_INHERITED;
  // Keeps the code a valid index into the table below, whatever value ICU returns.
  if (code < 0 || code >= USCRIPT_CODE_LIMIT) return HB_SCRIPT_UNKNOWN;
  // Both name scripts by their ISO 15924 code; looking the name up costs more than the rest.
  static std::array<hb_script_t, USCRIPT_CODE_LIMIT> known{};
  // The table starts zeroed and HB_SCRIPT_INVALID is zero, so an invalid entry means that this
  // script has not been looked up yet.
  hb_script_t& script = known[static_cast<std::size_t>(code)];
  if (script == HB_SCRIPT_INVALID) script = hb_script_from_string(uscript_getShortName(code), -1);
  return script;
}

// One HarfBuzz buffer for every layout, cleared before each run. Main thread only, as fonts are.
hb_buffer_t* SharedBuffer() {
  struct Destroy {
    void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
  };
  static std::unique_ptr<hb_buffer_t, Destroy> buffer(hb_buffer_create());
  return buffer.get();
}

// One iterator of each kind, opened once (opening loads its rules, which costs more than shaping
// a short label) and pointed at each text in turn. Main thread only, as fonts are.
UBreakIterator* CachedIterator(UBreakIteratorType type) {
  struct Close {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
  };
  static std::unique_ptr<UBreakIterator, Close> line, character;
  auto& slot = type == UBRK_LINE ? line : character;
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    slot.reset(ubrk_open(type, "", nullptr, 0, &status));
    // A failed open leaves the slot empty: this call returns nullptr, Boundaries then finds no
    // boundaries, and the next call tries to open again.
    if (U_FAILURE(status)) slot.reset();
  }
  return slot.get();
}

// Boundaries of an ICU break iterator as byte offsets, the text's end included.
std::vector<std::size_t> Boundaries(UBreakIteratorType type, const std::vector<UChar>& utf16,
                                    const std::vector<std::size_t>& byteOfUnit) {
  std::vector<std::size_t> result;
  UBreakIterator* iterator = CachedIterator(type);
  if (!iterator) return result;
  UErrorCode status = U_ZERO_ERROR;
  ubrk_setText(iterator, utf16.data(), static_cast<int32_t>(utf16.size()), &status);
  if (U_FAILURE(status)) return result;
  // ICU counts UTF-16 units, so each position is mapped to a byte; `byteOfUnit` needs one entry
  // more than there are units, because the last boundary is the text's end. Position 0 is left
  // out, as a break there would make an empty line.
  for (int32_t at = ubrk_first(iterator); at != UBRK_DONE; at = ubrk_next(iterator))
    if (at > 0) result.push_back(byteOfUnit[static_cast<std::size_t>(at)]);
  ubrk_setText(iterator, nullptr, 0, &status);  // holds no pointer into a text that goes
  return result;
}

// A half-open byte range that HarfBuzz shapes in one call. `size` stays 0 until Measure sets it,
// since it is the one field that changes between the sizes best fit tries.
struct Run {
  std::size_t begin = 0, end = 0;
  int span = 0;
  int font = 0;  // 0 the text's font, 1 the fallback
  hb_script_t script = HB_SCRIPT_COMMON;
  int size = 0;
};

struct Shaped {
  std::uint32_t glyphIndex = 0;
  std::size_t cluster = 0;
  float advance = 0, xOffset = 0, yOffset = 0;
};

struct Measured {
  std::vector<TextLine> lines;
  std::vector<LaidGlyph> glyphs;
  float width = 0, height = 0;
  bool truncated = false;
};

// The working vectors of a layout, kept between layouts so a label costs no allocation once the
// vectors have grown to its size. Leased, so a layout inside a layout would get its own.
struct Scratch {
  std::string text;
  std::vector<std::size_t> spanEnds;
  std::vector<CodePoint> points;
  std::vector<Run> runs;
  std::vector<int> fontOf;
  std::vector<hb_script_t> scriptOf;
  std::vector<UChar> utf16;
  std::vector<std::size_t> byteOfUnit;
  std::vector<Shaped> shaped;
  std::vector<std::size_t> shapedBegin;
  std::vector<float> advanceAt, widthBefore;
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  std::vector<AtlasGlyph> placed;
  std::vector<int> glyphRun;

  // Only the vectors that are appended to without a reset at their point of use have to be emptied
  // here. The others are assigned or cleared by the step that fills them; a new vector needs one
  // or the other, or it carries data over from an earlier layout.
  void Clear() {
    text.clear();
    spanEnds.clear();
    points.clear();
    runs.clear();
    utf16.clear();
    byteOfUnit.clear();
    shaped.clear();
    shapedBegin.clear();
  }
};

// Main thread only, as fonts are.
class ScratchLease {
 public:
  ScratchLease() {
    if (Free().empty()) {
      scratch_ = std::make_unique<Scratch>();
    } else {
      scratch_ = std::move(Free().back());
      Free().pop_back();
    }
    scratch_->Clear();
  }
  // Hands the vectors back with their capacity. Two layouts alive at once hold two different
  // objects, because a leased one is off the free list until this runs.
  ~ScratchLease() { Free().push_back(std::move(scratch_)); }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  Scratch* operator->() const { return scratch_.get(); }

 private:
  static std::vector<std::unique_ptr<Scratch>>& Free() {
    static std::vector<std::unique_ptr<Scratch>> free;
    return free;
  }
  std::unique_ptr<Scratch> scratch_;
};

// Everything of one layout that does not depend on the size: the text, its code points, runs
// and break opportunities.
class Layouter {
 public:
  Layouter(std::span<const TextSpan> spans, const TextSettings& settings) : spans_(spans), settings_(settings) {
    fonts_[0] = settings.font.get();
    fonts_[1] = settings.useFallback ? Font::SystemFallback().get() : nullptr;
    // After these two lines `fonts_[0]` is set whenever there is a font at all, which is what
    // HasFont tests, and `fonts_[1]` is either a different font or nullptr.
    if (!fonts_[0]) std::swap(fonts_[0], fonts_[1]);
    if (fonts_[1] == fonts_[0]) fonts_[1] = nullptr;
    std::vector<std::size_t>& spanEnds = lease_->spanEnds;
    for (const auto& span : spans) {
      text_ += span.text;
      spanEnds.push_back(text_.size());
    }
    Decode(text_, spanEnds, points_);
    FindRuns();
  }

  const std::string& text() const { return text_; }
  bool HasFont() const { return fonts_[0] != nullptr; }
  Font* font(int index) const { return fonts_[index]; }
  const Run& run(int index) const { return runs_[static_cast<std::size_t>(index)]; }
  const TextSpan& span(int index) const { return spans_[static_cast<std::size_t>(index)]; }
  std::vector<AtlasGlyph>& placed() { return lease_->placed; }
  // The run each glyph of the last measure came from.
  const std::vector<int>& glyphRun() const { return glyphRun_; }

  // Can be called again and again at different sizes: the runs and break opportunities are kept,
  // while shaping, widths and `glyphRun_` are overwritten. Rasterise reads `glyphRun_`, so it must
  // be given the result of the latest call.
  Measured Measure(int baseSize, HorizontalWrapMode wrap, VerticalWrapMode vertical) {
    for (auto& run : runs_) run.size = SizeOf(spans_[static_cast<std::size_t>(run.span)], baseSize);
    Shape();
    Measured result;
    result.glyphs.reserve(shaped_.size());
    glyphRun_.clear();
    auto& lines = lease_->lines;
    lines.clear();
    BreakLines(wrap, lines);
    float stacked = 0;
    for (const auto& [begin, end] : lines) {
      TextLine line;
      line.begin = begin;
      line.end = end;
      float ascender = 0, lineHeight = 0;
      bool any = false;
      for (const auto& run : runs_) {
        if (run.end <= begin || run.begin >= end) continue;
        const FontMetrics metrics = fonts_[run.font]->Metrics(run.size);
        ascender = std::max(ascender, metrics.ascender);
        lineHeight = std::max(lineHeight, metrics.lineHeight);
        any = true;
      }
      // A line without runs, such as an empty one between two hard breaks, takes the first font's
      // metrics at the base size, so it still has a height.
      if (!any) {
        const FontMetrics metrics = fonts_[0]->Metrics(baseSize);
        ascender = metrics.ascender;
        lineHeight = metrics.lineHeight;
      }
      // The spacing scales the height but not the ascender, so extra space goes below the text:
      // with line height 20, ascender 15 and spacing 1.5 the line is 30 tall and its baseline is
      // 15 under its top.
      line.height = lineHeight * settings_.lineSpacing;
      // Stops at the first line that does not fit, even if it is the very first, which leaves no
      // lines and height 0. With a height of 50 and lines of 20, the third would reach 60, so two
      // are kept and the block is 40 tall.
      if (vertical == VerticalWrapMode::Truncate && stacked + line.height > settings_.rect.height + kFitSlack) {
        result.truncated = true;
        break;
      }
      line.top = -stacked;  // relative to the block's top until aligned
      line.baseline = line.top - ascender;
      line.width = TrimmedWidth(begin, end);
      stacked += line.height;
      // Needs the baseline set above, and runs before the line is pushed so that the current count
      // of lines is this line's index.
      PlaceGlyphs(line, static_cast<int>(result.lines.size()), result);
      result.width = std::max(result.width, line.width);
      result.lines.push_back(line);
    }
    result.height = stacked;
    Align(result);
    return result;
  }

 private:
  const std::vector<std::size_t>& Breaks(std::optional<std::vector<std::size_t>>& found,
                                         UBreakIteratorType type) const {
    if (found) return *found;
    // The vector is never empty once built, because the text's end is always added, so line and
    // grapheme breaks share one conversion.
    if (byteOfUnit_.empty()) {  // ICU reads UTF-16
      for (const auto& point : points_) {
        if (point.value <= 0xFFFF) {
          utf16_.push_back(static_cast<UChar>(point.value));
          byteOfUnit_.push_back(point.begin);
        } else {
          // The high surrogate with the subtraction of 0x10000 folded into the constant: U+1F600
          // shifted right by 10 is 0x7D, giving 0xD83D, and its low ten bits 0x200 give 0xDC00 +
          // 0x200 = 0xDE00. Both units map to the character's first byte.
          utf16_.push_back(static_cast<UChar>(0xD7C0 + (point.value >> 10)));
          utf16_.push_back(static_cast<UChar>(0xDC00 + (point.value & 0x3FF)));
          byteOfUnit_.insert(byteOfUnit_.end(), 2, point.begin);
        }
      }
      byteOfUnit_.push_back(text_.size());
    }
    found = Boundaries(type, utf16_, byteOfUnit_);
    return *found;
  }

  // A span's own size wins over the base size, so such a span keeps its size while best fit varies
  // the rest. The floor of 1 keeps zero and negative sizes from the font.
  int SizeOf(const TextSpan& span, int baseSize) const { return std::max(1, span.size > 0 ? span.size : baseSize); }

  void FindRuns() {
    if (!HasFont()) return;
    int previousFont = 0;
    std::vector<int>& fontOf = lease_->fontOf;
    std::vector<hb_script_t>& scriptOf = lease_->scriptOf;
    fontOf.assign(points_.size(), 0);
    scriptOf.assign(points_.size(), HB_SCRIPT_COMMON);
    for (std::size_t i = 0; i < points_.size(); ++i) {
      const char32_t c = points_[i].value;
      int choice = 0;
      // Checked before any glyph lookup, so a mark is shaped together with its base even if the
      // other font has the mark too. At the start of the text the previous font is the first one.
      if (StaysWithPrevious(c) || IsControl(c)) choice = previousFont;
      else if (!fonts_[0]->HasGlyph(c) && fonts_[1] && fonts_[1]->HasGlyph(c)) choice = 1;
      fontOf[i] = previousFont = choice;
      scriptOf[i] = ScriptOf(c);
    }
    // Common and inherited characters take the script before them, leading ones the first after.
    hb_script_t last = HB_SCRIPT_INVALID;
    for (auto& script : scriptOf) {
      if (script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED) {
        if (last != HB_SCRIPT_INVALID) script = last;
      } else {
        last = script;
      }
    }
    // Only leading characters can still lack a script here. In "1a," the comma has already taken
    // Latin from the "a", and the "1" takes it now; in "123" there is no script to take, so all
    // stay common.
    hb_script_t first = last == HB_SCRIPT_INVALID ? HB_SCRIPT_COMMON : HB_SCRIPT_INVALID;
    for (auto& script : scriptOf) {
      if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED) {
        first = script;
        break;
      }
    }
    for (auto& script : scriptOf) {
      if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED) break;
      script = first;
    }
    for (std::size_t i = 0; i < points_.size(); ++i) {
      // Control characters get no run, hence no glyph and no width. They also end the run before
      // them, because the next character no longer begins where that run ended: "a", tab, "b"
      // makes two runs.
      if (IsHardBreak(points_[i].value) || IsControl(points_[i].value)) continue;
      const bool extends = !runs_.empty() && runs_.back().end == points_[i].begin &&
                           runs_.back().span == points_[i].span && runs_.back().font == fontOf[i] &&
                           runs_.back().script == scriptOf[i];
      if (extends) runs_.back().end = points_[i].end;
      else runs_.push_back({points_[i].begin, points_[i].end, points_[i].span, fontOf[i], scriptOf[i], 0});
    }
  }

  void Shape() {
    shaped_.clear();
    shapedBegin_.clear();
    advanceAt_.assign(text_.size() + 1, 0.0f);
    hb_buffer_t* buffer = SharedBuffer();
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      const Run& run = runs_[r];
      hb_buffer_clear_contents(buffer);
      // Passing the whole text with an offset and a length gives HarfBuzz the neighbouring
      // characters as context and makes the clusters byte offsets into the joined text, the index
      // `advanceAt_` uses.
      hb_buffer_add_utf8(buffer, text_.data(), static_cast<int>(text_.size()), static_cast<unsigned>(run.begin),
                         static_cast<int>(run.end - run.begin));
      hb_buffer_set_script(buffer, run.script);
      hb_buffer_set_direction(buffer, hb_script_get_horizontal_direction(run.script) == HB_DIRECTION_RTL
                                          ? HB_DIRECTION_RTL
                                          : HB_DIRECTION_LTR);
      hb_shape(fonts_[run.font]->core().ShapingFont(run.size), buffer, nullptr, 0);
      unsigned count = 0;
      const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
      const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
      shapedBegin_.push_back(shaped_.size());
      for (unsigned g = 0; g < count; ++g) {
        // Positions come in 1/64 units: an advance of 864 becomes 13.5.
        Shaped shaped{infos[g].codepoint, infos[g].cluster, static_cast<float>(positions[g].x_advance) / 64.0f,
                      static_cast<float>(positions[g].x_offset) / 64.0f,
                      static_cast<float>(positions[g].y_offset) / 64.0f};
        // Glyphs sharing a cluster add up at its first byte; the cluster's other bytes keep 0, so
        // a ligature counts its whole width there.
        advanceAt_[shaped.cluster] += shaped.advance;
        shaped_.push_back(shaped);
      }
    }
    shapedBegin_.push_back(shaped_.size());
    widthBefore_.assign(text_.size() + 1, 0.0f);
    // Running sums make the width of any byte range one subtraction: advances 10, 7, 5 give 0, 10,
    // 17, 22, and bytes 1 to 3 measure 22 - 10 = 12. Lines are measured from this one shaping and
    // are not shaped again after breaking.
    for (std::size_t i = 0; i < text_.size(); ++i) widthBefore_[i + 1] = widthBefore_[i] + advanceAt_[i];
  }

  std::size_t PointAt(std::size_t byte) const {
    auto it = std::lower_bound(points_.begin(), points_.end(), byte,
                               [](const CodePoint& p, std::size_t b) { return p.begin < b; });
    return static_cast<std::size_t>(it - points_.begin());
  }

  float TrimmedWidth(std::size_t begin, std::size_t end) const {
    // The code point starting at `end`, or one past the last at the text's end. Walking back from
    // it drops trailing white space but never passes `begin`, so a stretch of only spaces has
    // width 0.
    std::size_t point = PointAt(end);
    while (point > 0 && points_[point - 1].begin >= begin &&
           (IsSpace(points_[point - 1].value) || IsHardBreak(points_[point - 1].value)))
      --point;
    const std::size_t trimmedEnd = point < points_.size() ? points_[point].begin : text_.size();
    return trimmedEnd > begin ? widthBefore_[trimmedEnd] - widthBefore_[begin] : 0.0f;
  }

  bool StartsWithClosing(std::size_t byte) const {
    const std::size_t point = PointAt(byte);
    return point < points_.size() && IsClosingPunctuation(points_[point].value);
  }

  // The lines of one paragraph (no hard break inside) from `begin` to `end`.
  void BreakParagraph(std::size_t begin, std::size_t end, HorizontalWrapMode wrap,
                      std::vector<std::pair<std::size_t, std::size_t>>& lines) const {
    if (wrap == HorizontalWrapMode::Overflow || begin == end) {
      lines.emplace_back(begin, end);
      return;
    }
    const float maxWidth = settings_.rect.width + kFitSlack;
    if (TrimmedWidth(begin, end) <= maxWidth) {  // the common label: no opportunity needed
      lines.emplace_back(begin, end);
      return;
    }
    std::size_t start = begin;
    // Each turn takes one line and moves `start` forward, as both the opportunities and
    // EmergencyBreak's answer lie after it. With letters 10 wide, spaces 5 and room for 50, "aaa
    // bbb ccc" has opportunities at 4, 8 and 11: up to 4 measures 30, up to 8 measures 65, so the
    // first line is bytes 0 to 4, its space included.
    while (start < end) {
      std::size_t best = start;
      std::size_t firstOpportunity = end;
      const auto& breaks = Breaks(lineBreaks_, UBRK_LINE);
      for (auto it = std::upper_bound(breaks.begin(), breaks.end(), start); it != breaks.end(); ++it) {
        // Opportunities cover the whole text, so one beyond this paragraph is cut back to its end.
        const std::size_t at = std::min(*it, end);
        if (firstOpportunity == end) firstOpportunity = at;
        if (TrimmedWidth(start, at) > maxWidth) break;
        best = at;
        if (at >= end) break;
      }
      // Reached only when not even the first opportunity fits. A long word that follows others has
      // therefore moved to its own line before it is split.
      if (best == start) best = EmergencyBreak(start, firstOpportunity, maxWidth);
      lines.emplace_back(start, best);
      start = best;
    }
  }

  // Where a stretch wider than the line breaks: the last grapheme boundary that fits, at least
  // one grapheme in, never before closing punctuation.
  std::size_t EmergencyBreak(std::size_t start, std::size_t limit, float maxWidth) const {
    std::vector<std::size_t> candidates;
    const auto& graphemes = Breaks(graphemes_, UBRK_CHARACTER);
    for (auto it = std::upper_bound(graphemes.begin(), graphemes.end(), start); it != graphemes.end() && *it <= limit;
         ++it)
      candidates.push_back(*it);
    if (candidates.empty()) return limit;
    // Index 0 is the end of the first grapheme, so a line gets at least that much even when it is
    // too wide.
    std::size_t chosen = 0;
    for (std::size_t k = 0; k < candidates.size(); ++k)
      if (TrimmedWidth(start, candidates[k]) <= maxWidth) chosen = k;
    while (chosen > 0 && candidates[chosen] < limit && StartsWithClosing(candidates[chosen])) --chosen;
    // Backing up can end at the first grapheme with closing punctuation still next. Then the break
    // moves forward past the punctuation instead, and the line may be wider than allowed.
    while (chosen + 1 < candidates.size() && candidates[chosen] < limit && StartsWithClosing(candidates[chosen]))
      ++chosen;
    return candidates[chosen];
  }

  // Break characters belong to no line, and CR LF counts as one break: "a\r\nb" gives bytes 0 to 1
  // and 3 to 4. The last call always runs, so an empty text has one empty line and a trailing
  // break adds one.
  void BreakLines(HorizontalWrapMode wrap, std::vector<std::pair<std::size_t, std::size_t>>& lines) const {
    std::size_t paragraph = 0;
    for (std::size_t i = 0; i < points_.size(); ++i) {
      if (!IsHardBreak(points_[i].value)) continue;
      BreakParagraph(paragraph, points_[i].begin, wrap, lines);
      std::size_t next = points_[i].end;
      if (points_[i].value == '\r' && i + 1 < points_.size() && points_[i + 1].value == '\n') next = points_[++i].end;
      paragraph = next;
    }
    BreakParagraph(paragraph, text_.size(), wrap, lines);
  }

  void PlaceGlyphs(TextLine& line, int lineIndex, Measured& result) {
    line.firstGlyph = result.glyphs.size();
    float pen = 0;
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      const Run& run = runs_[r];
      if (run.end <= line.begin || run.begin >= line.end) continue;
      const TextSpan& span = spans_[static_cast<std::size_t>(run.span)];
      for (std::size_t k = shapedBegin_[r]; k < shapedBegin_[r + 1]; ++k) {
        const Shaped& shaped = shaped_[k];
        // A run can spread over several lines, so its glyphs are chosen by cluster. `pen` restarts
        // at 0 on each line, and Align adds the line's left edge later.
        if (shaped.cluster < line.begin || shaped.cluster >= line.end) continue;
        LaidGlyph glyph;
        glyph.glyphIndex = shaped.glyphIndex;
        glyph.cluster = shaped.cluster;
        glyph.origin = {pen + shaped.xOffset, line.baseline + shaped.yOffset};
        glyph.advance = shaped.advance;
        glyph.color = span.color;
        glyph.span = run.span;
        glyph.tag = span.tag;
        glyph.line = lineIndex;
        glyph.missing = shaped.glyphIndex == 0;
        glyph.fallback = run.font == 1;
        pen += shaped.advance;
        result.glyphs.push_back(glyph);
        // Stays parallel to `result.glyphs`: one entry for each glyph, in the same order.
        glyphRun_.push_back(static_cast<int>(r));
      }
    }
    line.glyphCount = result.glyphs.size() - line.firstGlyph;
  }

  void Align(Measured& result) const {
    const Rect& rect = settings_.rect;
    const int anchor = static_cast<int>(settings_.alignment);
    // Relies on TextAnchor's order, row by row: MiddleRight is 5, so row 1 and column 2.
    // Reordering the enum would misplace text.
    const int row = anchor / 3, column = anchor % 3;
    float top = rect.yMax();
    // With y up, a block 40 tall in a rectangle from 0 to 100 gets its top at 100 - 30 = 70. A
    // block taller than the rectangle sticks out equally above and below.
    if (row == 1) top = rect.yMax() - (rect.height - result.height) / 2;
    if (row == 2) top = rect.y + result.height;
    for (auto& line : result.lines) {
      line.x = rect.x;
      if (column == 1) line.x = rect.x + (rect.width - line.width) / 2;
      if (column == 2) line.x = rect.xMax() - line.width;
      line.top += top;
      line.baseline += top;
      for (std::size_t g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g) {
        result.glyphs[g].origin.x += line.x;
        result.glyphs[g].origin.y += top;
      }
    }
  }

  std::span<const TextSpan> spans_;
  // Held by reference, as the spans are by view: both must outlive the Layouter.
  const TextSettings& settings_;
  Font* fonts_[2] = {nullptr, nullptr};
  // Must stay declared before the references below, which are bound through it in declaration
  // order.
  ScratchLease lease_;
  std::string& text_ = lease_->text;
  std::vector<CodePoint>& points_ = lease_->points;
  std::vector<Run>& runs_ = lease_->runs;
  std::vector<UChar>& utf16_ = lease_->utf16;
  std::vector<std::size_t>& byteOfUnit_ = lease_->byteOfUnit;
  // Found when first needed: a text that never wraps asks for neither.
  mutable std::optional<std::vector<std::size_t>> lineBreaks_, graphemes_;
  std::vector<Shaped>& shaped_ = lease_->shaped;                 // run by run
  std::vector<std::size_t>& shapedBegin_ = lease_->shapedBegin;  // each run's first, and the end
  std::vector<float>& advanceAt_ = lease_->advanceAt;
  std::vector<float>& widthBefore_ = lease_->widthBefore;
  std::vector<int>& glyphRun_ = lease_->glyphRun;
};

// Wrapped lines were already broken to the width, so only the height decides for them.
bool Fits(const Measured& measured, const TextSettings& settings) {
  if (measured.height > settings.rect.height + kFitSlack) return false;
  return settings.horizontalOverflow == HorizontalWrapMode::Wrap || measured.width <= settings.rect.width + kFitSlack;
}

int BestFitSize(Layouter& layouter, const TextSettings& settings) {
  const int low = std::max(1, std::min(settings.bestFitMinSize, settings.bestFitMaxSize));
  const int high = std::max(low, settings.bestFitMaxSize);
  auto fits = [&](int size) {
    // Measured without truncation, because a truncated block drops its excess lines and would seem
    // to fit at every size.
    return Fits(layouter.Measure(size, settings.horizontalOverflow, VerticalWrapMode::Overflow), settings);
  };
  if (fits(high)) return high;
  int lo = low, hi = high;  // invariant: hi does not fit
  if (!fits(lo)) return low;
  // `lo` fits throughout. From 10 to 40 with 23 the largest that fits, the sizes tried are 40, 10,
  // 25, 17, 21, 23 and 24. This takes for granted that a size below a fitting one fits as well.
  while (hi - lo > 1) {
    const int middle = lo + (hi - lo) / 2;
    if (fits(middle)) lo = middle;
    else hi = middle;
  }
  return lo;
}

// Packs every drawn glyph into its atlas, then takes the texture coordinates.
void Rasterise(Layouter& layouter, Measured& measured, TextLayout& layout) {
  std::vector<AtlasGlyph>& placed = layouter.placed();
  placed.assign(measured.glyphs.size(), AtlasGlyph{});
  int lastRun = -1, atlasIndex = -1;
  std::shared_ptr<GlyphAtlas> atlas;
  for (std::size_t g = 0; g < measured.glyphs.size(); ++g) {
    LaidGlyph& glyph = measured.glyphs[g];
    if (layouter.glyphRun()[g] != lastRun) {  // glyphs come run by run: one atlas lookup a run
      lastRun = layouter.glyphRun()[g];
      const Run& run = layouter.run(lastRun);
      atlas = layouter.font(run.font)->Atlas(run.size, layouter.span(run.span).style);
      atlasIndex = -1;
    }
    placed[g] = glyph.missing ? atlas->MissingBox() : atlas->Glyph(glyph.glyphIndex);
    // Glyphs without a bitmap keep atlas -1 and an empty quad, and the second loop skips them.
    if (placed[g].width == 0 || placed[g].height == 0) continue;
    if (atlasIndex < 0) {  // listed once it draws something
      auto found = std::find(layout.atlases.begin(), layout.atlases.end(), atlas);
      atlasIndex = static_cast<int>(found - layout.atlases.begin());
      if (found == layout.atlases.end()) layout.atlases.push_back(atlas);
    }
    glyph.atlas = atlasIndex;
    // The quad's lower left corner: a bearing of 12 and a height of 15 put the bottom 3 below the
    // baseline.
    glyph.quad = Rect{glyph.origin.x + static_cast<float>(placed[g].bearingX),
                      glyph.origin.y + static_cast<float>(placed[g].bearingY - placed[g].height),
                      static_cast<float>(placed[g].width), static_cast<float>(placed[g].height)};
  }
  for (std::size_t g = 0; g < measured.glyphs.size(); ++g) {
    LaidGlyph& glyph = measured.glyphs[g];
    if (glyph.atlas >= 0) glyph.uv = layout.atlases[static_cast<std::size_t>(glyph.atlas)]->UV(placed[g]);
  }
  // Read after all packing, so growth during this layout does not make it stale. The entries match
  // `atlases` index by index, as Stale expects.
  for (const auto& each : layout.atlases) layout.atlasGenerations.push_back(each->generation());
}

}  // namespace

bool TextLayout::Stale() const {
  for (std::size_t i = 0; i < atlases.size(); ++i)
    if (atlases[i]->generation() != atlasGenerations[i]) return true;
  return false;
}

TextLayout LayOutText(std::span<const TextSpan> spans, const TextSettings& settings) {
  Layouter layouter(spans, settings);
  TextLayout layout;
  layout.text = layouter.text();
  layout.fontSize = settings.fontSize;
  // Without a font the result carries the text and the requested size but no lines or glyphs.
  if (!layouter.HasFont()) return layout;
  if (settings.bestFit) layout.fontSize = BestFitSize(layouter, settings);
  // Needed even after best fit: the last size tried may not be the one chosen, and the trials
  // ignored truncation.
  Measured measured = layouter.Measure(layout.fontSize, settings.horizontalOverflow, settings.verticalOverflow);
  Rasterise(layouter, measured, layout);
  layout.lines = std::move(measured.lines);
  layout.glyphs = std::move(measured.glyphs);
  layout.width = measured.width;
  layout.height = measured.height;
  layout.truncated = measured.truncated;
  return layout;
}

TextLayout LayOutText(std::string_view text, const TextSettings& settings, Color color) {
  const TextSpan span{std::string(text), color};
  return LayOutText(std::span<const TextSpan>(&span, 1), settings);
}

float PreferredWidth(std::span<const TextSpan> spans, const TextSettings& settings) {
  Layouter layouter(spans, settings);
  if (!layouter.HasFont()) return 0;
  return layouter.Measure(settings.fontSize, HorizontalWrapMode::Overflow, VerticalWrapMode::Overflow).width;
}

// The rectangle's height plays no part. Its width counts only when the settings wrap; otherwise
// there is one line per hard break.
float PreferredHeight(std::span<const TextSpan> spans, const TextSettings& settings) {
  Layouter layouter(spans, settings);
  if (!layouter.HasFont()) return 0;
  return layouter.Measure(settings.fontSize, settings.horizontalOverflow, VerticalWrapMode::Overflow).height;
}

}  // namespace skiff::engine
