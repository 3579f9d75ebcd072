/*
 * Applies the repeating-key XOR to byte arrays on their way into and out of file and memory
 * streams. Both stream classes pass their Read and Write to the same two helpers, which check the
 * range, move the bytes and call Cover; reading covers after the transfer, writing before it.
 */
#include "assets/formats/CryptoStream.h"

#include <stdexcept>

#include "startup/definitions/BuildSettings.h"

namespace skiff {
namespace {

// The offset is tested first so that the subtraction cannot wrap, as offset + count could. For 16
// bytes, offset 12 and count 8 the test is 8 > 4, which throws; offset 16 with count 0 passes.
void CheckRange(std::span<std::uint8_t> array, std::size_t offset, std::size_t count) {
  if (offset > array.size() || count > array.size() - offset)
    throw std::out_of_range("CryptoStream: offset and count lie outside the array");
}

std::size_t ReadInto(std::iostream& stream, std::span<std::uint8_t> array, std::size_t offset, std::size_t count) {
  CheckRange(array, offset, count);
  stream.read(reinterpret_cast<char*>(array.data() + offset), static_cast<std::streamsize>(count));
  const auto read = static_cast<std::size_t>(stream.gcount());
  // A read that meets the end sets eofbit and failbit, which would make later calls fail. With 10
  // bytes left and a count of 16 this returns 10 and leaves the stream usable; badbit is kept.
  if (stream.eof()) stream.clear(stream.rdstate() & ~(std::ios::eofbit | std::ios::failbit));
  CryptoStream::Cover(array);
  return read;
}

void WriteFrom(std::iostream& stream, std::span<std::uint8_t> array, std::size_t offset, std::size_t count) {
  // Checked before covering, so a bad range throws with the caller's array still unchanged.
  CheckRange(array, offset, count);
  CryptoStream::Cover(array);
  stream.write(reinterpret_cast<const char*>(array.data() + offset), static_cast<std::streamsize>(count));
}

}  // namespace

const std::array<std::uint8_t, 8>& CryptoStream::Keys() { return BuildSettings::Get().LuaScrambleKey; }

void CryptoStream::Cover(std::span<std::uint8_t> array) {
  const auto& keys = Keys();
  for (std::size_t i = 0; i < array.size(); ++i) array[i] ^= keys[i % 8];
}

CryptoStream::CryptoStream(const std::filesystem::path& path, std::ios::openmode mode)
    : std::fstream(path, mode | std::ios::binary) {
  if (!is_open()) throw std::runtime_error("CryptoStream: cannot open " + path.string());
}

CryptoStream::CryptoStream(const std::filesystem::path& path, std::ios::openmode mode, std::size_t bufferSize)
    : buffer_(bufferSize) {
  // The buffer is handed over before the file is opened because the standard library may ignore it
  // afterwards. A size of 0 keeps the stream's default buffer.
  if (!buffer_.empty()) rdbuf()->pubsetbuf(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  open(path, mode | std::ios::binary);
  if (!is_open()) throw std::runtime_error("CryptoStream: cannot open " + path.string());
}

std::size_t CryptoStream::Read(std::span<std::uint8_t> array, std::size_t offset, std::size_t count) {
  return ReadInto(*this, array, offset, count);
}

void CryptoStream::Write(std::span<std::uint8_t> array, std::size_t offset, std::size_t count) {
  WriteFrom(*this, array, offset, count);
}

CryptoMemoryStream::CryptoMemoryStream() : std::stringstream(std::ios::in | std::ios::out | std::ios::binary) {}

// The bytes are taken as they are, without covering. Reading and writing both start at the first
// byte, so a Write overwrites the given content instead of appending to it.
CryptoMemoryStream::CryptoMemoryStream(const std::vector<std::uint8_t>& buffer)
    : std::stringstream(std::string(buffer.begin(), buffer.end()), std::ios::in | std::ios::out | std::ios::binary) {}

std::size_t CryptoMemoryStream::Read(std::span<std::uint8_t> array, std::size_t offset, std::size_t count) {
  return ReadInto(*this, array, offset, count);
}

void CryptoMemoryStream::Write(std::span<std::uint8_t> array, std::size_t offset, std::size_t count) {
  WriteFrom(*this, array, offset, count);
}

// Returns the whole content whatever the read position, in its stored form: what went in through
// Write comes out scrambled.
std::vector<std::uint8_t> CryptoMemoryStream::ToArray() const {
  const std::string bytes = str();
  return {bytes.begin(), bytes.end()};
}

}  // namespace skiff
