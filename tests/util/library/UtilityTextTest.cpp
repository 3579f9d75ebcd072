// The text members of Utility: UTF-16 lengths and slices, replaced bad bytes, formats, the
// regex split, colour texts, and AES/Base64 cross-checked against the openssl and base64 tools
// run on the same inputs; then the binary value form's round trips and refusals.
#include "util/library/Utility_Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Support.h"
#include "util/library/Utility_Binary.h"

namespace skiff::test {
namespace {

namespace U = Utility;

const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
const std::string kBad = "\xEF\xBF\xBD";       // U+FFFD

TEST(UtilityText, LengthsCountUtf16UnitsAndIdeographsTwice) {
  // Some literals below are split in two because a hex escape takes in as many hex digits as
  // follow it: written together, \x87 and abc would be one escape.
  struct Case {
    std::string text;
    int display, units;
  } cases[] = {
      {"", 0, 0},
      {"\xE4\xB8\xAD\xE6\x96\x87"
       "abc",
       7, 5},                  // two CJK ideographs and three Latin letters
      {kGrin, 2, 2},           // outside the BMP: a pair, not an ideograph
      {"\xE9\xBE\xA5", 2, 1},  // U+9FA5, the last of the range
      {"\xE9\xBE\xA6", 1, 1},  // U+9FA6, just past it
      {"a\xFF"
       "b",
       3, 3},              // a bad byte is one U+FFFD
      {"\xC0\xAF", 2, 2},  // an overlong form: two bad bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(U::StringLength(c.text), c.display) << c.text;
    EXPECT_EQ(U::UTF8Stringlength(c.text), c.units) << c.text;
  }
}

TEST(UtilityText, SubStringsStopAtTheEndAndKeepPairsWhole) {
  // Positions and lengths count UTF-16 units, not bytes or characters. In a, U+1F600, b the units
  // are a at 0, the pair at 1 and 2, and b at 3, so a length of 2 from 0 would end inside the
  // pair.
  struct Case {
    std::string content;
    int from, length;
    std::string expected;
  } cases[] = {
      {"abcdef", 4, 10, "ef"},
      {"abcdef", 6, 1, ""},
      {"abcdef", 0, 3, "abc"},
      {"a" + kGrin + "b", 0, 2, "a"},          // the end would cut the pair: it stops before it
      {"a" + kGrin + "b", 2, 2, kGrin + "b"},  // the start on its second half takes the pair
      {"a" + kGrin + "b", 1, 2, kGrin},
      {"\xE4\xB8\xAD"
       "x",
       1, 5, "x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(U::GetSubString(c.content, c.from, c.length), c.expected) << c.content << " " << c.from;
}

TEST(UtilityText, EncodingsReplaceBadBytesAndKeepGoodText) {
  const std::string good = "h\xC3\xA9llo " + kGrin;
  const std::vector<std::uint8_t> bad = {'a', 0xFF, 'b', 0xE4, 0xB8};  // a bad byte, a cut sequence
  EXPECT_EQ(U::BytesToUTF8String(U::UTF8StringToBytes(good)), good);
  // The cut sequence E4 B8 gives two replacement characters, one for each byte, and not a single
  // one for the whole sequence.
  EXPECT_EQ(U::BytesToUTF8String(bad), "a" + kBad + "b" + kBad + kBad);
  EXPECT_EQ(U::GetByteToString(bad), U::BytesToUTF8String(bad));
  EXPECT_EQ(U::StringToANSIString(good), good);
  EXPECT_EQ(U::StringToANSIString("x\x80"), "x" + kBad);
  // Whatever the names suggest, both conversions give well-formed UTF-8 back unchanged and replace
  // just the bad bytes.
  EXPECT_EQ(U::StringToUnicodeString(good), good);
  EXPECT_EQ(U::StringToUnicodeString("\xED\xA0\x80"), kBad + kBad + kBad);  // an encoded surrogate
  EXPECT_TRUE(U::UTF8StringToBytes("").empty());
  EXPECT_EQ(U::GetJsonString(U::Base64Encode(U::UTF8StringToBytes("{\"a\":1}"))), "{\"a\":1}");
}

TEST(UtilityText, CompositeFormats) {
  const FormatArg list[] = {3, "x", 2.5};
  EXPECT_EQ(U::StringFormat("{0:D2}-{1}-{2}", list), "03-x-2.5");
  const FormatArg two[] = {"a", nullptr};
  // Index 5 lies past the end of the list and formats as nothing here, whereas StringFormat throws
  // for an index it has no value for.
  EXPECT_EQ(U::StrExtFormat("{0}|{1}|{5}", two), "a||");  // missing values are null
  EXPECT_EQ(U::UtilStrFormat(7, "b"), "7_b");
  EXPECT_THROW(U::StringFormat("{3}", list), FormatError);
}

TEST(UtilityText, SplitAtCaseInsensitiveMatches) {
  // Empty parts are kept, both at the ends and between matches. The empty pattern matches before
  // a, between a and b, and after b; three cuts make four parts.
  struct Case {
    std::string text, pattern;
    std::vector<std::string> parts;
  } cases[] = {
      {"a1b22c", "\\d+", {"a", "b", "c"}},
      {"aXbxc", "x", {"a", "b", "c"}},
      {"a.b|c", "[.|]", {"a", "b", "c"}},
      {"1.2", ".", {"", "", "", ""}},  // an unescaped dot matches every character
      {"a+b", "\\+", {"a", "b"}},
      {"(x)", "[()]", {"", "x", ""}},
      {",a,", ",", {"", "a", ""}},
      {"ab", "", {"", "a", "b", ""}},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9", {"", "t", ""}},  // É and é match without case
      {"a\xFF"
       "b,c",
       ",",
       {"a\xFF"
        "b",
        "c"}},  // bad bytes in the subject are kept
      {"x\xFF"
       "y",
       "\\xff",
       {"x\xFF"
        "y"}},  // and never matched as a character
      {"none", "q", {"none"}},
  };
  for (const auto& c : cases) EXPECT_EQ(U::Split(c.text, c.pattern), c.parts) << c.text << " / " << c.pattern;
}

TEST(UtilityText, ABadPatternIsAnErrorNamingIt) {
  // An open group, an open class and a byte that is not UTF-8. The error is caught by hand because
  // its text has to quote the pattern.
  for (const std::string pattern : {"(", "a[", "\xFF"}) {
    try {
      U::Split("abc", pattern);
      ADD_FAILURE() << "no error for " << pattern;
    } catch (const U::PatternError& e) {
      EXPECT_NE(std::string(e.what()).find("'" + pattern + "'"), std::string::npos) << e.what();
    }
  }
}

TEST(UtilityText, ColorToHexRoundsHalvesToEven) {
  // The digits run red, green, blue, alpha. 0.5 × 255 is 127.5, a tie that goes to the even 128,
  // hex 80; truncation would give 7F.
  struct Case {
    engine::Color color;
    const char* hex;
  } cases[] = {
      {{1, 0.5f, 0, 1}, "FF8000FF"},
      {{0, 0, 0, 0}, "00000000"},
      {{0.2f, 0.4f, 0.6f, 0.8f}, "336699CC"},
  };
  for (const auto& c : cases) EXPECT_EQ(U::ColorToHex(c.color), c.hex);
}

std::string Hex(std::string_view key) {
  std::string out;
  // The unsigned type matters: with a signed char the byte E4 would become a negative int and
  // print as more than two digits.
  for (unsigned char ch : key) out += StringExtensions::Format("{0:x2}", static_cast<int>(ch));
  return out;
}

// The same bytes through openssl enc and base64, from a file the test writes.
TEST(UtilityText, AesAndBase64MatchTheCommandLineTools) {
  test::TempDir dir;
  // Key length is counted in bytes: two ideographs of three bytes each and ten digits make 16,
  // although the key has twelve characters.
  const std::string keys[] = {"0123456789abcdef", "0123456789abcdef0123456789abcdef",
                              "\xE4\xB8\xAD\xE4\xB8\xAD"
                              "0123456789"};  // 16 bytes of UTF-8
  // The third text fills one block exactly, where the padding adds a whole further block. The
  // others end partway through a block.
  const std::string texts[] = {"a", "hello, world", "exactly16bytes!!",
                               "\xE4\xB8\xAD\xE6\x96\x87 text with more than one block of data"};
  for (const auto& key : keys) {
    const char* cipher = key.size() == 16 ? "-aes-128-ecb" : "-aes-256-ecb";
    for (const auto& text : texts) {
      SCOPED_TRACE(cipher + (" " + text));
      const auto input = dir.path() / "input";
      test::WriteFile(input, text);
      // openssl takes the raw key as hex after -K, and -w0 stops base64 from breaking lines, which
      // would spoil the comparison for longer texts.
      const auto tool = test::RunShell("openssl enc " + std::string(cipher) + " -nosalt -K " + Hex(key) + " -in " +
                                       test::ShellQuote(input.string()) + " | base64 -w0");
      ASSERT_EQ(tool.exitCode, 0) << tool.output;
      // The string_view form returns Base64 text, the span form used in the next test raw bytes.
      // The explicit conversion picks the overload.
      const std::string ours = U::AESEncrypt(std::string_view(text), key);
      EXPECT_EQ(ours, tool.output);
      EXPECT_EQ(U::AESDecrypt(std::string_view(ours), key), text);

      const auto plain = test::RunShell("base64 -w0 " + test::ShellQuote(input.string()));
      ASSERT_EQ(plain.exitCode, 0) << plain.output;
      EXPECT_EQ(U::Base64Encode(U::UTF8StringToBytes(text)), plain.output);
      EXPECT_EQ(U::BytesToUTF8String(U::Base64Decode(plain.output)), text);
    }
  }
}

TEST(UtilityText, AesRefusesBadKeysAndDamagedData) {
  const std::vector<std::uint8_t> none;
  // Empty input gives empty output in both directions, with no block of padding.
  EXPECT_TRUE(U::AESEncrypt(std::span<const std::uint8_t>(none), "0123456789abcdef").empty());
  EXPECT_TRUE(U::AESDecrypt(std::span<const std::uint8_t>(none), "0123456789abcdef").empty());
  // Lengths 0, 5, 17 and 33 lie outside or just past the sizes used above. The message has to
  // state the length found, such as "17 bytes".
  for (const std::string& key : std::vector<std::string>{"", "short", "0123456789abcdef0", std::string(33, 'k')}) {
    try {
      U::AESEncrypt(std::string_view("data"), key);
      ADD_FAILURE() << "no error for a key of " << key.size();
    } catch (const U::CryptoError& e) {
      EXPECT_NE(std::string(e.what()).find(std::to_string(key.size()) + " bytes"), std::string::npos) << e.what();
    }
  }
  const std::string key = "0123456789abcdef";
  // Eleven bytes of text are padded to one block of 16, so dropping a byte leaves 15.
  auto sealed = U::AESEncrypt(std::span<const std::uint8_t>(U::UTF8StringToBytes("some secret")), key);
  sealed.pop_back();  // no longer whole blocks
  EXPECT_THROW(U::AESDecrypt(std::span<const std::uint8_t>(sealed), key), U::CryptoError);
  EXPECT_THROW(U::Base64Decode("abc"), U::CryptoError);
  EXPECT_THROW(U::Base64Decode("ab!d"), U::CryptoError);
}

U::BinaryValue Nested() {
  using V = U::BinaryValue;
  V::Map inner{{V{std::string("k")}, V{std::int64_t{-5}}}, {V{std::int64_t{2}}, V{true}}};
  // The explicit length keeps the zero byte inside the string; without it the text would end after
  // x. Map keys are of different types too: string, integer and double.
  V::List list{V{}, V{false}, V{3.25}, V{std::string("x\0y", 3)}, V{std::move(inner)}, V{V::List{}}};
  return V{V::Map{{V{std::string("list")}, V{std::move(list)}}, {V{1.5}, V{std::string("half")}}}};
}

TEST(UtilityBinary, NestedValuesRoundTrip) {
  using V = U::BinaryValue;
  for (const V& value : {V{}, V{true}, V{std::int64_t{INT64_MIN}}, V{-0.0}, V{std::string()}, Nested()}) {
    const auto bytes = U::GetBinaryFormatData(value);
    // Three marker bytes, the version and one tag are the least a value can take. The check must
    // stop the test, since bytes[3] is read next.
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "SKB");
    EXPECT_EQ(bytes[3], U::kBinaryFormatVersion);
    EXPECT_EQ(U::RetrieveValue(bytes), value);
  }
}

TEST(UtilityBinary, TruncatedForeignAndDamagedBuffersAreErrors) {
  const auto whole = U::GetBinaryFormatData(Nested());
  // No proper prefix may be accepted, from the empty buffer up to the one that lacks just its last
  // byte.
  for (std::size_t cut = 0; cut < whole.size(); ++cut)
    EXPECT_THROW(U::RetrieveValue(std::span(whole.data(), cut)), U::BinaryFormatError) << cut;

  auto trailing = whole;
  trailing.push_back(0);
  auto version = whole;
  // The buffers built by hand below carry version 1 as a literal. If kBinaryFormatVersion changes,
  // they and this 2 must change too, or they no longer reach the checks they are for.
  version[3] = 2;
  auto tag = whole;
  tag[4] = 99;
  const std::vector<std::uint8_t> foreign = {'P', 'K', 3, 4, 0, 0};
  // A string claiming 4 GiB in a 10-byte buffer.
  const std::vector<std::uint8_t> huge = {'S', 'K', 'B', 1, 5, 0xFF, 0xFF, 0xFF, 0xFF, 'x'};
  std::vector<std::uint8_t> deep = {'S', 'K', 'B', 1};
  // Each group of five bytes opens one more level. The loop runs kBinaryFormatMaxDepth + 2 times,
  // which takes the nesting past the limit.
  for (int i = 0; i <= U::kBinaryFormatMaxDepth + 1; ++i) deep.insert(deep.end(), {6, 1, 0, 0, 0});
  deep.push_back(0);
  struct Case {
    const char* what;
    const std::vector<std::uint8_t>& bytes;
    const char* message;
  } cases[] = {{"trailing", trailing, "follow"}, {"version", version, "version 2"}, {"tag", tag, "unknown tag 99"},
               {"foreign", foreign, "SKB"},      {"huge", huge, "exceeds"},         {"deep", deep, "nest"}};
  // The exception type is the same for each kind of damage, so the message fragment is what shows
  // that the intended check refused the buffer.
  for (const auto& c : cases) {
    try {
      U::RetrieveValue(c.bytes);
      ADD_FAILURE() << c.what;
    } catch (const U::BinaryFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace skiff::test
