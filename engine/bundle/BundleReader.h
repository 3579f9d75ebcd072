// BundleReader: the table of a bundle file and lazy reads of its entries.
//
// Opening reads and checks only the header and the table; an entry's bytes are read, inflated and
// checked against their CRC when somebody asks for them. The bytes come from a BundleSource: a file
// kept open (reads from several threads are serialised) or a buffer already in memory (a bundle
// fetched over HTTP). Every error is a BundleError naming what is wrong.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/bundle/BundleFormat.h"

namespace skiff::engine {

class BundleSource {
 public:
  virtual ~BundleSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `out` from `offset`; the caller has checked the range against size().
  virtual void Read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

class FileBundleSource : public BundleSource {
 public:
  // Throws BundleError when the file cannot be opened.
  explicit FileBundleSource(const std::filesystem::path& path);
  std::uint64_t size() const override { return size_; }
  void Read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::filesystem::path path_;
  mutable std::ifstream file_;
  mutable std::mutex mutex_;
  std::uint64_t size_ = 0;
};

class MemoryBundleSource : public BundleSource {
 public:
  explicit MemoryBundleSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  void Read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::vector<std::uint8_t> bytes_;
};

class BundleReader {
 public:
  // Reads and checks the header and table. `label` names the bundle in error messages.
  BundleReader(std::shared_ptr<const BundleSource> source, std::string label);

  const std::string& label() const { return label_; }
  const std::vector<BundleEntry>& entries() const { return entries_; }
  std::optional<std::size_t> Find(std::string_view name) const;
  // Indices of the entries whose parent is `index`, in table order.
  const std::vector<std::size_t>& Children(std::size_t index) const { return children_.at(index); }
  // The entry's bytes, inflated and checked; thread-safe.
  std::vector<std::uint8_t> ReadEntry(std::size_t index) const;

 private:
  void ParseTable(std::span<const std::uint8_t> table, std::uint32_t count, std::uint64_t dataSize);

  std::shared_ptr<const BundleSource> source_;
  std::string label_;
  std::uint64_t dataStart_ = 0;
  std::vector<BundleEntry> entries_;
  std::unordered_map<std::string, std::size_t> byName_;
  std::vector<std::vector<std::size_t>> children_;  // per entry, its sub-assets in table order
};

}  // namespace skiff::engine
