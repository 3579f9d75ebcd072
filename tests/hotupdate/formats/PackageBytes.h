// Package bytes written by hand, so tests can build packages our packer never would: 32-bit
// little-endian integers and records laid out as the package format stores them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace skiff::test {

// A 32-bit little-endian integer, as the package format stores them.
inline std::string Int32(std::int32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xff);
  return bytes;
}

inline std::string Record(std::int32_t id, std::int32_t startPos, std::int32_t size, std::int32_t pathLength,
                          const std::string& path) {
  return Int32(id) + Int32(startPos) + Int32(size) + Int32(pathLength) + path;
}

// A well-formed package of the given (path, content) entries, laid out as the format says.
inline std::string WellFormed(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::int32_t start = 4;
  for (const auto& [path, data] : entries) start += 16 + static_cast<std::int32_t>(path.size());
  std::string bytes = Int32(static_cast<std::int32_t>(entries.size()));
  std::string data;
  for (std::size_t id = 0; id < entries.size(); ++id) {
    const auto& [path, content] = entries[id];
    bytes += Record(static_cast<std::int32_t>(id), start + static_cast<std::int32_t>(data.size()),
                    static_cast<std::int32_t>(content.size()), static_cast<std::int32_t>(path.size()), path);
    data += content;
  }
  return bytes + data;
}

}  // namespace skiff::test
