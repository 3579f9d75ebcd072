// Incremental MD5 over OpenSSL's EVP interface, for files too large to hold in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace skiff {

class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void Update(std::span<const std::uint8_t> bytes);
  void Update(std::string_view text);
  // 32 lowercase hexadecimal digits; the object cannot be updated afterwards.
  std::string Final();

  static std::string OfBytes(std::span<const std::uint8_t> bytes);
  // Streams the file; throws std::runtime_error when it cannot be read.
  static std::string OfFile(const std::string& path);

 private:
  void* context_;  // EVP_MD_CTX
};

}  // namespace skiff
