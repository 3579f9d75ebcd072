// The bundle file layout, shared by the reader and the writer. All integers little-endian.
//
//   header (32 bytes)
//     0  magic "SKFBNDL\0"           8 bytes
//     8  u32 version (1)
//    12  u32 entry count
//    16  u32 table size in bytes     (the table follows the header)
//    20  u32 CRC-32 of the table
//    24  u64 data size in bytes      (the data area follows the table)
//   table: one record per asset
//     u16 name length, name bytes (UTF-8, unique, not empty)
//     u8  asset type, u8 compression, u16 reserved (0)
//     u32 parent entry index (0xFFFFFFFF: none; sub-assets such as sprites cut from a texture)
//     u64 offset into the data area, u64 stored size, u64 size once decompressed
//     u32 CRC-32 of the decompressed bytes
//   data area
//
// The reader checks every field against the bytes that are really there before it trusts it, so a
// damaged or hostile file is refused with a reason rather than read out of bounds; the CRCs catch
// damage inside the table and inside each asset's bytes when the asset is loaded.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace skiff::engine {

// What a bundle entry holds; the payload of each kind is described beside its class in Assets.h.
enum class AssetType : std::uint8_t {
  Text = 1,
  Texture = 2,
  Sprite = 3,
  AudioClip = 4,
  SceneObjectTemplate = 5,
  DataAsset = 6,
  Material = 7,
  Manifest = 8,
  Font = 9,
};
std::string_view ToString(AssetType type);
bool IsKnownAssetType(std::uint8_t value);

enum class BundleCompression : std::uint8_t { None = 0, Deflate = 1 };

// A bundle that cannot be opened or an asset whose bytes are damaged.
class BundleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace bundle_format {
inline constexpr std::array<char, 8> kMagic{'S', 'K', 'F', 'B', 'N', 'D', 'L', '\0'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;
// Fixed part of a table record after the name.
inline constexpr std::size_t kEntryFixedSize = 2 + 1 + 1 + 2 + 4 + 8 + 8 + 8 + 4;
// Limits that keep a damaged size field from asking for absurd allocations.
inline constexpr std::uint64_t kMaxAssetSize = 1ull << 30;
inline constexpr std::uint32_t kMaxTableSize = 64u << 20;
}  // namespace bundle_format

// CRC-32 (zlib's) as the table and the entries store it.
std::uint32_t BundleCrc32(std::span<const std::uint8_t> bytes);

// One record of the table, as read.
struct BundleEntry {
  std::string name;
  AssetType type = AssetType::Text;
  BundleCompression compression = BundleCompression::None;
  std::uint32_t parent = bundle_format::kNoParent;
  std::uint64_t offset = 0;
  std::uint64_t storedSize = 0;
  std::uint64_t size = 0;
  std::uint32_t crc32 = 0;
};

}  // namespace skiff::engine
