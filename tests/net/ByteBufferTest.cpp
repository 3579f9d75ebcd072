// ByteBuffer: exact bytes in both byte orders, round trips, reads past the end, ReadBytes and
// ReadString with fewer bytes left, UTF-8, Save and Close.
#include "net/ByteBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "engine/Log.h"
#include "tests/support/EngineTest.h"
#include "util/RuntimeDebug.h"

namespace skiff::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The byte order is a static flag shared by every ByteBuffer, so tests that switch it must not
// leave it switched for those that rely on the default, such as the {0, 0, 0, 1} in
// ModesAreKeptApart.
class ByteBufferTest : public ::testing::Test {
 protected:
  void TearDown() override { ByteBuffer::IsLittleEndian = true; }
};

// One write and the exact bytes expected in each order; the name only labels failures.
struct WriteCase {
  const char* name;
  std::function<void(ByteBuffer&)> write;
  Bytes bigEndian;  // the default order; the other order is the reverse of each number
  Bytes littleEndian;
};

TEST_F(ByteBufferTest, WritesEachTypeInTheChosenByteOrder) {
  // The expected bytes follow from the encodings: -2 is FFFFFFFE in two's complement, 1.0f is
  // 3F800000 and -2.0 is C000000000000000 in IEEE 754, and 中 is E4 B8 AD in UTF-8. A string is
  // written as its bytes alone, with no length or terminator.
  const WriteCase cases[] = {
      {"byte", [](ByteBuffer& b) { b.WriteByte(0xAB); }, {0xAB}, {0xAB}},
      {"bool",
       [](ByteBuffer& b) {
         b.WriteBool(true);
         b.WriteBool(false);
       },
       {1, 0},
       {1, 0}},
      {"short", [](ByteBuffer& b) { b.WriteShort(0x1234); }, {0x12, 0x34}, {0x34, 0x12}},
      {"int", [](ByteBuffer& b) { b.WriteInt(0x01020304); }, {1, 2, 3, 4}, {4, 3, 2, 1}},
      {"negative int", [](ByteBuffer& b) { b.WriteInt(-2); }, {0xFF, 0xFF, 0xFF, 0xFE}, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"long",
       [](ByteBuffer& b) { b.WriteLong(0x0102030405060708); },
       {1, 2, 3, 4, 5, 6, 7, 8},
       {8, 7, 6, 5, 4, 3, 2, 1}},
      {"float", [](ByteBuffer& b) { b.WriteFloat(1.0f); }, {0x3F, 0x80, 0, 0}, {0, 0, 0x80, 0x3F}},
      {"double", [](ByteBuffer& b) { b.WriteDouble(-2.0); }, {0xC0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0xC0}},
      {"string never reordered",
       [](ByteBuffer& b) { b.WriteString("ab中"); },
       {'a', 'b', 0xE4, 0xB8, 0xAD},
       {'a', 'b', 0xE4, 0xB8, 0xAD}},
      {"bytes never reordered",
       [](ByteBuffer& b) {
         b.WriteBytes({9, 8, 7});
       },
       {9, 8, 7},
       {9, 8, 7}},
  };
  for (const auto& c : cases) {
    for (bool big : {true, false}) {
      // True selects the most significant byte first: WriteInt(0x01020304) then gives 1, 2, 3, 4,
      // and with false 4, 3, 2, 1.
      ByteBuffer::IsLittleEndian = big;
      ByteBuffer buffer;
      c.write(buffer);
      EXPECT_EQ(buffer.ToBytes(), big ? c.bigEndian : c.littleEndian) << c.name << (big ? " big" : " little");
    }
  }
}

TEST_F(ByteBufferTest, ReadsBackWhatWasWrittenInBothOrders) {
  for (bool big : {true, false}) {
    ByteBuffer::IsLittleEndian = big;
    ByteBuffer writer;
    writer.WriteByte(200);
    writer.WriteBool(true);
    // 65535 must come back as itself and not as -1, so shorts are read as unsigned.
    writer.WriteShort(65535);
    writer.WriteInt(std::numeric_limits<std::int32_t>::min());
    writer.WriteLong(-1234567890123LL);
    writer.WriteFloat(3.5f);
    writer.WriteDouble(std::numeric_limits<double>::infinity());
    writer.WriteString("héllo");
    writer.WriteBytes({1, 2});
    ByteBuffer reader(writer.ToBytes());
    EXPECT_EQ(reader.ReadByte(), 200);
    EXPECT_TRUE(reader.ReadBool());
    EXPECT_EQ(reader.ReadShort(), 65535);
    EXPECT_EQ(reader.ReadInt(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(reader.ReadLong(), -1234567890123LL);
    EXPECT_EQ(reader.ReadFloat(), 3.5f);
    EXPECT_TRUE(std::isinf(reader.ReadDouble()));
    // The count is in bytes, not characters: é takes two, so the five letters need 6. No length is
    // stored, so the reader has to know it.
    EXPECT_EQ(reader.ReadString(6), "héllo");
    EXPECT_EQ(reader.ReadBytes(10), (Bytes{1, 2}));  // fewer remain: what remains
    EXPECT_EQ(reader.Remaining(), 0u);
  }
}

// A read and a number of available bytes that is too small for it.
struct ShortRead {
  const char* name;
  std::size_t available;
  std::function<void(ByteBuffer&)> read;
};

TEST_F(ByteBufferTest, FixedSizeReadsPastTheEndRaiseAndConsumeNothing) {
  const ShortRead cases[] = {
      {"byte of none", 0, [](ByteBuffer& b) { b.ReadByte(); }},
      {"bool of none", 0, [](ByteBuffer& b) { b.ReadBool(); }},
      {"short of 1", 1, [](ByteBuffer& b) { b.ReadShort(); }},
      {"int of 3", 3, [](ByteBuffer& b) { b.ReadInt(); }},
      {"long of 7", 7, [](ByteBuffer& b) { b.ReadLong(); }},
      {"float of 2", 2, [](ByteBuffer& b) { b.ReadFloat(); }},
      {"double of 4", 4, [](ByteBuffer& b) { b.ReadDouble(); }},
  };
  for (const auto& c : cases) {
    ByteBuffer buffer(Bytes(c.available, 0x5A));
    try {
      c.read(buffer);
      // Reached only when the read did not throw.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const ByteBufferError& e) {
      // The message has to state how many bytes were left, for example "3 bytes left" for the int.
      EXPECT_NE(std::string(e.what()).find(std::to_string(c.available) + " bytes left"), std::string::npos)
          << c.name << ": " << e.what();
    }
    // A failed read leaves the position where it was: after the int of 3, all three bytes can
    // still be read, with their values intact.
    EXPECT_EQ(buffer.Remaining(), c.available) << c.name;
    EXPECT_EQ(buffer.ReadBytes(100), Bytes(c.available, 0x5A)) << c.name;
  }
}

// Reads with a caller-given length return what is left and do not raise: after "ab", asking for 5
// gives "c", and the next read gives nothing. Only a negative length is an error.
TEST_F(ByteBufferTest, ByteAndStringReadsTakeWhatRemains) {
  ByteBuffer buffer(Bytes{'a', 'b', 'c'});
  EXPECT_EQ(buffer.ReadBytes(0), Bytes{});
  EXPECT_EQ(buffer.ReadString(2), "ab");
  EXPECT_EQ(buffer.ReadString(5), "c");
  EXPECT_EQ(buffer.ReadBytes(3), Bytes{});
  EXPECT_THROW(buffer.ReadBytes(-1), ByteBufferError);
  EXPECT_THROW(buffer.ReadString(-1), ByteBufferError);
}

TEST_F(ByteBufferTest, ReadStringReplacesBytesThatAreNoUtf8) {
  struct Case {
    Bytes in;
    std::string out;
  };
  // Each invalid byte becomes its own U+FFFD (EF BF BD), so two bad bytes give two replacements
  // and not one for the sequence. The second expected text is split in two literals because the b
  // would otherwise be read as a further digit of the hex escape.
  const Case cases[] = {
      {{0xE4, 0xB8, 0xAD}, "中"},
      {{'a', 0xFF, 'b'},
       "a\xEF\xBF\xBD"
       "b"},
      {{0xE4, 0xB8}, "\xEF\xBF\xBD\xEF\xBF\xBD"},                    // cut off: each byte replaced
      {{0xC0, 0xAF}, "\xEF\xBF\xBD\xEF\xBF\xBD"},                    // overlong
      {{0xED, 0xA0, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
  };
  for (const auto& c : cases) {
    ByteBuffer buffer(c.in);
    EXPECT_EQ(buffer.ReadString(static_cast<int>(c.in.size())), c.out);
  }
}

TEST_F(ByteBufferTest, ModesAreKeptApart) {
  // The constructor fixes the mode: no argument makes a writer, bytes make a reader, and an empty
  // optional makes a writer too. A call of the wrong mode raises, though ToBytes works on both.
  ByteBuffer writer;
  EXPECT_THROW(writer.ReadByte(), ByteBufferError);
  ByteBuffer reader(Bytes{1});
  EXPECT_THROW(reader.WriteByte(1), ByteBufferError);
  EXPECT_EQ(reader.ToBytes(), Bytes{1});
  ByteBuffer fromNull(std::optional<Bytes>{});
  fromNull.WriteInt(1);
  EXPECT_EQ(fromNull.ToBytes(), (Bytes{0, 0, 0, 1}));
  // After Close even ToBytes raises, so the bytes have to be taken before it.
  fromNull.Close();
  EXPECT_THROW(fromNull.WriteInt(1), ByteBufferError);
  EXPECT_THROW(fromNull.ToBytes(), ByteBufferError);
}

TEST_F(ByteBufferTest, SaveReplacesTheFileAndNeedsAWriter) {
  auto dir = std::filesystem::temp_directory_path() /
             ("skiff-bytebuffer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  auto path = (dir / "out.bin").string();
  {
    // The old content is longer than the four new bytes, so a Save that did not truncate would
    // leave a tail behind. The enclosing block closes the stream, and so flushes it, before Save
    // runs.
    std::ofstream old(path, std::ios::binary);
    old << "an older and longer content";
  }
  ByteBuffer writer;
  // In the default order these four bytes are the ASCII codes of "ABCD".
  writer.WriteInt(0x41424344);
  writer.Save(path);
  std::ifstream in(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "ABCD");
  // No ".saving" file may be left next to the target after a successful save.
  EXPECT_FALSE(std::filesystem::exists(path + ".saving"));

  LogCapture log;
  RuntimeDebug::IsEnable = true;
  ByteBuffer reader(Bytes{1, 2});
  // Saving a reader does not raise: it logs one error and leaves the file as it was.
  reader.Save(path);
  RuntimeDebug::IsEnable = false;
  const auto errors = log.LinesOf(engine::LogLevel::Error);
  EXPECT_EQ(errors, std::vector<std::string>{"不存在write stream, 无法保存"});
  std::ifstream again(path, std::ios::binary);
  std::string unchanged((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(unchanged, "ABCD");

  // Save does not create missing folders; here it raises.
  EXPECT_THROW(writer.Save((dir / "missing-folder" / "x.bin").string()), ByteBufferError);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace skiff::test
