// Binary writer and reader of game-server frames and message bodies.
//
// A buffer is either a writer (made empty) or a reader (made over given bytes). Numbers are
// stored big-endian while the static IsLittleEndian is true (its default, and the name is kept
// for the Lua content that sets it) and little-endian when it is false; strings and byte arrays
// are never reordered. A fixed-size read past the end throws ByteBufferError and reads nothing;
// ReadBytes and ReadString return whatever remains when fewer bytes are left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace skiff {

class ByteBufferError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ByteBuffer {
 public:
  static inline bool IsLittleEndian = true;

  ByteBuffer();                                                               // empty, for writing
  explicit ByteBuffer(std::vector<std::uint8_t> data);                        // for reading `data`
  explicit ByteBuffer(const std::optional<std::vector<std::uint8_t>>& data);  // nullopt: writer

  void WriteByte(std::uint8_t v);
  void WriteBool(bool v);
  void WriteShort(std::uint16_t v);
  void WriteInt(std::int32_t v);
  void WriteLong(std::int64_t v);
  void WriteFloat(float v);
  void WriteDouble(double v);
  void WriteString(std::string_view v);
  void WriteBytes(const std::vector<std::uint8_t>& v);

  std::uint8_t ReadByte();
  bool ReadBool();
  std::uint16_t ReadShort();
  std::int32_t ReadInt();
  std::int64_t ReadLong();
  float ReadFloat();
  double ReadDouble();
  std::string ReadString(int len);
  std::vector<std::uint8_t> ReadBytes(int len);

  std::vector<std::uint8_t> ToBytes();
  void Flush();
  void Close();
  void Save(const std::string& path);

  // Bytes left to read (0 for a writer).
  std::size_t Remaining() const;

 private:
  template <class T>
  void WriteNumber(T v);
  template <class T>
  T ReadNumber();
  void RequireWriter() const;
  void RequireReader(std::size_t bytes, const char* what) const;

  bool m_hasWriter = false;
  bool m_hasReader = false;
  std::vector<std::uint8_t> m_data;
  std::size_t m_position = 0;
};

}  // namespace skiff
