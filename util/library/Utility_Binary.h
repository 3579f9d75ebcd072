// GetBinaryFormatData and RetrieveObject: a binary form of our own for plain values (null,
// booleans, 64-bit integers, doubles, strings, lists and maps, nested).
//
// Layout: "SKB", a version byte (1), then one value: a tag byte and its payload (see
// docs/utility.md). The reader checks every length and count against the bytes left before
// reading, refuses unknown tags, nesting past 64 levels and trailing bytes, and throws
// BinaryFormatError naming the offset: a truncated or foreign buffer never reads out of bounds.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace skiff::Utility {

class BinaryFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BinaryValue {
  struct Entry;  // a map's key and value
  using List = std::vector<BinaryValue>;
  using Map = std::vector<Entry>;
  std::variant<std::monostate, bool, std::int64_t, double, std::string, List, Map> value;

  // Out of line: comparing the members needs the type complete.
  bool operator==(const BinaryValue& other) const;
};

struct BinaryValue::Entry {
  BinaryValue key, value;
  bool operator==(const Entry& other) const { return key == other.key && value == other.value; }
};

constexpr std::uint8_t kBinaryFormatVersion = 1;
constexpr int kBinaryFormatMaxDepth = 64;

std::vector<std::uint8_t> GetBinaryFormatData(const BinaryValue& msg);
BinaryValue RetrieveValue(std::span<const std::uint8_t> binaryData);

}  // namespace skiff::Utility
