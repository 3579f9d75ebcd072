// Converter: big- and little-endian views and byte swaps on this (little- or big-endian) host.
#include "net/Converter.h"

#include <gtest/gtest.h>

#include <bit>

namespace skiff::test {
namespace {

// Swapping reverses the bytes whatever the host, while the endian views swap only if the host's
// order differs from the one asked for. Expected values are therefore picked by the host's order,
// known at compile time.
TEST(ConverterTest, SwapsAndEndianViews) {
  EXPECT_EQ(Converter::swapByteOrder<std::int32_t>(0x01020304), 0x04030201);
  EXPECT_EQ(Converter::swapByteOrder<std::uint16_t>(0x1234), 0x3412);
  EXPECT_EQ(Converter::swapByteOrder<std::int64_t>(0x0102030405060708), 0x0807060504030201);
  EXPECT_EQ(Converter::swapByteOrder(Converter::swapByteOrder(1.5)), 1.5);
  constexpr bool little = std::endian::native == std::endian::little;
  EXPECT_EQ(Converter::GetBigEndian(std::int32_t{0x01020304}), little ? 0x04030201 : 0x01020304);
  EXPECT_EQ(Converter::GetLittleEndian(std::int32_t{0x01020304}), little ? 0x01020304 : 0x04030201);
  EXPECT_EQ(Converter::GetBigEndian(std::uint16_t{0x00FF}), little ? 0xFF00 : 0x00FF);
  EXPECT_EQ(Converter::GetLittleEndian(std::uint32_t{7}), little ? 7u : 0x07000000u);
  float f = 1.0f;  // 3F 80 00 00
  // Compared as bits, since the swapped pattern 0000803F is no longer a meaningful float value.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(Converter::GetBigEndian(f)), little ? 0x0000803Fu : 0x3F800000u);
}

}  // namespace
}  // namespace skiff::test
