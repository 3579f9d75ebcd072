// Parsing of the native information block: entries in order, keys in any letter case, JSON
// null apart from an empty array, and a damaged block raising instead of half-parsing.
#include "startup/definitions/SDKContentList.h"

#include <gtest/gtest.h>

namespace skiff::test {
namespace {

// The parser turns a JSON array of token and content pairs into a list, or into no value when the
// text is JSON null. It keeps the order and both entries of a repeated token, so resolving
// duplicates is left to the caller. Text of the wrong shape raises SDKContentFormatError.
TEST(SDKContentList, EntriesInOrderWithKeysInAnyCase) {
  const auto entries = ParseSDKContentList(
      R"([{"token":"HotFixUrl","content":"http://127.0.0.1:1"},)"
      R"({"TOKEN":"Version","Content":"2.3"},{"Token":"A","content":"1"},{"token":"A","content":"2"}])");
  ASSERT_TRUE(entries.has_value());
  const std::vector<SDKContent> expected{
      {"HotFixUrl", "http://127.0.0.1:1"}, {"Version", "2.3"}, {"A", "1"}, {"A", "2"}};
  EXPECT_EQ(*entries, expected);
}

TEST(SDKContentList, NullIsNotAnEmptyList) {
  EXPECT_FALSE(ParseSDKContentList("null").has_value());
  const auto empty = ParseSDKContentList("[]");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

// Content may be missing or null; token may not, as the refused cases show.
TEST(SDKContentList, MissingOrNullContentIsEmptyText) {
  const auto entries = ParseSDKContentList(R"([{"token":"a"},{"token":"b","content":null}])");
  ASSERT_TRUE(entries.has_value());
  const std::vector<SDKContent> expected{{"a", ""}, {"b", ""}};
  EXPECT_EQ(*entries, expected);
}

class SDKContentListRefused : public ::testing::TestWithParam<const char*> {};

TEST_P(SDKContentListRefused, Throws) { EXPECT_THROW(ParseSDKContentList(GetParam()), SDKContentFormatError); }

// One bad entry refuses the whole block: a root that is not an array, an element that is not an
// object, a missing or non-text token, or content that is a list. The last case fails on a number
// too large for a double, even though it sits in a member the parser does not use.
INSTANTIATE_TEST_SUITE_P(Cases, SDKContentListRefused,
                         ::testing::Values("", "not json", "[{\"token\":\"a\"", "{\"token\":\"a\",\"content\":\"b\"}",
                                           "\"text\"", "[1]", "[{\"content\":\"b\"}]",
                                           "[{\"token\":5,\"content\":\"b\"}]", "[{\"token\":\"a\",\"content\":[1]}]",
                                           "[{\"token\":\"a\",\"x\":9E99999999}]"));

}  // namespace
}  // namespace skiff::test
