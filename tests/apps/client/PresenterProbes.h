// Pixel probes shared by the presenter's test files: colours unpacked from a captured frame,
// expected blends, and a comparison that names where it looked.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/Math.h"

namespace skiff::test {

struct Rgba {
  int r, g, b, a;
};

inline Rgba Unpack(std::uint32_t p) {
  return {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
          static_cast<int>(p & 255)};
}

// Expected colour of c over the backdrop at alpha a, 0..255.
inline Rgba Over(const engine::Color& c, float a, const engine::Color& below) {
  const auto mix = [&](float top, float bottom) {
    return static_cast<int>(std::lround((top * a + bottom * (1 - a)) * 255));
  };
  return {mix(c.r, below.r), mix(c.g, below.g), mix(c.b, below.b), 255};
}

inline Rgba Of(const engine::Color& c) { return Over(c, 1.0f, c); }

inline ::testing::AssertionResult Near(const Rgba& expected, const Rgba& actual, int tolerance,
                                       const std::string& where) {
  const int d =
      std::max({std::abs(expected.r - actual.r), std::abs(expected.g - actual.g), std::abs(expected.b - actual.b)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << where << ": expected (" << expected.r << "," << expected.g << ","
                                       << expected.b << ") got (" << actual.r << "," << actual.g << "," << actual.b
                                       << "," << actual.a << ")";
}

// A captured frame's pixel (client::Pixels; a template so this header needs no target of its own).
template <class Frame>
Rgba At(const Frame& frame, int x, int y) {
  return Unpack(frame.At(x, y));
}

}  // namespace skiff::test
