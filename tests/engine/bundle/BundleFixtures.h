// Small asset bytes for bundle tests: an uncompressed 32-bit TGA of one colour and a PCM WAV file,
// both written by hand so the tests need no encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skiff::test {

inline void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// width x height pixels of 0xRRGGBBAA, top row first.
inline std::vector<std::uint8_t> MakeTga(int width, int height, std::uint32_t rgba) {
  std::vector<std::uint8_t> out{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutLe(out, static_cast<std::uint32_t>(width), 2);
  PutLe(out, static_cast<std::uint32_t>(height), 2);
  out.push_back(32);
  out.push_back(0x28);  // 8 alpha bits, top-left origin
  for (int i = 0; i < width * height; ++i) {
    out.push_back(static_cast<std::uint8_t>(rgba >> 8));   // B
    out.push_back(static_cast<std::uint8_t>(rgba >> 16));  // G
    out.push_back(static_cast<std::uint8_t>(rgba >> 24));  // R
    out.push_back(static_cast<std::uint8_t>(rgba));        // A
  }
  return out;
}

// A silent PCM WAV file of `frames` sample frames.
inline std::vector<std::uint8_t> MakeWav(int channels, int frequency, int bits, int frames) {
  const std::uint32_t dataSize = static_cast<std::uint32_t>(channels * (bits / 8) * frames);
  std::vector<std::uint8_t> out{'R', 'I', 'F', 'F'};
  PutLe(out, 36 + dataSize, 4);
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<std::uint8_t>(c));
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);
  PutLe(out, static_cast<std::uint32_t>(channels), 2);
  PutLe(out, static_cast<std::uint32_t>(frequency), 4);
  PutLe(out, static_cast<std::uint32_t>(frequency * channels * bits / 8), 4);
  PutLe(out, static_cast<std::uint32_t>(channels * bits / 8), 2);
  PutLe(out, static_cast<std::uint32_t>(bits), 2);
  for (char c : std::string("data")) out.push_back(static_cast<std::uint8_t>(c));
  PutLe(out, dataSize, 4);
  out.resize(out.size() + dataSize, 0);
  return out;
}

}  // namespace skiff::test
