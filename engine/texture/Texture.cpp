// Decoding goes through stb_image's memory reader, which bounds every read by the buffer's
// length. Sizes are checked before decoding (stbi_info) so a header announcing a huge image is
// refused without allocating it.
#include "engine/texture/Texture.h"

#include <stb/stb_image.h>
#include <atomic>
#include <limits>

namespace skiff::engine {

Texture::Texture(int width, int height, std::vector<std::uint8_t> rgba, std::string name, bool readable)
    : width_(width), height_(height), pixels_(std::move(rgba)), name_(std::move(name)), readable_(readable) {
  // Negative sides are rejected first, because the casts would turn them into huge unsigned
  // numbers. The test reads pixels_, since rgba has already been moved from.
  if (width < 0 || height < 0 ||
      pixels_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    throw std::invalid_argument("Texture: pixel buffer does not hold width*height RGBA8 pixels");
  }
}

// A copy draws a fresh serial, while the defaulted moves carry the old number along with the
// pixels.
Texture::Texture(const Texture& other)
    : width_(other.width_),
      height_(other.height_),
      pixels_(other.pixels_),
      name_(other.name_),
      readable_(other.readable_),
      serial_(NextSerial()) {}

Texture& Texture::operator=(const Texture& other) {
  // Self-assignment changes no pixels, so it keeps the serial and forces no new upload.
  if (this != &other) {
    width_ = other.width_;
    height_ = other.height_;
    pixels_ = other.pixels_;
    name_ = other.name_;
    readable_ = other.readable_;
    serial_ = NextSerial();
  }
  return *this;
}

std::uint64_t Texture::NextSerial() {
  static std::atomic<std::uint64_t> next{1};
  // Relaxed order is enough: the counter only has to hand out distinct numbers and orders no other
  // memory.
  return next.fetch_add(1, std::memory_order_relaxed);
}

std::uint32_t Texture::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    throw std::out_of_range("Texture::GetPixel: (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside " +
                            std::to_string(width_) + "x" + std::to_string(height_));
  }
  // Four bytes a pixel, rows without padding: (1, 2) in an image 4 wide starts at byte (2 * 4 + 1)
  // * 4 = 36.
  const std::size_t i =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
  return (std::uint32_t{pixels_[i]} << 24) | (std::uint32_t{pixels_[i + 1]} << 16) |
         (std::uint32_t{pixels_[i + 2]} << 8) | std::uint32_t{pixels_[i + 3]};
}

Texture DecodeImage(std::span<const std::uint8_t> bytes, std::string name, bool readable) {
  if (bytes.empty()) throw TextureDecodeError("cannot decode image '" + name + "': no data");
  // stb_image takes the length as an int, so a longer buffer has to be refused before the cast.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw TextureDecodeError("cannot decode image '" + name + "': too large");
  }
  const int length = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &channels)) {
    throw TextureDecodeError("cannot decode image '" + name + "': " + stbi_failure_reason());
  }
  // The limit also bounds the decoded size at 16384 * 16384 * 4 = 1073741824 bytes, which still
  // fits an int.
  if (w <= 0 || h <= 0 || w > kMaxTextureSide || h > kMaxTextureSide) {
    throw TextureDecodeError("cannot decode image '" + name + "': size " + std::to_string(w) + "x" + std::to_string(h) +
                             " is out of bounds");
  }
  // The final 4 asks for RGBA whatever the file stores. The count written to channels is the
  // file's own, so the size below uses 4 instead.
  stbi_uc* decoded = stbi_load_from_memory(bytes.data(), length, &w, &h, &channels, 4);
  if (decoded == nullptr) {
    throw TextureDecodeError("cannot decode image '" + name + "': " + stbi_failure_reason());
  }
  const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  std::vector<std::uint8_t> pixels(decoded, decoded + size);
  stbi_image_free(decoded);
  return Texture(w, h, std::move(pixels), std::move(name), readable);
}

std::shared_ptr<Texture> TryDecodeImage(std::span<const std::uint8_t> bytes, std::string name, bool readable,
                                        std::string* error) {
  // Catching std::exception also turns a failed allocation into nullptr, not just a decode error.
  // On success *error is left as it was.
  try {
    return std::make_shared<Texture>(DecodeImage(bytes, std::move(name), readable));
  } catch (const std::exception& e) {
    if (error != nullptr) *error = e.what();
    return nullptr;
  }
}

}  // namespace skiff::engine
