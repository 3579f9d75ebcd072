// Decoding by hand (the rule for invalid bytes is ours); graphemes through ICU over UTF-16 with
// a map back to byte offsets.
#include "engine/text/Utf8.h"

#include <unicode/ubrk.h>
#include <unicode/utf16.h>

#include <memory>

namespace skiff::engine {

// The lead byte fixes the sequence length, its payload bits and the smallest value that length may
// encode. On both success and failure the returned end lies past begin, and the loops in
// DecodeUtf8 and CountCodePoints rely on that to finish.
Utf8CodePoint DecodeUtf8At(std::string_view text, std::size_t at) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char lead = bytes[at];
  if (lead < 0x80) return {lead, at, at + 1, false};
  std::size_t need = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // Continuation bytes 0x80 to 0xBF, and 0xC0 and 0xC1, which could only begin overlong forms,
  // match no branch and leave need at 0.
  if (lead >= 0xC2 && lead <= 0xDF) need = 1, value = lead & 0x1F, minimum = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) need = 2, value = lead & 0x0F, minimum = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) need = 3, value = lead & 0x07, minimum = 0x10000;
  const Utf8CodePoint invalid{0xFFFD, at, at + 1, true};
  if (need == 0) return invalid;
  for (std::size_t k = 1; k <= need; ++k) {
    // A broken sequence gives up its lead byte alone. E2 82 41 yields an invalid E2, then an
    // invalid 82, then a plain 'A'.
    if (at + k >= text.size() || (bytes[at + k] & 0xC0) != 0x80) return invalid;
    value = (value << 6) | (bytes[at + k] & 0x3F);
  }
  // Well-formed bytes can still carry a forbidden value: E0 80 80 decodes to 0, below 0x800; ED A0
  // 80 to the surrogate 0xD800; F4 90 80 80 to 0x110000.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return invalid;
  return {value, at, at + need + 1, false};
}

std::vector<Utf8CodePoint> DecodeUtf8(std::string_view text) {
  std::vector<Utf8CodePoint> points;
  points.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    points.push_back(DecodeUtf8At(text, at));
    at = points.back().end;
  }
  return points;
}

std::size_t CountCodePoints(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) at = DecodeUtf8At(text, at).end;
  return count;
}

std::string EncodeUtf8(char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::vector<std::size_t> GraphemeBoundaries(const std::string& text) {
  std::vector<UChar> utf16;
  std::vector<std::size_t> byteOfUnit;
  for (const Utf8CodePoint& point : DecodeUtf8(text)) {
    // Decoded values are valid scalars, so one unit or a surrogate pair.
    const auto value = static_cast<UChar32>(point.value);
    const UChar units[2] = {U16_LEAD(value), U16_TRAIL(value)};
    const int length = value < 0x10000 ? 1 : 2;
    if (length == 1) utf16.push_back(static_cast<UChar>(value));
    else utf16.insert(utf16.end(), units, units + 2);
    // Both halves of a surrogate pair point at the same first byte. An 'a' followed by a four-byte
    // character gives 0, 1, 1, and the closing entry below adds 5.
    byteOfUnit.insert(byteOfUnit.end(), static_cast<std::size_t>(length), point.begin);
  }
  // ICU reports the end of the text as a boundary one past the last unit, so that index needs an
  // entry too.
  byteOfUnit.push_back(text.size());
  // ubrk_next first moves off position 0, so the opening boundary is entered by hand.
  std::vector<std::size_t> result{0};
  struct Close {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
  };
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBreakIterator, Close> iterator(
      ubrk_open(UBRK_CHARACTER, "", utf16.data(), static_cast<int32_t>(utf16.size()), &status));
  if (U_FAILURE(status) || !iterator) {
    // Without ICU's rules every code point stands alone.
    for (const Utf8CodePoint& point : DecodeUtf8(text)) result.push_back(point.end);
    return result;
  }
  for (int32_t at = ubrk_next(iterator.get()); at != UBRK_DONE; at = ubrk_next(iterator.get()))
    result.push_back(byteOfUnit[static_cast<std::size_t>(at)]);
  if (result.back() != text.size()) result.push_back(text.size());
  return result;
}

}  // namespace skiff::engine
