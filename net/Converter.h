// Byte-order helpers kept for Lua content that converts numbers by hand; the framework itself
// frames through ByteBuffer. GetBigEndian reverses on a little-endian machine, GetLittleEndian
// on a big-endian one, swapByteOrder always.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace skiff {

struct Converter {
  template <class T>
  static T swapByteOrder(T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) {
      unsigned char t = bytes[i];
      bytes[i] = bytes[sizeof(T) - 1 - i];
      bytes[sizeof(T) - 1 - i] = t;
    }
    T out;
    std::memcpy(&out, bytes, sizeof(T));
    return out;
  }

  static std::int32_t GetBigEndian(std::int32_t v) { return ToBig(v); }
  static std::uint16_t GetBigEndian(std::uint16_t v) { return ToBig(v); }
  static std::uint32_t GetBigEndian(std::uint32_t v) { return ToBig(v); }
  static std::int64_t GetBigEndian(std::int64_t v) { return ToBig(v); }
  static double GetBigEndian(double v) { return ToBig(v); }
  static float GetBigEndian(float v) { return ToBig(v); }

  static std::int32_t GetLittleEndian(std::int32_t v) { return ToLittle(v); }
  static std::uint32_t GetLittleEndian(std::uint32_t v) { return ToLittle(v); }
  static std::uint16_t GetLittleEndian(std::uint16_t v) { return ToLittle(v); }
  static double GetLittleEndian(double v) { return ToLittle(v); }

 private:
  template <class T>
  static T ToBig(T v) {
    if constexpr (std::endian::native == std::endian::little) return swapByteOrder(v);
    else return v;
  }
  template <class T>
  static T ToLittle(T v) {
    if constexpr (std::endian::native == std::endian::big) return swapByteOrder(v);
    else return v;
  }
};

}  // namespace skiff
