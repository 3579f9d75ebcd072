// ByteBuffer over one byte vector: the writer appends to it, the reader walks it with a
// position. Every fixed-size read checks what remains first, so a short buffer raises
// ByteBufferError and the position stays where it was.
#include "net/ByteBuffer.h"

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "util/RuntimeDebug.h"

namespace skiff {

namespace {

// Stored order is big-endian while IsLittleEndian is true (the name is historical).
bool StoreBigEndian() { return ByteBuffer::IsLittleEndian; }

// Reverses the bytes when the machine's order differs from the stored one. Reversing twice
// restores the value, so reads and writes share this function. On a little-endian machine with the
// default switch, the short 0x0102 lies in memory as 02 01 and is stored as 01 02. The switch is
// read on each call, so changing it between writing and reading a buffer changes the numbers read
// back.
template <class T>
void ToStoredOrder(unsigned char (&bytes)[sizeof(T)]) {
  bool nativeBig = std::endian::native == std::endian::big;
  if (nativeBig != StoreBigEndian())
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
}

// Invalid UTF-8 becomes U+FFFD per bad byte, as a lenient decoder does; valid text is kept.
std::string DecodeUtf8(const std::uint8_t* data, std::size_t size) {
  // Indexed by the count of continuation bytes: the smallest code point that needs that length. A
  // smaller value is an overlong form, such as C0 80 for zero.
  static constexpr std::uint32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
  std::string out;
  out.reserve(size);
  std::size_t i = 0;
  while (i < size) {
    std::uint8_t lead = data[i];
    // The count of continuation bytes the lead announces. 4 marks a byte that cannot start a
    // character, such as a stray continuation byte.
    std::size_t more = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : 4;
    // The whole sequence must fit in what is left. This also keeps the loop below from reading
    // past the end and, with the limit of 4, keeps the index into the table in range.
    bool ok = more < 4 && more < size - i;
    // Strips the length bits from the lead, then each continuation byte adds six bits. For C3 A9
    // the lead gives 3, and 3 shifted by six plus 0x29 gives 0xE9.
    std::uint32_t cp = lead & (0x7F >> more);
    for (std::size_t k = 1; ok && k <= more; ++k) {
      std::uint8_t next = data[i + k];
      ok = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    if (ok && (cp < minimum[more] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) ok = false;
    if (!ok) {
      out += "\xEF\xBF\xBD";
      // Skips a single byte, not the announced length, so valid text after a broken sequence
      // survives: E2 82 41 gives two replacement characters and then "A".
      ++i;
      continue;
    }
    out.append(reinterpret_cast<const char*>(data + i), more + 1);
    i += more + 1;
  }
  return out;
}

}  // namespace

ByteBuffer::ByteBuffer() : m_hasWriter(true) {}

ByteBuffer::ByteBuffer(std::vector<std::uint8_t> data) : m_hasReader(true), m_data(std::move(data)) {}

// The presence of a value decides the mode, not its size: an empty vector makes a reader with
// nothing to read, while nullopt makes a writer.
ByteBuffer::ByteBuffer(const std::optional<std::vector<std::uint8_t>>& data) {
  if (data) {
    m_hasReader = true;
    m_data = *data;
  } else {
    m_hasWriter = true;
  }
}

// The mode is checked before anything is appended, so a refused write leaves the data as it was.
template <class T>
void ByteBuffer::WriteNumber(T v) {
  RequireWriter();
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &v, sizeof(T));
  ToStoredOrder<T>(bytes);
  m_data.insert(m_data.end(), bytes, bytes + sizeof(T));
}

template <class T>
T ByteBuffer::ReadNumber() {
  RequireReader(sizeof(T), "number");
  unsigned char bytes[sizeof(T)];
  // Copied out rather than read through a cast pointer, since the position need not be aligned for
  // T.
  std::memcpy(bytes, m_data.data() + m_position, sizeof(T));
  m_position += sizeof(T);
  ToStoredOrder<T>(bytes);
  T v;
  std::memcpy(&v, bytes, sizeof(T));
  return v;
}

void ByteBuffer::WriteByte(std::uint8_t v) { WriteNumber(v); }
void ByteBuffer::WriteBool(bool v) { WriteNumber<std::uint8_t>(v ? 1 : 0); }
void ByteBuffer::WriteShort(std::uint16_t v) { WriteNumber(v); }
void ByteBuffer::WriteInt(std::int32_t v) { WriteNumber(v); }
void ByteBuffer::WriteLong(std::int64_t v) { WriteNumber(v); }
void ByteBuffer::WriteFloat(float v) { WriteNumber(v); }
void ByteBuffer::WriteDouble(double v) { WriteNumber(v); }

// Writes the raw bytes with no length and no terminator; whoever reads them must learn the byte
// count some other way.
void ByteBuffer::WriteString(std::string_view v) {
  RequireWriter();
  m_data.insert(m_data.end(), v.begin(), v.end());
}

void ByteBuffer::WriteBytes(const std::vector<std::uint8_t>& v) {
  RequireWriter();
  m_data.insert(m_data.end(), v.begin(), v.end());
}

std::uint8_t ByteBuffer::ReadByte() { return ReadNumber<std::uint8_t>(); }
// Any non-zero byte reads as true, though WriteBool stores just 0 or 1.
bool ByteBuffer::ReadBool() { return ReadNumber<std::uint8_t>() != 0; }
std::uint16_t ByteBuffer::ReadShort() { return ReadNumber<std::uint16_t>(); }
std::int32_t ByteBuffer::ReadInt() { return ReadNumber<std::int32_t>(); }
std::int64_t ByteBuffer::ReadLong() { return ReadNumber<std::int64_t>(); }
float ByteBuffer::ReadFloat() { return ReadNumber<float>(); }
double ByteBuffer::ReadDouble() { return ReadNumber<double>(); }

// The length counts bytes, not characters. A length that cuts through a multi-byte character
// yields replacement characters for its first part, and the next read starts in the middle of it.
std::string ByteBuffer::ReadString(int len) {
  auto bytes = ReadBytes(len);
  return DecodeUtf8(bytes.data(), bytes.size());
}

std::vector<std::uint8_t> ByteBuffer::ReadBytes(int len) {
  if (len < 0) throw ByteBufferError("ByteBuffer: cannot read a negative count of bytes (" + std::to_string(len) + ")");
  // Asking for zero bytes checks the mode alone; a shortage is not an error here. With 3 bytes
  // left, a request for 10 returns those 3 and moves the position to the end.
  RequireReader(0, "bytes");
  std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(len), Remaining());
  auto first = m_data.begin() + static_cast<std::ptrdiff_t>(m_position);
  std::vector<std::uint8_t> out(first, first + static_cast<std::ptrdiff_t>(take));
  m_position += take;
  return out;
}

// Returns a copy of the whole content. For a reader that includes the bytes already read, since
// the position is ignored.
std::vector<std::uint8_t> ByteBuffer::ToBytes() {
  if (!m_hasWriter && !m_hasReader) throw ByteBufferError("ByteBuffer: the buffer is closed");
  Flush();
  return m_data;
}

void ByteBuffer::Flush() {}  // writes go straight into the vector: nothing is held back

// Clearing both flags is what marks the buffer as closed: later reads, writes and ToBytes throw,
// and Save logs an error. Closing twice is harmless.
void ByteBuffer::Close() {
  m_hasWriter = false;
  m_hasReader = false;
  m_data.clear();
  m_data.shrink_to_fit();
  m_position = 0;
}

void ByteBuffer::Save(const std::string& path) {
  // A reader or a closed buffer is reported in the log and not thrown, unlike the file errors
  // below.
  if (!m_hasWriter) {
    RuntimeDebug::LogError("不存在write stream, 无法保存");
    return;
  }
  // Written beside the target and renamed over it: a failed save leaves the old file whole.
  std::filesystem::path target(path);
  std::filesystem::path temp = target;
  temp += ".saving";
  {
    // The inner block ends the stream's life, and so closes the file, before the rename.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw ByteBufferError("ByteBuffer: cannot write " + temp.string());
    out.write(reinterpret_cast<const char*>(m_data.data()), static_cast<std::streamsize>(m_data.size()));
    // Flushed before the check, so that a write error still held back in the stream's buffer shows
    // up while the old file is untouched.
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      throw ByteBufferError("ByteBuffer: cannot write " + temp.string());
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw ByteBufferError("ByteBuffer: cannot replace " + target.string() + ": " + ec.message());
  }
}

// The position never passes the size, as reads advance it only after checking what is left, so the
// subtraction cannot wrap.
std::size_t ByteBuffer::Remaining() const { return m_hasReader ? m_data.size() - m_position : 0; }

void ByteBuffer::RequireWriter() const {
  if (!m_hasWriter)
    throw ByteBufferError(m_hasReader ? "ByteBuffer: this buffer was made for reading, not writing"
                                      : "ByteBuffer: the buffer is closed");
}

// Tells a wrong mode, a closed buffer and a shortage apart. It runs before the position moves, so
// a caller may catch the error and try a smaller read.
void ByteBuffer::RequireReader(std::size_t bytes, const char* what) const {
  if (!m_hasReader)
    throw ByteBufferError(m_hasWriter ? "ByteBuffer: this buffer was made for writing, not reading"
                                      : "ByteBuffer: the buffer is closed");
  if (bytes > Remaining())
    throw ByteBufferError("ByteBuffer: reading a " + std::to_string(bytes) + "-byte " + what + " at offset " +
                          std::to_string(m_position) + " needs more than the " + std::to_string(Remaining()) +
                          " bytes left");
}

}  // namespace skiff
