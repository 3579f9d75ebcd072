// UTF-8 as the text code sees it: code points with their byte ranges, where every byte that
// starts no valid sequence is one character of its own (U+FFFD, one byte long), so counting,
// masking and caret steps keep the bytes of a malformed text and never swallow a neighbour.
// Grapheme boundaries are ICU's (extended grapheme clusters), as the layout breaks lines by.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace skiff::engine {

struct Utf8CodePoint {
  char32_t value = 0;  // U+FFFD for an invalid byte
  std::size_t begin = 0, end = 0;
  bool invalid = false;
};

std::vector<Utf8CodePoint> DecodeUtf8(std::string_view text);
// The code point starting at `at` (at < text.size()).
Utf8CodePoint DecodeUtf8At(std::string_view text, std::size_t at);
// Characters in the sense above: code points, each invalid byte counting as one.
std::size_t CountCodePoints(std::string_view text);
// Byte offsets where graphemes start, then text.size(); {0} for an empty text.
std::vector<std::size_t> GraphemeBoundaries(const std::string& text);
// UTF-8 of one code point (U+FFFD for a surrogate or a value past U+10FFFF).
std::string EncodeUtf8(char32_t value);

}  // namespace skiff::engine
