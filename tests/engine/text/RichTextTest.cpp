// Rich-text markup into spans: every tag, nesting, and markup that is not a balanced tag staying
// in the text as written.
#include <gtest/gtest.h>

#include "engine/text/RichText.h"

namespace skiff::engine {
namespace {

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kRed{1, 0, 0, 1};
// The alpha byte 80 in hex is 128, so it becomes 128/255, about 0.502, and not exactly one half.
constexpr Color kHalfBlue{0, 0, 1, 128 / 255.0f};

struct Case {
  const char* what;
  const char* markup;
  // Values go in the order text, colour, size, style, tag. A row that leaves out the last ones
  // expects the defaults of TextSpan, which is also the base span passed to the parser.
  std::vector<TextSpan> spans;  // as expected
  // A span's tag is an index into this list: "here" has tag 0 for shop, "there" tag 1 for bag.
  std::vector<std::string> links;
};

TEST(RichText, ParsesTagsIntoSpansAndShowsTheRestAsText) {
  // In the crossing row, </b> arrives while <i> is the innermost open tag, so it stays as text;
  // </i> then closes its pair, and <b>, never closed, stays as text too. Rejected tags also don't
  // split the text: the row of bad colours and sizes comes out as one span.
  const Case cases[] = {
      {"plain", "no tags here", {{"no tags here"}}, {}},
      {"empty", "", {}, {}},
      {"colour", "a<color=#ff0000>red</color>b", {{"a"}, {"red", kRed}, {"b"}}, {}},
      {"colour with alpha", "<color=#0000FF80>x</color>", {{"x", kHalfBlue}}, {}},
      {"size", "<size=30>big</size>", {{"big", kWhite, 30}}, {}},
      {"nested bold and italic",
       "<b>B<i>BI</i></b><i>I</i>",
       {{"B", kWhite, 0, FontStyle::Bold},
        {"BI", kWhite, 0, FontStyle::BoldAndItalic},
        {"I", kWhite, 0, FontStyle::Italic}},
       {}},
      {"nested colour keeps the outer after the inner closes",
       "<color=#ff0000>r<size=20>R</size>r</color>",
       {{"r", kRed}, {"R", kRed, 20}, {"r", kRed}},
       {}},
      {"links numbered in order",
       "go <a href=shop>here</a> or <a href=\"bag\"><b>there</b></a>",
       {{"go "}, {"here", kWhite, 0, FontStyle::Normal, 0}, {" or "}, {"there", kWhite, 0, FontStyle::Bold, 1}},
       {"shop", "bag"}},
      {"a stray closer is text", "a</b>c", {{"a</b>c"}}, {}},
      {"an opener never closed is text", "<b>open <i>it</i>", {{"<b>open "}, {"it", kWhite, 0, FontStyle::Italic}}, {}},
      {"crossing tags: only the inner pair applies",
       "<b>x<i>y</b>z</i>",
       {{"<b>x"}, {"y</b>z", kWhite, 0, FontStyle::Italic}},
       {}},
      {"unknown tag", "<u>under</u>", {{"<u>under</u>"}}, {}},
      {"bad colours and sizes",
       "<color=red>a</color><color=#12345>b</color><size=0>c</size><size=x>d</size>",
       {{"<color=red>a</color><color=#12345>b</color><size=0>c</size><size=x>d</size>"}},
       {}},
      {"link without an id", "<a href=>x</a><a>y</a>", {{"<a href=>x</a><a>y</a>"}}, {}},
      {"a link inside a link is text",
       "<a href=one>1<a href=two>2</a>",
       {{"1<a href=two>2", kWhite, 0, FontStyle::Normal, 0}},
       {"one"}},
      {"lone angle brackets", "a < b > c <<b>d</b>", {{"a < b > c <"}, {"d", kWhite, 0, FontStyle::Bold}}, {}},
      {"unterminated tag", "x <b", {{"x <b"}}, {}},
  };
  for (const Case& c : cases) {
    const RichText rich = ParseRichText(c.markup, TextSpan{});
    // This has to stop the test on a mismatch, because the loop below indexes the parsed spans by
    // the expected count.
    ASSERT_EQ(rich.spans.size(), c.spans.size()) << c.what;
    for (std::size_t i = 0; i < c.spans.size(); ++i) {
      const TextSpan& got = rich.spans[i];
      const TextSpan& want = c.spans[i];
      EXPECT_EQ(got.text, want.text) << c.what << ", span " << i;
      // Channels are compared with a tolerance, as those parsed from hex digits are computed
      // floats.
      EXPECT_NEAR(got.color.r, want.color.r, 1e-6) << c.what << ", span " << i;
      EXPECT_NEAR(got.color.g, want.color.g, 1e-6) << c.what << ", span " << i;
      EXPECT_NEAR(got.color.b, want.color.b, 1e-6) << c.what << ", span " << i;
      EXPECT_NEAR(got.color.a, want.color.a, 1e-6) << c.what << ", span " << i;
      EXPECT_EQ(got.size, want.size) << c.what << ", span " << i;
      EXPECT_EQ(got.style, want.style) << c.what << ", span " << i;
      EXPECT_EQ(got.tag, want.tag) << c.what << ", span " << i;
    }
    // Comparing the whole list also catches ids left behind by rejected links: the nested link row
    // must yield "one" and no "two".
    EXPECT_EQ(rich.linkIds, c.links) << c.what;
  }
}

TEST(RichText, TheBaseSpanAppliesOutsideTags) {
  TextSpan base;
  base.color = {0, 1, 0, 1};
  base.size = 18;
  base.style = FontStyle::Italic;
  // The bold tag adds to the base style instead of replacing it, so italic becomes bold italic,
  // while the base colour carries on inside the tag.
  const RichText rich = ParseRichText("a<b>b</b>", base);
  ASSERT_EQ(rich.spans.size(), 2u);
  EXPECT_EQ(rich.spans[0].color, base.color);
  EXPECT_EQ(rich.spans[0].size, 18);
  EXPECT_EQ(rich.spans[1].style, FontStyle::BoldAndItalic);
  EXPECT_EQ(rich.spans[1].color, base.color);
}

}  // namespace
}  // namespace skiff::engine
