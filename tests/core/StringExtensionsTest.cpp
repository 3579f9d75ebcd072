// The composite formatter: placeholders, number formats, alignment and its errors.
#include "core/StringExtensions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace skiff::test {
namespace {

// Compares formatted text with exact expected strings, then feeds in malformed formats and nested
// calls. The table is built before the loop runs, so an exception from one entry ends the test
// before any comparison.
TEST(StringExtensionsFormat, RendersPlaceholders) {
  struct Case {
    std::string got, want;
  };
  // Less obvious results: F0 turns 2.5 into 2, D3 counts digits without the sign (-007), a
  // negative value that rounds to zero loses its sign, and alignment counts characters, not bytes,
  // so two Chinese characters in width 3 get one space.
  const Case cases[] = {
      {StringExtensions::Format("管理器{0}重复添加", "Launch"), "管理器Launch重复添加"},
      {StringExtensions::Format("{1}-{0}-{1}", 1, "b"), "b-1-b"},
      {StringExtensions::Format("{0:D2}:{1:D2}", 5, 12), "05:12"},
      {StringExtensions::Format("{0:D3}", -7), "-007"},
      {StringExtensions::Format("{0:X}", 255), "FF"},
      {StringExtensions::Format("{0:x4}", 255), "00ff"},
      {StringExtensions::Format("{0:X}", std::int8_t{-1}), "FF"},
      {StringExtensions::Format("{0:F2}", 3.14159), "3.14"},
      {StringExtensions::Format("{0:F0}", 2.5), "2"},
      {StringExtensions::Format("{0:N1}", 1234567.26), "1,234,567.3"},
      {StringExtensions::Format("{0:N0}", 1234567), "1,234,567"},
      {StringExtensions::Format("{0}", 0.1), "0.1"},
      {StringExtensions::Format("{0}", 1e20), "1E+20"},
      {StringExtensions::Format("{0}", 0.5f), "0.5"},
      {StringExtensions::Format("{0:F1}", -0.01), "0.0"},
      {StringExtensions::Format("{0}", std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {StringExtensions::Format("{0} {1}", true, false), "True False"},
      {StringExtensions::Format("[{0,5}][{1,-4}]", 42, "ab"), "[   42][ab  ]"},
      {StringExtensions::Format("[{0,3}]", "汉字"), "[ 汉字]"},
      {StringExtensions::Format("{{{0}}}", 1), "{1}"},
      {StringExtensions::Format("{0}", nullptr), ""},
      {StringExtensions::Format("no placeholders"), "no placeholders"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(StringExtensionsFormat, RejectsMalformedFormats) {
  // Each format gets a single argument, so "{1}" is bad only because index 1 has nothing to refer
  // to.
  const char* bad[] = {"{1}", "{0", "a}b", "{x}", "{0:Q}", "{0:D}x{", "{0,}"};
  for (const char* format : bad) EXPECT_THROW(StringExtensions::Format(format, 1), FormatError) << format;
}

TEST(StringExtensionsFormat, ArgumentBuiltByAnotherFormatStaysIntact) {
  const std::string inner = StringExtensions::Format("<{0}>", 1);
  // The inner call finishes before the outer one formats, so its result must not live in storage
  // the outer call reuses.
  EXPECT_EQ(StringExtensions::Format("{0}{0}", StringExtensions::Format("[{0}]", inner)), "[<1>][<1>]");
}

}  // namespace
}  // namespace skiff::test
