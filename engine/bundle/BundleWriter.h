// BundleWriter: builds a bundle file from assets given in memory.
//
// The content tool and the tests make bundles with it. Entries keep the order they were added in,
// so the same inputs give byte-identical files (deflate at a fixed level, no timestamps). A file is
// written beside its final name and renamed into place, so a failed write never leaves half a
// bundle under the real name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/bundle/BundleFormat.h"

namespace skiff::engine {

class BundleWriter {
 public:
  // Adds one entry and returns its index (to name it as a parent of sub-assets). Throws
  // BundleError on an empty, too long or repeated name, a parent that is not a top-level entry,
  // or bytes larger than an asset may be.
  std::size_t Add(std::string name, AssetType type, std::span<const std::uint8_t> bytes,
                  BundleCompression compression = BundleCompression::None,
                  std::optional<std::size_t> parent = std::nullopt);
  std::size_t AddText(std::string name, std::string_view text,
                      BundleCompression compression = BundleCompression::Deflate);
  // Any JSON payload (templates, data assets, materials, sprites, the manifest); compact dump.
  std::size_t AddJson(std::string name, AssetType type, const nlohmann::json& payload,
                      std::optional<std::size_t> parent = std::nullopt,
                      BundleCompression compression = BundleCompression::Deflate);

  std::size_t size() const { return entries_.size(); }
  std::vector<std::uint8_t> Build() const;
  void WriteFile(const std::filesystem::path& path) const;

 private:
  struct Pending {
    std::string name;
    AssetType type;
    BundleCompression compression;
    std::uint32_t parent;
    std::vector<std::uint8_t> stored;
    std::uint64_t size;
    std::uint32_t crc32;
  };
  std::vector<Pending> entries_;
  std::set<std::string, std::less<>> names_;
};

}  // namespace skiff::engine
