/*
 * Opens a bundle through a byte source, checks its header and table once, then hands out the bytes
 * of single entries on request. The BundleReader constructor reads the header, sizes and checksums
 * the table by it, and lets ParseTable fill the entries, the name index and the child lists. Find
 * gives the index that ReadEntry takes; ReadEntry goes back to the source each time, inflates if
 * needed and verifies the result. Damaged input ends in a BundleError.
 */
#include "engine/bundle/BundleReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace skiff::engine {
namespace {

using namespace bundle_format;

// Little-endian reads from a span that the caller has sized; `Cursor` refuses to run past it.
class Cursor {
 public:
  Cursor(std::span<const std::uint8_t> bytes, const std::string& label) : bytes_(bytes), label_(label) {}
  bool AtEnd() const { return position_ == bytes_.size(); }
  std::size_t position() const { return position_; }
  // Builds the value from the lowest byte up: bytes 02 01 read with width 2 give 0x02 | 0x01 << 8
  // = 258. The width may be at most 8, since a larger one would shift past 64 bits.
  std::uint64_t Unsigned(std::size_t width) {
    Need(width);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t(bytes_[position_ + i]) << (8 * i);
    position_ += width;
    return value;
  }
  std::string Text(std::size_t length) {
    Need(length);
    std::string text(reinterpret_cast<const char*>(bytes_.data() + position_), length);
    position_ += length;
    return text;
  }

 private:
  void Need(std::size_t width) const {
    // The position never passes the size, so this subtraction cannot wrap, while position plus
    // width could for a huge width.
    if (bytes_.size() - position_ < width)
      throw BundleError("bundle " + label_ + ": table runs past its end at byte " + std::to_string(position_));
  }
  std::span<const std::uint8_t> bytes_;
  // Only a reference is held, and the span does not own its bytes either: both must outlive the
  // cursor.
  const std::string& label_;
  std::size_t position_ = 0;
};

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes uInt lengths; feed large buffers in pieces.
  std::size_t done = 0;
  // Each piece continues from the previous checksum, so the result equals one pass over the whole
  // buffer. With pieces of at most 1 GiB, 2.5 GiB takes three rounds; an empty buffer takes none
  // and gives 0.
  while (done < bytes.size()) {
    const std::size_t piece = std::min<std::size_t>(bytes.size() - done, 1u << 30);
    crc = crc32(crc, bytes.data() + done, static_cast<uInt>(piece));
    done += piece;
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace

std::uint32_t BundleCrc32(std::span<const std::uint8_t> bytes) { return Crc32(bytes); }

std::string_view ToString(AssetType type) {
  switch (type) {
    case AssetType::Text:
      return "Text";
    case AssetType::Texture:
      return "Texture";
    case AssetType::Sprite:
      return "Sprite";
    case AssetType::AudioClip:
      return "AudioClip";
    case AssetType::SceneObjectTemplate:
      return "SceneObjectTemplate";
    case AssetType::DataAsset:
      return "DataAsset";
    case AssetType::Material:
      return "Material";
    case AssetType::Manifest:
      return "Manifest";
    case AssetType::Font:
      return "Font";
  }
  // Reached only by a value outside the enumerators. The switch has no default, which lets
  // compilers warn when a new kind lacks a case.
  return "Unknown";
}

bool IsKnownAssetType(std::uint8_t value) {
  // Relies on the kinds being numbered without gaps, 1 to 9 now: 0 and 10 are refused. A kind
  // added after Font must become the upper bound here.
  return value >= static_cast<std::uint8_t>(AssetType::Text) && value <= static_cast<std::uint8_t>(AssetType::Font);
}

FileBundleSource::FileBundleSource(const std::filesystem::path& path) : path_(path) {
  std::error_code ec;
  // With the error code overload, a failing file check also ends as "no such file" instead of a
  // filesystem exception.
  if (!std::filesystem::is_regular_file(path, ec)) throw BundleError("bundle " + path.string() + ": no such file");
  file_.open(path, std::ios::binary);
  if (!file_) throw BundleError("bundle " + path.string() + ": cannot be opened");
  file_.seekg(0, std::ios::end);
  const auto end = file_.tellg();
  if (end < 0) throw BundleError("bundle " + path.string() + ": cannot be read");
  size_ = static_cast<std::uint64_t>(end);
}

void FileBundleSource::Read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // Seek and read share the stream's one position, so the lock must cover both or parallel reads
  // would get each other's bytes.
  std::lock_guard lock(mutex_);
  // A failed read leaves its error flags set, and without this reset every later read would fail
  // too.
  file_.clear();
  file_.seekg(static_cast<std::streamoff>(offset));
  file_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file_ || static_cast<std::size_t>(file_.gcount()) != out.size())
    throw BundleError("bundle " + path_.string() + ": read failed at byte " + std::to_string(offset));
}

void MemoryBundleSource::Read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // Testing the offset first keeps the subtraction from wrapping; adding offset and length could
  // overflow and let a bad range through.
  if (offset > bytes_.size() || bytes_.size() - offset < out.size())
    throw BundleError("bundle in memory: read past its end");
  if (out.empty()) return;  // an empty entry: no pointer to copy from or to
  std::memcpy(out.data(), bytes_.data() + offset, out.size());
}

BundleReader::BundleReader(std::shared_ptr<const BundleSource> source, std::string label)
    : source_(std::move(source)), label_(std::move(label)) {
  const std::uint64_t fileSize = source_->size();
  if (fileSize < kHeaderSize)
    throw BundleError("bundle " + label_ + ": too short for a bundle header (" + std::to_string(fileSize) + " bytes)");
  std::vector<std::uint8_t> header(kHeaderSize);
  source_->Read(0, header);
  if (!std::equal(kMagic.begin(), kMagic.end(), header.begin()))
    throw BundleError("bundle " + label_ + ": not a bundle file (bad magic)");
  // Starts at byte 8, just after the magic, so the reads below must follow the header's field
  // order.
  Cursor cursor(std::span<const std::uint8_t>(header).subspan(kMagic.size()), label_);
  const auto version = static_cast<std::uint32_t>(cursor.Unsigned(4));
  if (version != kVersion) throw BundleError("bundle " + label_ + ": unsupported version " + std::to_string(version));
  const auto count = static_cast<std::uint32_t>(cursor.Unsigned(4));
  const auto tableSize = static_cast<std::uint32_t>(cursor.Unsigned(4));
  const auto tableCrc = static_cast<std::uint32_t>(cursor.Unsigned(4));
  const std::uint64_t dataSize = cursor.Unsigned(8);
  // The length test above guarantees that the file size minus the header does not wrap.
  if (tableSize > kMaxTableSize || tableSize > fileSize - kHeaderSize)
    throw BundleError("bundle " + label_ + ": table runs past the end of the file");
  // A record takes at least 38 bytes besides its name, so 1000 entries need a table of 38000 or
  // more. This bounds the count before ParseTable reserves memory for it; the product is taken in
  // 64 bits so it cannot overflow.
  if (std::uint64_t(count) * kEntryFixedSize > tableSize)
    throw BundleError("bundle " + label_ + ": " + std::to_string(count) + " entries do not fit in a table of " +
                      std::to_string(tableSize) + " bytes");
  dataStart_ = kHeaderSize + tableSize;
  // Only a data area that is too long is refused; extra bytes after it are accepted.
  if (dataSize > fileSize - dataStart_)
    throw BundleError("bundle " + label_ + ": data area runs past the end of the file (truncated?)");
  std::vector<std::uint8_t> table(tableSize);
  source_->Read(kHeaderSize, table);
  if (Crc32(table) != tableCrc) throw BundleError("bundle " + label_ + ": table checksum mismatch");
  ParseTable(table, count, dataSize);
}

// Works in two passes: the first reads and checks each record, the second links children to
// parents, which may stand later in the table than their children.
void BundleReader::ParseTable(std::span<const std::uint8_t> table, std::uint32_t count, std::uint64_t dataSize) {
  Cursor cursor(table, label_);
  entries_.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    BundleEntry entry;
    const auto nameLength = static_cast<std::size_t>(cursor.Unsigned(2));
    if (nameLength == 0) throw BundleError("bundle " + label_ + ": entry " + std::to_string(i) + " has no name");
    entry.name = cursor.Text(nameLength);
    const auto type = static_cast<std::uint8_t>(cursor.Unsigned(1));
    const auto compression = static_cast<std::uint8_t>(cursor.Unsigned(1));
    cursor.Unsigned(2);  // reserved
    entry.parent = static_cast<std::uint32_t>(cursor.Unsigned(4));
    entry.offset = cursor.Unsigned(8);
    entry.storedSize = cursor.Unsigned(8);
    entry.size = cursor.Unsigned(8);
    entry.crc32 = static_cast<std::uint32_t>(cursor.Unsigned(4));
    const std::string where = "bundle " + label_ + ": entry \"" + entry.name + "\" ";
    if (!IsKnownAssetType(type)) throw BundleError(where + "has unknown type " + std::to_string(type));
    if (compression > static_cast<std::uint8_t>(BundleCompression::Deflate))
      throw BundleError(where + "has unknown compression " + std::to_string(compression));
    entry.type = static_cast<AssetType>(type);
    entry.compression = static_cast<BundleCompression>(compression);
    // Checks the offset first so that the remaining room cannot wrap. ReadEntry relies on this
    // range when it asks the source for bytes.
    if (entry.offset > dataSize || entry.storedSize > dataSize - entry.offset)
      throw BundleError(where + "lies outside the data area");
    // Both sizes become buffer lengths in ReadEntry, so this caps what one entry can allocate.
    if (entry.size > kMaxAssetSize || entry.storedSize > kMaxAssetSize)
      throw BundleError(where + "is larger than an asset may be");
    if (entry.compression == BundleCompression::None && entry.size != entry.storedSize)
      throw BundleError(where + "has different stored and real sizes without compression");
    if (entry.parent != kNoParent && (entry.parent >= count || entry.parent == i))
      throw BundleError(where + "names a parent entry that does not exist");
    // Indexes the name before the entry is moved into the list, which would leave the name
    // unspecified.
    if (!byName_.emplace(entry.name, i).second) throw BundleError(where + "appears twice");
    entries_.push_back(std::move(entry));
  }
  if (!cursor.AtEnd()) throw BundleError("bundle " + label_ + ": bytes left over after the table");
  children_.resize(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const auto& entry = entries_[i];
    if (entry.parent == kNoParent) continue;
    // Allows one level of nesting only, which also rules out loops: if A names B and B names A,
    // the first one checked is refused.
    if (entries_[entry.parent].parent != kNoParent)
      throw BundleError("bundle " + label_ + ": entry \"" + entry.name + "\" is a sub-asset of a sub-asset");
    children_[entry.parent].push_back(i);
  }
}

std::optional<std::size_t> BundleReader::Find(std::string_view name) const {
  const auto it = byName_.find(std::string(name));
  if (it == byName_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::uint8_t> BundleReader::ReadEntry(std::size_t index) const {
  // An index out of range throws std::out_of_range here, not BundleError.
  const BundleEntry& entry = entries_.at(index);
  std::vector<std::uint8_t> stored(entry.storedSize);
  // Entry offsets count from the data area: with a table of 100 bytes it starts at 132, so offset
  // 10 is byte 142 of the file.
  source_->Read(dataStart_ + entry.offset, stored);
  std::vector<std::uint8_t> bytes;
  if (entry.compression == BundleCompression::None) {
    bytes = std::move(stored);
  } else {
    bytes.resize(entry.size);
    // Goes in as the room in the buffer and comes back as the number of bytes written.
    uLongf produced = static_cast<uLongf>(bytes.size());
    const int rc = uncompress(bytes.empty() ? nullptr : bytes.data(), &produced,
                              stored.empty() ? nullptr : stored.data(), static_cast<uLong>(stored.size()));
    // An empty output buffer makes zlib answer Z_BUF_ERROR even for a valid empty stream.
    const bool emptyOk = bytes.empty() && rc == Z_BUF_ERROR && !stored.empty();
    // A stream that ends early can still return Z_OK, so the length is compared as well: 90 bytes
    // produced for a size of 100 is refused.
    if ((rc != Z_OK && !emptyOk) || produced != bytes.size())
      throw BundleError("bundle " + label_ + ": entry \"" + entry.name + "\" does not inflate to " +
                        std::to_string(entry.size) + " bytes");
  }
  // The checksum covers the decompressed bytes, so one test serves both compression kinds.
  if (Crc32(bytes) != entry.crc32)
    throw BundleError("bundle " + label_ + ": entry \"" + entry.name + "\" checksum mismatch");
  return bytes;
}

}  // namespace skiff::engine
