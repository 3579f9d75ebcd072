// One hash table for all edges (node, character) -> child keeps the tree compact for lists of
// tens of thousands of words; invalid bytes are characters above the code point range.
#include "engine/text/ShieldWord.h"

#include "engine/text/Utf8.h"

namespace skiff::engine {
namespace {

// Code points end at 0x10FFFF, so byte 0xFF becomes 0x1100FF and can match only the same stray
// byte in a word.
constexpr std::uint32_t kInvalidByteBase = 0x110000;

std::uint32_t CharacterAt(std::string_view text, std::size_t at, std::size_t& end) {
  const Utf8CodePoint point = DecodeUtf8At(text, at);
  end = point.end;
  if (point.invalid) return kInvalidByteBase + static_cast<unsigned char>(text[at]);
  return static_cast<std::uint32_t>(point.value);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

WordTree::WordTree() { Clear(); }

// Node 0 is the root and must exist before any Add() or MatchAt(), so the constructor comes
// through here too. isEnd_ has one entry per node.
void WordTree::Clear() {
  children_.clear();
  isEnd_.assign(1, false);
  rootBmp_.assign(0x10000, false);
  words_ = 0;
}

void WordTree::Add(std::string_view word) {
  if (word.empty()) return;
  std::uint32_t node = 0;
  for (std::size_t at = 0, end = 0; at < word.size(); at = end) {
    const std::uint32_t character = CharacterAt(word, at, end);
    // Marks characters that can start a word, letting MatchAt() turn most positions away without a
    // hash lookup. Characters from 0x10000 up skip this filter.
    if (node == 0 && character < 0x10000) rootBmp_[character] = true;
    const auto [slot, inserted] =
        children_.try_emplace(Key(node, character), static_cast<std::uint32_t>(isEnd_.size()));
    if (inserted) isEnd_.push_back(false);
    node = slot->second;
  }
  // Tested before the flag is set, so adding a word twice counts it once.
  if (!isEnd_[node]) ++words_;
  isEnd_[node] = true;
}

// Returns the length in characters and, through bytesOut, in bytes; both are 0 when no word's end
// was reached. With matchType 1 the walk stops at the first word that ends.
std::size_t WordTree::MatchAt(std::string_view text, std::size_t at, int matchType, std::size_t& bytesOut) const {
  bytesOut = 0;
  std::uint32_t node = 0;
  std::size_t walked = 0;
  bool ended = false;
  for (std::size_t end = 0; at < text.size(); at = end) {
    const std::uint32_t character = CharacterAt(text, at, end);
    if (node == 0 && character < 0x10000 && !rootBmp_[character]) break;
    const auto child = children_.find(Key(node, character));
    if (child == children_.end()) break;
    node = child->second;
    ++walked;
    bytesOut += end - at;
    if (isEnd_[node]) {
      ended = true;
      if (matchType == 1) return walked;
    }
  }
  if (!ended) bytesOut = 0;
  return ended ? walked : 0;
}

ShieldWord& ShieldWord::Instance() {
  static ShieldWord instance;
  return instance;
}

// Rebuilds the tree from setTemp, which remains the full list of words.
void ShieldWord::StartUp() {
  map.Clear();
  for (const std::string& word : setTemp) map.Add(word);
}

void ShieldWord::AddWord(const std::string& word) {
  if (word.empty()) return;
  setTemp.insert(word);
  map.Add(word);
}

std::size_t ShieldWord::AddWords(std::string_view lines) {
  std::size_t added = 0;
  while (!lines.empty()) {
    const std::size_t newline = lines.find('\n');
    std::string_view line = lines.substr(0, newline);
    lines = newline == std::string_view::npos ? std::string_view() : lines.substr(newline + 1);
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    if (line.empty()) continue;
    const std::string word(line);
    // Must come before AddWord(), which puts the word in the set. "foo\r\n\nfoo\nbar" returns 2:
    // the carriage return is trimmed, the blank line skipped, the repeat not counted.
    if (!setTemp.contains(word)) ++added;
    AddWord(word);
  }
  return added;
}

void ShieldWord::Clear() {
  setTemp.clear();
  map.Clear();
}

std::string ShieldWord::GetBadWord(const std::string& txt, int matchType, const WordTree& wordMap) {
  std::string masked;
  masked.reserve(txt.size());
  std::size_t at = 0;
  while (at < txt.size()) {
    std::size_t bytes = 0;
    const std::size_t characters = wordMap.MatchAt(txt, at, matchType, bytes);
    if (characters > 0) {
      // One star per character, not per byte: two three-byte characters become "**" while at moves
      // on six bytes. The scan resumes after the match, so matches don't overlap.
      masked.append(characters, '*');
      at += bytes;
      continue;
    }
    // Copies a whole character, so the next match never starts in the middle of one.
    const std::size_t end = DecodeUtf8At(txt, at).end;
    masked.append(txt, at, end - at);
    at = end;
  }
  return masked;
}

}  // namespace skiff::engine
