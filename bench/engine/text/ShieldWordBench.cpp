// Masking a text of 1 MB (Latin letters, spaces and Han characters, fixed seed) with a list of
// 10,000 words of 2 to 5 characters drawn from the same alphabet: ShieldWord's tree walk beside a
// per-word std::string::find loop that stars every occurrence. BM_ShieldWordMask also runs at a
// quarter and a half of the text to show the time grows with the text's length. Read the ratio
// of the times at 1 MB, and the times per byte across sizes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/text/ShieldWord.h"
#include "engine/text/Utf8.h"

using namespace skiff::engine;

namespace {

constexpr std::size_t kMegabyte = 1 << 20;
constexpr int kWords = 10000;

const std::vector<std::string>& Alphabet() {
  static const std::vector<std::string> letters = [] {
    std::vector<std::string> made;
    for (char c = 'a'; c <= 'z'; ++c) made.emplace_back(1, c);
    for (char32_t c = 0x4E00; c < 0x4E00 + 40; ++c) made.push_back(EncodeUtf8(c));
    return made;
  }();
  return letters;
}

const std::vector<std::string>& Words() {
  static const std::vector<std::string> words = [] {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> letter(0, Alphabet().size() - 1);
    std::uniform_int_distribution<int> length(2, 5);
    std::vector<std::string> made;
    for (int i = 0; i < kWords; ++i) {
      std::string word;
      for (int n = length(random); n > 0; --n) word += Alphabet()[letter(random)];
      made.push_back(word);
    }
    return made;
  }();
  return words;
}

std::string Text(std::size_t bytes) {
  std::mt19937 random(11);
  std::uniform_int_distribution<std::size_t> letter(0, Alphabet().size() + 8);
  std::string text;
  while (text.size() < bytes) {
    const std::size_t pick = letter(random);
    text += pick < Alphabet().size() ? Alphabet()[pick] : " ";
  }
  return text;
}

void BM_ShieldWordMask(benchmark::State& state) {
  const std::string text = Text(static_cast<std::size_t>(state.range(0)));
  ShieldWord shield;
  for (const std::string& word : Words()) shield.AddWord(word);
  for (auto _ : state) benchmark::DoNotOptimize(shield.GetShieldWord(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ShieldWordMask)->Arg(kMegabyte / 4)->Arg(kMegabyte / 2)->Arg(kMegabyte)->Unit(benchmark::kMillisecond);

// The peer: each word found by std::string::find over the whole text, every occurrence starred.
void BM_PerWordFindLoop(benchmark::State& state) {
  const std::string text = Text(kMegabyte);
  for (auto _ : state) {
    std::string masked = text;
    for (const std::string& word : Words()) {
      const std::string stars(CountCodePoints(word), '*');
      for (std::size_t at = masked.find(word); at != std::string::npos; at = masked.find(word, at + stars.size()))
        masked.replace(at, word.size(), stars);
    }
    benchmark::DoNotOptimize(masked);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PerWordFindLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
