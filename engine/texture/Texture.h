// Texture: a decoded image held as tightly packed RGBA8 rows, top row first.
//
// Textures come from bundles and web requests as PNG, TGA or JPEG bytes; DecodeImage turns them into
// pixels through stb_image, which validates the header and every chunk against the buffer it is
// given, so a truncated or hostile file yields an error instead of an out-of-bounds read.
// "Readable by the CPU" records whether the pixels stay available after upload; headless there
// is no upload, so the flag only tells callers whether they may rely on pixels().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace skiff::engine {

// Raised when bytes are not a PNG, TGA or JPEG image stb can decode, or the image is too large.
class TextureDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Texture {
 public:
  // An empty texture (0 x 0).
  Texture() = default;
  // Takes ownership of width*height*4 bytes of RGBA8; throws std::invalid_argument otherwise.
  Texture(int width, int height, std::vector<std::uint8_t> rgba, std::string name = {}, bool readable = true);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // Whether the pixels may be read back by the CPU.
  bool isReadable() const { return readable_; }
  void SetReadable(bool readable) { readable_ = readable; }

  // Row-major RGBA8, width()*height()*4 bytes.
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  // One pixel as 0xRRGGBBAA; throws std::out_of_range outside the image.
  std::uint32_t GetPixel(int x, int y) const;

  // Unique to these pixels in this process (a copy or a new texture at the same address gets
  // another), so a drawing back end knows when what it uploaded is out of date.
  std::uint64_t serial() const { return serial_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::string name_;
  bool readable_ = true;
  std::uint64_t serial_ = NextSerial();

  static std::uint64_t NextSerial();

 public:
  Texture(const Texture& other);
  Texture& operator=(const Texture& other);
  Texture(Texture&&) noexcept = default;
  Texture& operator=(Texture&&) noexcept = default;
};

// Largest side accepted by the decoder; bigger images are refused before allocation.
inline constexpr int kMaxTextureSide = 16384;

// Decodes PNG, TGA or JPEG bytes into RGBA8. Throws TextureDecodeError with stb's reason.
Texture DecodeImage(std::span<const std::uint8_t> bytes, std::string name = {}, bool readable = true);

// The same, returning nullptr and filling *error (when given) instead of throwing.
std::shared_ptr<Texture> TryDecodeImage(std::span<const std::uint8_t> bytes, std::string name = {},
                                        bool readable = true, std::string* error = nullptr);

}  // namespace skiff::engine
