// MD5 through EVP: the context is allocated once per digest and the file is streamed in 64 KiB
// blocks, so digesting a package costs no more memory than the block.
#include "hotupdate/formats/Md5.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace skiff {

namespace {
// The header holds the context as void*, so its includers need no OpenSSL header; this cast
// restores the type.
EVP_MD_CTX* Ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }
}  // namespace

Md5::Md5() : context_(EVP_MD_CTX_new()) {
  if (!context_ || EVP_DigestInit_ex(Ctx(context_), EVP_md5(), nullptr) != 1) {
    // The destructor does not run when a constructor throws, so the context is freed here.
    // EVP_MD_CTX_free accepts null, which covers a failed allocation.
    EVP_MD_CTX_free(Ctx(context_));
    throw std::runtime_error("MD5 is not available");
  }
}

Md5::~Md5() { EVP_MD_CTX_free(Ctx(context_)); }

void Md5::Update(std::span<const std::uint8_t> bytes) {
  // An empty span may carry a null pointer; skipping it leaves the digest unchanged.
  if (!bytes.empty() && EVP_DigestUpdate(Ctx(context_), bytes.data(), bytes.size()) != 1)
    throw std::runtime_error("MD5 update failed");
}

void Md5::Update(std::string_view text) {
  Update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string Md5::Final() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(Ctx(context_), digest, &length) != 1) throw std::runtime_error("MD5 final failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // The high four bits come first, so byte 0x3f becomes "3" then "f".
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 15]);
  }
  return text;
}

std::string Md5::OfBytes(std::span<const std::uint8_t> bytes) {
  Md5 md5;
  md5.Update(bytes);
  return md5.Final();
}

std::string Md5::OfFile(const std::string& path) {
  // The unique_ptr closes the file on the throwing paths too.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw std::runtime_error("cannot open " + path);
  Md5 md5;
  std::vector<std::uint8_t> block(64 * 1024);
  for (;;) {
    std::size_t n = std::fread(block.data(), 1, block.size(), file.get());
    if (n > 0) md5.Update(std::span(block.data(), n));
    // A short read means end of file or an error, and only ferror tells them apart. A file of
    // exactly 65536 bytes fills the first block, then a second read of 0 bytes ends the loop.
    if (n < block.size()) {
      if (std::ferror(file.get())) throw std::runtime_error("cannot read " + path);
      break;
    }
  }
  return md5.Final();
}

}  // namespace skiff
