// Scrambling: Cover is its own inverse and covers the whole array; the streams apply it per call.
#include <gtest/gtest.h>

#include "assets/formats/CryptoStream.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

std::vector<std::uint8_t> Sample(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 5);
  return bytes;
}

TEST(CryptoStreamCover, TwiceGivesTheArrayBackAndKeyRepeatsEveryEightBytes) {
  for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 100u}) {
    SCOPED_TRACE(n);
    auto bytes = Sample(n);
    CryptoStream::Cover(bytes);
    if (n > 0) {
      EXPECT_EQ(bytes[0] ^ Sample(n)[0], CryptoStream::Keys()[0]);
    }
    if (n > 8) {
      EXPECT_EQ(bytes[8] ^ Sample(n)[8], CryptoStream::Keys()[0]);
    }
    CryptoStream::Cover(bytes);
    EXPECT_EQ(bytes, Sample(n));
  }
  EXPECT_EQ(CryptoMemoryStream::Keys(), CryptoStream::Keys());
}

TEST(CryptoStreamFile, WriteScramblesTheCallersArrayAndOneReadGivesPlainBytes) {
  skiff::test::TempDir dir;
  const auto path = dir.path() / "script.bytes";
  auto bytes = Sample(50);
  {
    CryptoStream out(path, std::ios::out | std::ios::trunc);
    out.Write(bytes, 0, bytes.size());
  }
  EXPECT_NE(bytes, Sample(50));  // scrambled in place
  const std::string onDisk = skiff::test::ReadFile(path);
  EXPECT_EQ(std::vector<std::uint8_t>(onDisk.begin(), onDisk.end()), bytes);
  CryptoStream in(path, std::ios::in, 4096);
  std::vector<std::uint8_t> read(50);
  EXPECT_EQ(in.Read(read, 0, read.size()), 50u);
  EXPECT_EQ(read, Sample(50));
  EXPECT_THROW(in.Read(read, 40, 20), std::out_of_range);
}

TEST(CryptoStreamMemory, ReadsInEightByteAlignedPiecesGivePlainBytes) {
  auto scrambled = Sample(32);
  CryptoStream::Cover(scrambled);
  CryptoMemoryStream stream(scrambled);
  std::vector<std::uint8_t> plain;
  for (int piece = 0; piece < 4; ++piece) {
    std::vector<std::uint8_t> buffer(8);
    EXPECT_EQ(stream.Read(buffer, 0, 8), 8u);
    plain.insert(plain.end(), buffer.begin(), buffer.end());
  }
  EXPECT_EQ(plain, Sample(32));
  CryptoMemoryStream written;
  auto source = Sample(16);
  written.Write(source, 0, 16);
  EXPECT_EQ(written.ToArray(), source);  // the caller's array was scrambled before the write
  CryptoStream::Cover(source);
  EXPECT_EQ(source, Sample(16));
}

}  // namespace
}  // namespace skiff::test
