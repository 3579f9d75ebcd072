// ShieldWord: masks forbidden words with asterisks, one "*" per character, so the masked text
// has as many characters as the input. A character is one code point, and each byte that starts
// no valid UTF-8 sequence is one character of its own (Utf8.h), so a malformed text keeps its
// length and its bytes outside the masked words.
//
// The words form a character tree (shared prefixes share nodes, each node knows whether a word
// ends there). Masking walks the tree from each start position while the text's next character
// has a child: matchType 1 answers at the first word that ends (the shortest), any other
// matchType answers the whole walked run when a word ended anywhere on it ("ab" and "abcd" mask
// all of "abc" in "xabcy"). A masked run continues the scan after it. The walk from one position
// is at most as long as the longest word, so masking is linear in the text's length.
//
// The word list: `setTemp` (words Lua or a loader adds, one per line from a text asset); StartUp
// builds the tree from it, AddWord adds to both at once. Main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace skiff::engine {

class WordTree {
 public:
  WordTree();
  void Clear();
  void Add(std::string_view word);
  // Characters of the run masked at byte `at` (0: none), and in `bytesOut` its length in bytes.
  std::size_t MatchAt(std::string_view text, std::size_t at, int matchType, std::size_t& bytesOut) const;
  std::size_t nodeCount() const { return isEnd_.size(); }
  std::size_t wordCount() const { return words_; }

 private:
  static std::uint64_t Key(std::uint32_t node, std::uint32_t character) {
    return (static_cast<std::uint64_t>(node) << 32) | character;
  }
  std::unordered_map<std::uint64_t, std::uint32_t> children_;
  std::vector<bool> isEnd_;
  // The first characters of words below U+10000, so most positions are passed without hashing.
  std::vector<bool> rootBmp_;
  std::size_t words_ = 0;
};

class ShieldWord {
 public:
  static ShieldWord& Instance();

  std::set<std::string> setTemp;
  WordTree map;

  // Builds `map` from `setTemp`.
  void StartUp();
  // Adds a word to the list and to the tree (empty words are ignored).
  void AddWord(const std::string& word);
  // One word a line (CR LF or LF; blank lines and the spaces around a word ignored); the count added.
  std::size_t AddWords(std::string_view lines);
  // Forgets every word.
  void Clear();

  std::string GetShieldWord(const std::string& str) const { return GetBadWord(str, 2, map); }
  static std::string GetBadWord(const std::string& txt, int matchType, const WordTree& wordMap);
};

}  // namespace skiff::engine
