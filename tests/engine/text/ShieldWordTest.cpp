/*
 * Runs tables of cases through word masking, grapheme splitting and UTF-8 coding, and compares
 * exact strings, byte offsets and counts. Masking goes from a word list to a tree built by
 * StartUp, and then through a walk over the text that replaces matched runs with stars. Several
 * cases feed invalid UTF-8, because masking must pass such bytes through unchanged unless a word
 * names them. The emoji strings are shared by the masking and grapheme tables, so their byte
 * lengths count in both.
 */
#include "engine/text/ShieldWord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/Utf8.h"

namespace skiff::engine {
namespace {

struct MaskCase {
  const char* name;
  std::vector<std::string> words;
  std::string text;
  // With 1 the match stops at the first word end, so "ab" and "abc" on "abc" give "**c". With 2 it
  // takes the whole walked run and gives "***".
  int matchType;
  std::string masked;
};

class ShieldWordMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(ShieldWordMaskTest, MasksAsTheWalkSays) {
  const MaskCase& c = GetParam();
  ShieldWord shield;
  // Words go straight into the list here, so StartUp has to follow before the tree that GetBadWord
  // reads holds them.
  shield.setTemp.insert(c.words.begin(), c.words.end());
  shield.StartUp();
  const std::string masked = ShieldWord::GetBadWord(c.text, c.matchType, shield.map);
  EXPECT_EQ(masked, c.masked);
  // One star replaces one code point, not one byte, so the character count survives masking even
  // where the byte length shrinks.
  EXPECT_EQ(CountCodePoints(masked), CountCodePoints(c.text));
  // GetShieldWord takes no match type and behaves as type 2, so the type 1 case can't be compared
  // with it.
  if (c.matchType == 2) {
    EXPECT_EQ(shield.GetShieldWord(c.text), c.masked);
  }
}

const std::string kEmoji = "\xF0\x9F\x98\x80";                               // U+1F600, four bytes
const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // man ZWJ woman: three code points

// A run is masked only if some word ended along the walk: "abcx" against "abcd" stays whole. After
// a masked run the scan goes on behind it, so "aaa" with the word "aa" becomes "**a", the last
// letter having no partner left.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShieldWordMaskTest,
    ::testing::Values(
        // The walk covers "abc", on which "ab" ended: the whole walked run is masked.
        MaskCase{"PrefixWalkLongerThanWord", {"ab", "abcd"}, "xabcy", 2, "x***y"},
        MaskCase{"RepeatedWord", {"ab"}, "abab", 2, "****"},
        MaskCase{"EmptyList", {}, "anything at all", 2, "anything at all"},
        MaskCase{"ShortestWordFirst", {"ab", "abc"}, "abc", 1, "**c"},
        MaskCase{"LongestRunWithType2", {"ab", "abc"}, "abc", 2, "***"},
        MaskCase{"WalkWithoutEndMasksNothing", {"abcd"}, "abcx", 2, "abcx"},
        MaskCase{"WalkReachingTextEnd", {"ab", "abcd"}, "zabc", 2, "z***"},
        MaskCase{"ScanRestartsAfterRun", {"aa"}, "aaa", 2, "**a"},
        MaskCase{"ChineseOneStarACharacter", {"坏人"}, "你是坏人吗", 2, "你是**吗"},
        MaskCase{"EmojiIsOneCharacter", {kEmoji}, "a" + kEmoji + "b", 2, "a*b"},
        MaskCase{"EmojiWordAmongInvalidBytes", {kEmoji + "x"}, "\xFF" + kEmoji + "x\xC3(\x80", 2, "\xFF**\xC3(\x80"},
        MaskCase{"InvalidByteIsACharacterOfItsOwn",
                 {"\xFE"},
                 "a\xFE\xFE"
                 "b",
                 2,
                 "a**b"},
        MaskCase{"InvalidByteIsNotTheReplacementCharacter", {"\xEF\xBF\xBD"}, "\xFE\xEF\xBF\xBD", 2, "\xFE*"},
        MaskCase{"TruncatedSequenceKeepsItsBytes",
                 {"b"},
                 "\xE4\xBD"
                 "b",
                 2,
                 "\xE4\xBD*"},
        MaskCase{"ZwjSequenceCountsCodePoints", {kFamily}, "<" + kFamily + ">", 2, "<***>"},
        MaskCase{"EmptyText", {"ab"}, "", 2, ""}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

// "abc" makes the root and three nodes, "abd" adds just its d, and "ab" marks an existing node as
// a word end. Adding "ab" again changes neither count.
TEST(ShieldWordTest, SharedPrefixesShareNodes) {
  WordTree tree;
  tree.Add("abc");
  tree.Add("abd");
  tree.Add("ab");
  tree.Add("ab");
  EXPECT_EQ(tree.wordCount(), 3u);
  EXPECT_EQ(tree.nodeCount(), 5u);  // root, a, b, c, d
}

TEST(ShieldWordTest, WordsFromLinesAndAddedWordsMaskTogether) {
  ShieldWord shield;
  // The return value counts new words: the blank line and the second "bad" add nothing, and spaces
  // and carriage returns are trimmed from "worse".
  EXPECT_EQ(shield.AddWords("bad\r\n\n  worse \r\nbad\n"), 2u);
  shield.AddWord("ugly");
  shield.AddWord("");
  EXPECT_EQ(shield.setTemp.size(), 3u);
  // No StartUp call comes before this, so AddWords and AddWord must themselves make their words
  // take effect.
  EXPECT_EQ(shield.GetShieldWord("bad, worse, ugly"), "***, *****, ****");
  // StartUp rebuilds from the list: the same words mask the same way.
  shield.StartUp();
  EXPECT_EQ(shield.GetShieldWord("ugly bad"), "**** ***");
  shield.Clear();
  EXPECT_EQ(shield.GetShieldWord("ugly bad"), "ugly bad");
}

struct GraphemeCase {
  const char* name;
  std::string text;
  // Byte offsets, with 0 and the text's end included, so empty text has the single boundary 0.
  std::vector<std::size_t> boundaries;
  std::size_t codePoints;
};

class GraphemeTest : public ::testing::TestWithParam<GraphemeCase> {};

TEST_P(GraphemeTest, BoundariesAndCodePoints) {
  const GraphemeCase& c = GetParam();
  EXPECT_EQ(GraphemeBoundaries(c.text), c.boundaries);
  EXPECT_EQ(CountCodePoints(c.text), c.codePoints);
}

// The family is 4 + 3 + 4 = 11 bytes without an inner boundary, yet three code points; the "a"
// after it makes the offsets 0, 11, 12 and the count 4.
INSTANTIATE_TEST_SUITE_P(Cases, GraphemeTest,
                         ::testing::Values(GraphemeCase{"Empty", "", {0}, 0}, GraphemeCase{"Ascii", "ab", {0, 1, 2}, 2},
                                           GraphemeCase{"Han", "游戏", {0, 3, 6}, 2},
                                           GraphemeCase{"CombiningAccent", "e\xCC\x81x", {0, 3, 4}, 3},
                                           GraphemeCase{"ZwjFamily", kFamily + "a", {0, 11, 12}, 4},
                                           GraphemeCase{"InvalidBytesStandAlone", "\xFF\xC3", {0, 1, 2}, 2},
                                           GraphemeCase{"CrLfIsOne", "\r\n", {0, 2}, 2}),
                         [](const ::testing::TestParamInfo<GraphemeCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Utf8Test, EncodeRoundTrips) {
  // The four characters take one, two, three and four bytes, so each UTF-8 length is covered.
  for (char32_t c : {U'a', U'\u00E9', U'\u6E38', U'\U0001F600'}) {
    const auto points = DecodeUtf8(EncodeUtf8(c));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].value, c);
    EXPECT_FALSE(points[0].invalid);
  }
  // A surrogate is not a valid code point to encode, so U+FFFD comes out in its place.
  EXPECT_EQ(EncodeUtf8(0xD800), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace skiff::engine
