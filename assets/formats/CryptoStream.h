// The scrambling of Lua scripts: a repeating-key XOR with the 8-byte key of the build settings,
// as a static routine (Cover) and as file and memory streams that apply it on every read and write.
//
// The key position is the index within the array handed to the call, not the stream position, and
// the whole array is transformed whatever part of it was read or written; so a stream gives back
// plain bytes when each call's buffer starts at a stream position that is a multiple of 8 and its
// read fills it. Write leaves the caller's array scrambled. XOR is its own inverse: the same
// routine scrambles at build time and descrambles at run time.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <vector>

namespace skiff {

class CryptoStream : public std::fstream {
 public:
  // The 8 key bytes (BuildSettings LuaScrambleKey).
  static const std::array<std::uint8_t, 8>& Keys();
  static void Cover(std::span<std::uint8_t> array);

  CryptoStream(const std::filesystem::path& path, std::ios::openmode mode);
  CryptoStream(const std::filesystem::path& path, std::ios::openmode mode, std::size_t bufferSize);

  // Reads up to count bytes into array[offset...], then covers the whole array; the bytes read.
  std::size_t Read(std::span<std::uint8_t> array, std::size_t offset, std::size_t count);
  // Covers the whole array in place, then writes count bytes from offset.
  void Write(std::span<std::uint8_t> array, std::size_t offset, std::size_t count);

 private:
  std::vector<char> buffer_;
};

class CryptoMemoryStream : public std::stringstream {
 public:
  static const std::array<std::uint8_t, 8>& Keys() { return CryptoStream::Keys(); }
  static void Cover(std::span<std::uint8_t> array) { CryptoStream::Cover(array); }

  CryptoMemoryStream();
  explicit CryptoMemoryStream(const std::vector<std::uint8_t>& buffer);

  std::size_t Read(std::span<std::uint8_t> array, std::size_t offset, std::size_t count);
  void Write(std::span<std::uint8_t> array, std::size_t offset, std::size_t count);
  std::vector<std::uint8_t> ToArray() const;
};

}  // namespace skiff
