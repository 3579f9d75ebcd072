// The zip and digest members of Utility: gzip (zlib) of text and bytes, ZIP archives (libzip)
// and MD5 digests (OpenSSL EVP) as 32 lowercase hexadecimal digits. Utility is a namespace that
// every target reopens for its own members; the statics shared by all of them live here, in the
// lowest target that has any.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace skiff::Utility {

// Scratch text shared with the other Utility members.
extern std::string tempString;
// How an extraction target is named from the folder and the entry name ({0}, {1}). Our folders
// use "/", so the separator that joins the two is "/" here.
extern std::string zipFileFormat;

class GzipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// gzip (RFC 1952). Expanding accepts several concatenated members, as gzip writes them, and
// throws GzipError on damaged or truncated input.
std::vector<std::uint8_t> ZipString(std::string_view str);
std::vector<std::uint8_t> ZipBytes(std::span<const std::uint8_t> bytes);
std::string UnzipString(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> UnZipBytes(std::span<const std::uint8_t> bytes);

// Stream copies: through a 4096-byte buffer without flushing, and through a 2000-byte buffer
// with a flush of `output` at the end.
void CopyTo(std::istream& src, std::ostream& dest);
void CopyStream(std::istream& input, std::ostream& output);

// A ZIP archive `tar` holding the one file `src` (deflate level 9), named by its file name;
// `src` is deleted afterwards when `deleteSource`. Throws std::runtime_error on failure.
void ZipFile(const std::string& src, const std::string& tar, bool deleteSource);
// A ZIP archive of every file below the folder (entries named by their relative paths, no
// folder entries). Throws std::runtime_error on failure.
void CreateZip(const std::string& sourceFilePath, const std::string& destinationZipFilePath);

// Extracts an archive below the folder `url`. Entries that already exist are kept, entries whose
// names would leave `url` (rooted, a drive name, a ".." segment) and blank names are skipped.
// The folders of an entry's own path are created below `url`; an entry of zero bytes becomes an
// empty file (the extraction goes on). Each entry is streamed to a temporary sibling and renamed.
// Failures are logged through RuntimeDebug.LogError and answered with false.
bool UnZipFile(const std::string& source, const std::string& url, bool deleteSource);
bool UnZipStream(std::span<const std::uint8_t> stream, const std::string& url);

// Digest text of the bytes; on an error the exception goes to the engine's log and the result is
// nullopt.
std::optional<std::string> GetMD5Code(std::string_view content);
std::optional<std::string> GetMD5Code(std::span<const std::uint8_t> content);
// Digest text of a file; throws std::runtime_error("GetMD5HashFromFile() fail,error:" + reason).
std::string GetFileMD5Code(const std::string& fileName);

}  // namespace skiff::Utility
