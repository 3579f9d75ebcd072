/*
 * Collects assets in memory as finished entries and serialises them into one byte image: magic,
 * fixed header, table, then the stored bytes. Add checks, checksums and compresses up front; the
 * text and JSON forms only turn their payload into bytes for it. Build leaves entries_ untouched,
 * so it can run again after further adds. A sub-asset stores its parent as a position in entries_,
 * so that order must stay fixed once indices are handed out.
 */
#include "engine/bundle/BundleWriter.h"

#include <zlib.h>

#include <fstream>
#include <limits>
#include <system_error>

namespace skiff::engine {
namespace {

using namespace bundle_format;

// Writes the low `width` bytes, least significant first, whatever the host's byte order: 0x0102
// with width 2 becomes 02 01.
void PutUnsigned(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> bytes) {
  // compressBound gives the worst-case size; compress2 then overwrites `bound` with the length
  // really used, which the resize below trims to.
  uLongf bound = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<std::uint8_t> out(bound);
  // An empty span may carry a null pointer, so zlib gets a valid address with length 0 instead.
  const int rc = compress2(out.data(), &bound, bytes.empty() ? reinterpret_cast<const Bytef*>("") : bytes.data(),
                           static_cast<uLong>(bytes.size()), 6);
  if (rc != Z_OK) throw BundleError("bundle writer: deflate failed (" + std::to_string(rc) + ")");
  out.resize(bound);
  return out;
}

}  // namespace

std::size_t BundleWriter::Add(std::string name, AssetType type, std::span<const std::uint8_t> bytes,
                              BundleCompression compression, std::optional<std::size_t> parent) {
  if (name.empty() || name.size() > std::numeric_limits<std::uint16_t>::max())
    throw BundleError("bundle writer: an entry name must have 1 to 65535 bytes");
  if (names_.contains(name)) throw BundleError("bundle writer: entry \"" + name + "\" added twice");
  // A parent must already be added and have no parent itself, so nesting stops at one level and
  // parents precede their children in the table.
  if (parent && (*parent >= entries_.size() || entries_[*parent].parent != kNoParent))
    throw BundleError("bundle writer: entry \"" + name + "\" names a parent that is not a top-level entry");
  if (bytes.size() > kMaxAssetSize) throw BundleError("bundle writer: entry \"" + name + "\" is too large");
  // Size and CRC describe the bytes before compression. `name` is moved from here, so later lines
  // use entry.name.
  Pending entry{
      std::move(name),   type, compression, parent ? static_cast<std::uint32_t>(*parent) : kNoParent, {}, bytes.size(),
      BundleCrc32(bytes)};
  names_.insert(entry.name);
  if (compression == BundleCompression::Deflate) entry.stored = Deflate(bytes);
  else entry.stored.assign(bytes.begin(), bytes.end());
  entries_.push_back(std::move(entry));
  return entries_.size() - 1;
}

std::size_t BundleWriter::AddText(std::string name, std::string_view text, BundleCompression compression) {
  return Add(std::move(name), AssetType::Text,
             std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), compression);
}

std::size_t BundleWriter::AddJson(std::string name, AssetType type, const nlohmann::json& payload,
                                  std::optional<std::size_t> parent, BundleCompression compression) {
  const std::string text = payload.dump();
  return Add(std::move(name), type, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
             compression, parent);
}

std::vector<std::uint8_t> BundleWriter::Build() const {
  std::vector<std::uint8_t> table;
  // Offsets count from the start of the data area, not of the file: stored sizes 10 and 5 give
  // offsets 0 and 10, and the final 15 goes into the header as the data size.
  std::uint64_t offset = 0;
  for (const auto& entry : entries_) {
    PutUnsigned(table, entry.name.size(), 2);
    table.insert(table.end(), entry.name.begin(), entry.name.end());
    PutUnsigned(table, static_cast<std::uint8_t>(entry.type), 1);
    PutUnsigned(table, static_cast<std::uint8_t>(entry.compression), 1);
    PutUnsigned(table, 0, 2);
    PutUnsigned(table, entry.parent, 4);
    PutUnsigned(table, offset, 8);
    PutUnsigned(table, entry.stored.size(), 8);
    PutUnsigned(table, entry.size, 8);
    PutUnsigned(table, entry.crc32, 4);
    offset += entry.stored.size();
  }
  if (table.size() > kMaxTableSize) throw BundleError("bundle writer: table too large");
  std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
  PutUnsigned(out, kVersion, 4);
  PutUnsigned(out, entries_.size(), 4);
  PutUnsigned(out, table.size(), 4);
  PutUnsigned(out, BundleCrc32(table), 4);
  PutUnsigned(out, offset, 8);
  out.insert(out.end(), table.begin(), table.end());
  // Must follow the same order as the table loop, or the offsets point at the wrong bytes.
  for (const auto& entry : entries_) out.insert(out.end(), entry.stored.begin(), entry.stored.end());
  return out;
}

void BundleWriter::WriteFile(const std::filesystem::path& path) const {
  const std::vector<std::uint8_t> bytes = Build();
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::filesystem::path temporary = path;
  temporary += ".writing";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing pushes buffered bytes out, so a late write error shows in the test below; a failed
    // open is caught there too.
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw BundleError("bundle writer: cannot write " + path.string());
    }
  }
  // The inner scope has closed the stream by now; Windows may refuse to rename an open file.
  std::filesystem::rename(temporary, path);
}

}  // namespace skiff::engine
