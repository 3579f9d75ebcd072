// The wire frame: the 18-byte frame of a 10-byte body, decoding of good, lenient and
// unreadable frames, and the byte-order switch applied to both header numbers.
#include "net/NetFrame.h"

#include <gtest/gtest.h>

#include "net/ByteBuffer.h"

namespace skiff::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The length field counts the 4-byte main id plus the body, not itself. Ten body bytes give 4 + 10
// = 14, written as 0x0E, and main id 1001 is 0x03E9. An empty body still gives a length of 4, and
// -1 is written as four 0xFF bytes.
TEST(NetFrameTest, EncodesLengthMainIdThenBody) {
  Bytes body = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  Bytes expected = {0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x03, 0xE9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(EncodeNetFrame(1001, body), expected);
  EXPECT_EQ(EncodeNetFrame(-1, {}), (Bytes{0, 0, 0, 4, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// mainID and content are compared only when readable is true. Otherwise errorPart must occur
// somewhere in the error text, so it may be just a fragment of it.
struct DecodeCase {
  const char* name;
  Bytes frame;
  bool readable;
  std::int32_t mainID;
  Bytes content;
  const char* errorPart;
};

TEST(NetFrameTest, DecodesOrRejectsWithTheReason) {
  const DecodeCase cases[] = {
      {"ten-byte frame", {0, 0, 0, 6, 0, 0, 0, 7, 0xAA, 0xBB}, true, 7, {0xAA, 0xBB}, ""},
      {"header only", {0, 0, 0, 4, 0, 0, 0, 9}, true, 9, {}, ""},
      {"length counts only the body", {0, 0, 0, 2, 0, 0, 0, 7, 0xAA, 0xBB}, true, 7, {0xAA, 0xBB}, ""},
      {"length larger than the body", {0, 0, 0x10, 0, 0, 0, 0, 7, 1, 2, 3}, true, 7, {1, 2, 3}, ""},
      {"zero length drops the body", {0, 0, 0, 0, 0, 0, 0, 7, 1, 2}, true, 7, {}, ""},
      {"negative main id", {0, 0, 0, 4, 0xFF, 0xFF, 0xFF, 0xFE}, true, -2, {}, ""},
      {"empty", {}, false, 0, {}, "frame of 0 bytes is shorter than its 8-byte header"},
      {"seven bytes", {0, 0, 0, 3, 0, 0, 0}, false, 0, {}, "frame of 7 bytes is shorter"},
      {"negative length",
       {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 7, 1},
       false,
       0,
       {},
       "frame of 9 bytes has a negative length field (-1)"},
  };
  for (const auto& c : cases) {
    auto result = DecodeNetFrame(c.frame);
    // ASSERT rather than EXPECT, because the next checks dereference message, which is empty for
    // an unreadable frame.
    ASSERT_EQ(result.message.has_value(), c.readable) << c.name << ": " << result.error;
    if (c.readable) {
      EXPECT_EQ(result.message->MainID, c.mainID) << c.name;
      EXPECT_EQ(result.message->Content, c.content) << c.name;
      EXPECT_TRUE(result.error.empty()) << c.name;
    } else {
      EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << c.name << ": " << result.error;
    }
  }
}

// With the flag false both header numbers come out lowest byte first: length 4 + 1 = 5 is written
// as 5, 0, 0, 0.
TEST(NetFrameTest, FollowsTheByteOrderSwitch) {
  ByteBuffer::IsLittleEndian = false;
  Bytes frame = EncodeNetFrame(7, Bytes{0xAA});
  auto decoded = DecodeNetFrame(frame);
  // The flag is static and shared with other tests, so it goes back to true before the first check
  // that could end this test early.
  ByteBuffer::IsLittleEndian = true;
  EXPECT_EQ(frame, (Bytes{5, 0, 0, 0, 7, 0, 0, 0, 0xAA}));
  ASSERT_TRUE(decoded.message);
  EXPECT_EQ(decoded.message->MainID, 7);
  EXPECT_EQ(decoded.message->Content, Bytes{0xAA});
}

}  // namespace
}  // namespace skiff::test
