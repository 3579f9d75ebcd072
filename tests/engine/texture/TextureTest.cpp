// Textures from every image format content comes in: each case encodes the same small picture
// (four flat quadrants, so JPEG's blocks stay close to their colour) with the library's writer,
// decodes it, and compares size and pixels within what the format loses.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/texture/Texture.h"

namespace skiff::test {
using engine::DecodeImage;
using engine::Texture;
using engine::TextureDecodeError;
namespace {

constexpr int kSide = 16;
// Top-left, top-right, bottom-left, bottom-right; opaque so every format keeps them.
constexpr std::uint32_t kQuadrants[4] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFFFFu};

std::uint32_t QuadrantAt(int x, int y) { return kQuadrants[(y >= kSide / 2 ? 2 : 0) + (x >= kSide / 2 ? 1 : 0)]; }

std::vector<std::uint8_t> Picture() {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      for (int shift : {24, 16, 8, 0}) rgba.push_back(static_cast<std::uint8_t>(QuadrantAt(x, y) >> shift));
  return rgba;
}

void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

enum class Format { Png, Tga, Jpeg };

std::vector<std::uint8_t> Encode(Format format) {
  const auto pixels = Picture();
  std::vector<std::uint8_t> out;
  int ok = 0;
  switch (format) {
    case Format::Png:
      ok = stbi_write_png_to_func(Append, &out, kSide, kSide, 4, pixels.data(), kSide * 4);
      break;
    case Format::Tga:
      ok = stbi_write_tga_to_func(Append, &out, kSide, kSide, 4, pixels.data());
      break;
    case Format::Jpeg:
      ok = stbi_write_jpg_to_func(Append, &out, kSide, kSide, 4, pixels.data(), 95);
      break;
  }
  EXPECT_NE(ok, 0) << "the writer failed";
  return out;
}

int Channel(std::uint32_t rgba, int shift) { return static_cast<int>((rgba >> shift) & 0xFF); }

// A drawing back end re-uploads when the serial changes: every new set of pixels needs its own,
// also a copy that may later be changed apart from its original.
TEST(TextureSerial, EachTextureAndEachCopyHasItsOwnAndAMoveKeepsIt) {
  Texture a(1, 1, {1, 2, 3, 4});
  Texture b(1, 1, {1, 2, 3, 4});
  EXPECT_NE(a.serial(), b.serial());
  const Texture copy = a;
  EXPECT_NE(copy.serial(), a.serial());
  Texture assigned;
  const auto before = assigned.serial();
  assigned = a;
  EXPECT_NE(assigned.serial(), before);
  EXPECT_NE(assigned.serial(), a.serial());
  const auto serialOfB = b.serial();
  Texture moved = std::move(b);
  EXPECT_EQ(moved.serial(), serialOfB);
  Texture moveAssigned;
  moveAssigned = std::move(moved);
  EXPECT_EQ(moveAssigned.serial(), serialOfB) << "the same pixels, moved";
}

TEST(TextureDecode, EachFormatGivesThePictureItHolds) {
  struct Case {
    const char* name;
    Format format;
    std::uint8_t firstByte;  // the format's signature, so the writer really wrote this format
    int tolerance;           // per channel
  };
  const Case cases[] = {
      {"png", Format::Png, 0x89, 0},
      {"tga", Format::Tga, 0x00, 0},
      {"jpeg", Format::Jpeg, 0xFF, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = Encode(c.format);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], c.firstByte);
    const Texture texture = DecodeImage(bytes, c.name);
    EXPECT_EQ(texture.name(), c.name);
    ASSERT_EQ(texture.width(), kSide);
    ASSERT_EQ(texture.height(), kSide);
    // A pixel well inside each quadrant (edges of JPEG blocks blur across quadrants).
    for (int y : {2, kSide - 3})
      for (int x : {2, kSide - 3}) {
        const std::uint32_t got = texture.GetPixel(x, y);
        const std::uint32_t want = QuadrantAt(x, y);
        for (int shift : {24, 16, 8, 0})
          EXPECT_LE(std::abs(Channel(got, shift) - Channel(want, shift)), c.tolerance)
              << "pixel (" << x << ", " << y << ") channel at bit " << shift;
      }
  }
}

TEST(TextureDecode, ATruncatedJpegIsRefusedWithItsName) {
  auto bytes = Encode(Format::Jpeg);
  bytes.resize(bytes.size() / 4);
  try {
    DecodeImage(bytes, "Photo.jpg");
    FAIL() << "a quarter of a JPEG decoded";
  } catch (const TextureDecodeError& e) {
    EXPECT_NE(std::string(e.what()).find("Photo.jpg"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace skiff::test
