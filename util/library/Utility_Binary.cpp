// The binary value form of Utility; see Utility_Binary.h. Numbers are little-endian.
#include "util/library/Utility_Binary.h"

#include <bit>
#include <cstring>

namespace skiff::Utility {

namespace {

// A char array rather than a string literal, so sizeof is 3 and no terminator is written.
constexpr char kMagic[3] = {'S', 'K', 'B'};
// These values are the tag bytes in the data, kNull 0 to kMap 7. Reordering them would change the
// meaning of data already written; a new tag belongs at the end.
enum Tag : std::uint8_t { kNull, kFalse, kTrue, kInteger, kDouble, kString, kList, kMap };

class Writer {
 public:
  std::vector<std::uint8_t> bytes;

  // The outermost value has depth 0 and each list or map adds one, so depth 64 is still written
  // and 65 throws. The limit also bounds the recursion between Value and Write.
  void Value(const BinaryValue& v, int depth) {
    if (depth > kBinaryFormatMaxDepth)
      throw BinaryFormatError("GetBinaryFormatData: values nest deeper than " + std::to_string(kBinaryFormatMaxDepth));
    std::visit([&](const auto& x) { Write(x, depth); }, v.value);
  }

 private:
  // Shifting puts the lowest byte first whatever the host's byte order: 258 in four bytes becomes
  // 02 01 00 00.
  void Fixed(std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Count(std::size_t n) {
    // The count field has four bytes; without this test Fixed would silently drop the higher bits.
    if (n > 0xFFFFFFFFu) throw BinaryFormatError("GetBinaryFormatData: a string or table is too large");
    Fixed(n, 4);
  }
  void Write(std::monostate, int) { bytes.push_back(kNull); }
  void Write(bool b, int) { bytes.push_back(b ? kTrue : kFalse); }
  void Write(std::int64_t i, int) {
    bytes.push_back(kInteger);
    Fixed(static_cast<std::uint64_t>(i), 8);
  }
  void Write(double d, int) {
    bytes.push_back(kDouble);
    // The bit pattern is stored, so negative zero and NaN payloads are kept.
    Fixed(std::bit_cast<std::uint64_t>(d), 8);
  }
  void Write(const std::string& s, int) {
    bytes.push_back(kString);
    Count(s.size());
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  void Write(const BinaryValue::List& list, int depth) {
    bytes.push_back(kList);
    Count(list.size());
    for (const auto& item : list) Value(item, depth + 1);
  }
  void Write(const BinaryValue::Map& map, int depth) {
    bytes.push_back(kMap);
    Count(map.size());
    // Entries go out in their stored order, key before item; duplicate keys are not looked for.
    for (const auto& [key, item] : map) {
      Value(key, depth + 1);
      Value(item, depth + 1);
    }
  }
};

// Walks the data with one cursor, at_, which never passes the end: bytes are checked by Need or
// Count before it moves over them. The subtractions from data_.size() rely on that.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

  BinaryValue Whole() {
    // The size test comes first, so both the comparison and the version byte at index 3 stay in
    // bounds.
    if (data_.size() < 4 || std::memcmp(data_.data(), kMagic, sizeof kMagic) != 0)
      throw BinaryFormatError("RetrieveObject: the data is not in our binary form (no \"SKB\" header)");
    if (data_[3] != kBinaryFormatVersion)
      throw BinaryFormatError("RetrieveObject: the data is of version " + std::to_string(data_[3]) +
                              ", this build reads version " + std::to_string(kBinaryFormatVersion));
    at_ = 4;
    BinaryValue v = Value(0);
    if (at_ != data_.size()) throw Failure(std::to_string(data_.size() - at_) + " bytes follow the value");
    return v;
  }

 private:
  BinaryFormatError Failure(const std::string& what) const {
    return BinaryFormatError("RetrieveObject: at byte " + std::to_string(at_) + ": " + what);
  }
  void Need(std::size_t n) const {
    if (data_.size() - at_ < n) throw Failure("the data ends early (" + std::to_string(n) + " bytes needed)");
  }
  std::uint64_t Fixed(int size) {
    Need(static_cast<std::size_t>(size));
    std::uint64_t v = 0;
    // Widened before the shift, because a byte promotes only to int and shifting that by 32 or
    // more is undefined.
    for (int i = 0; i < size; ++i) v |= static_cast<std::uint64_t>(data_[at_ + static_cast<std::size_t>(i)]) << (8 * i);
    at_ += static_cast<std::size_t>(size);
    return v;
  }
  // A count of items each at least `minimum` bytes long, checked against what is left.
  std::size_t Count(std::size_t minimum) {
    const auto n = static_cast<std::size_t>(Fixed(4));
    // Dividing avoids the overflow that n * minimum could have, and the test keeps a false count
    // from causing a huge reserve. With 10 bytes left and a minimum of 2, at most 5 entries pass.
    if (n > (data_.size() - at_) / minimum) throw Failure("a count of " + std::to_string(n) + " exceeds the data left");
    return n;
  }

  BinaryValue Value(int depth) {
    if (depth > kBinaryFormatMaxDepth)
      throw Failure("values nest deeper than " + std::to_string(kBinaryFormatMaxDepth));
    Need(1);
    const std::uint8_t tag = data_[at_++];
    switch (tag) {
      case kNull:
        return {};
      case kFalse:
        return {false};
      case kTrue:
        return {true};
      case kInteger:
        return {static_cast<std::int64_t>(Fixed(8))};
      case kDouble:
        return {std::bit_cast<double>(Fixed(8))};
      case kString: {
        // Count(1) has already made sure that n bytes remain, so the copy needs no further check.
        const std::size_t n = Count(1);
        std::string s(reinterpret_cast<const char*>(data_.data() + at_), n);
        at_ += n;
        return {std::move(s)};
      }
      case kList: {
        const std::size_t n = Count(1);
        BinaryValue::List list;
        list.reserve(n);
        for (std::size_t i = 0; i < n; ++i) list.push_back(Value(depth + 1));
        return {std::move(list)};
      }
      case kMap: {
        // An entry takes at least two bytes, one tag for the key and one for the item.
        const std::size_t n = Count(2);
        BinaryValue::Map map;
        map.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
          BinaryValue key = Value(depth + 1);
          BinaryValue item = Value(depth + 1);
          map.push_back(BinaryValue::Entry{std::move(key), std::move(item)});
        }
        return {std::move(map)};
      }
      default:
        // Steps back so that the error names the offset of the tag itself.
        --at_;
        throw Failure("unknown tag " + std::to_string(tag));
    }
  }

  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

}  // namespace

// The variants must hold the same type as well as equal contents: integer 1 differs from double
// 1.0, and maps with the same entries in another order are unequal.
bool BinaryValue::operator==(const BinaryValue& other) const { return value == other.value; }

// The header goes in before the value; true, for example, becomes 53 4B 42 01 02.
std::vector<std::uint8_t> GetBinaryFormatData(const BinaryValue& msg) {
  Writer w;
  w.bytes.assign(std::begin(kMagic), std::end(kMagic));
  w.bytes.push_back(kBinaryFormatVersion);
  w.Value(msg, 0);
  // bytes is a member, not a local variable, so without std::move it would be copied.
  return std::move(w.bytes);
}

BinaryValue RetrieveValue(std::span<const std::uint8_t> binaryData) { return Reader(binaryData).Whole(); }

}  // namespace skiff::Utility
