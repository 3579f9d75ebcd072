// Any bytes as a word list (the lines before the first NUL) and a text (after it): masking keeps
// the text's character count in both modes, never grows the text, and (when no word holds a
// "*") masking the masked text again changes nothing: every position left was scanned.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/text/ShieldWord.h"
#include "engine/text/Utf8.h"

namespace {
std::size_t Stars(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '*';
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace skiff::engine;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  ShieldWord shield;
  shield.AddWords(std::string_view(input).substr(0, split == std::string::npos ? 0 : split));
  const std::string text = split == std::string::npos ? input : input.substr(split + 1);
  const std::string longest = ShieldWord::GetBadWord(text, 2, shield.map);
  const std::string shortest = ShieldWord::GetBadWord(text, 1, shield.map);
  const std::size_t characters = CountCodePoints(text);
  if (CountCodePoints(longest) != characters || CountCodePoints(shortest) != characters) std::abort();
  if (longest.size() > text.size() || shortest.size() > text.size()) std::abort();
  if (Stars(longest) < Stars(text) || Stars(shortest) < Stars(text)) std::abort();
  bool starWord = false;
  for (const std::string& word : shield.setTemp) starWord = starWord || word.find('*') != std::string::npos;
  if (!starWord && ShieldWord::GetBadWord(longest, 2, shield.map) != longest) std::abort();
  if (shield.setTemp.empty() && longest != text) std::abort();
  return 0;
}
