// The number members of Utility: the one-multiply generator, the fast inverse square root and
// the leading decimal digit. They are inline: callers use them in tight loops.
//
// qSqrt reads the float's bits through an unsigned integer and shifts that, so every input
// (−0, infinities, NaN, values near the float's maximum) is defined behaviour: the arithmetic
// shift the bit trick asks for is spelled out on the unsigned value.
#pragma once

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace skiff::Utility {

// State of Random; Lua may set it.
inline std::uint32_t m_uRandomSeed = 0;

// A number in 0 … uRange − 1 (0 for a range of 0).
inline std::uint32_t Random(std::uint32_t uRange) {
  m_uRandomSeed = m_uRandomSeed * 134775813u + 1u;
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(m_uRandomSeed) * uRange) >> 32);
}

// ≈ 1 / √x, one Newton step.
inline float qSqrt(float x) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  // Arithmetic shift right by one of the bits read as signed: the sign bit is kept.
  const std::uint32_t shifted = (bits >> 1) | (bits & 0x80000000u);
  const float y = std::bit_cast<float>(0x5F375A86u - shifted);
  return y * (1.5f - 0.5f * x * y * y);
}

inline float VectorDistance(float x, float y, float z, float a, float b, float c) {
  const float dx = x - a, dy = y - b, dz = z - c;
  return qSqrt(dx * dx + dy * dy + dz * dz);
}

// The leading decimal digit of a non-negative i; residue gets i without it. A negative i has
// no leading digit: std::invalid_argument.
inline int GetFirstInInt(int i, int& residue) {
  if (i < 0) throw std::invalid_argument("Utility.GetFirstInInt: " + std::to_string(i) + " is negative");
  int r = 0, place = 0;
  if (i >= 100000000) {
    r = i / 100000000;
    place = 8;
  } else {
    r = i;
    if (i >= 10000) {
      r = i / 10000;
      place = 4;
    }
    if (r >= 100) {
      r /= 100;
      place += 2;
    }
  }
  if (r >= 10) {
    r /= 10;
    place += 1;
  }
  int power = 1;
  for (int k = 0; k < place; ++k) power *= 10;
  residue = i - r * power;
  return r;
}

}  // namespace skiff::Utility
