// gzip over zlib's deflate/inflate with the gzip wrapper (window bits 15 + 16); ZIP through
// libzip, which writes archives to a temporary file and renames them on close; MD5 through Md5.
//
// Extraction mends three faults of the plain rule: entries are streamed in blocks rather than
// read into a buffer sized by the archive's own claim; an entry of zero bytes is written as an
// empty file instead of ending the extraction; and the folders of an entry's path are created
// (inside the target folder only) so archives made with sub-folders extract. Each entry is
// written to a temporary sibling and renamed, so a damaged entry leaves no partial file.
#include "files/Utility_Archive.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

#include "engine/Log.h"
#include "hotupdate/formats/AtomicFile.h"
#include "hotupdate/formats/ContentPath.h"
#include "hotupdate/formats/Md5.h"
#include "util/RuntimeDebug.h"

namespace skiff::Utility {

namespace fs = std::filesystem;

std::string tempString;
std::string zipFileFormat = "{0}/{1}";

// ---------------------------------------------------------------------------------------- gzip

namespace {

// Views the caller's memory without copying it, so the span can be used only as long as the
// characters behind `text` live.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The added 16 selects the gzip header and trailer on both sides, so UnZipBytes rejects plain zlib
// data as damaged.
constexpr int kGzipWindow = 15 + 16;

}  // namespace

// Feeds the input to deflate in chunks and gathers the output block by block. Empty input still
// passes through the loop once with Z_FINISH, so it gives a complete gzip stream with no content
// and not an empty vector.
std::vector<std::uint8_t> ZipBytes(std::span<const std::uint8_t> bytes) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw GzipError("gzip: cannot start compression");
  std::vector<std::uint8_t> out;
  std::uint8_t block[16384];
  std::size_t offset = 0;
  int status = Z_OK;
  do {
    // zlib counts its input in a uInt, which can be narrower than size_t. Larger input has to go
    // in pieces, or the cast below would cut its length.
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - offset, UINT_MAX / 2);
    zs.next_in = const_cast<Bytef*>(bytes.data() + offset);
    zs.avail_in = static_cast<uInt>(chunk);
    offset += chunk;
    // Z_FINISH goes only with the last chunk, because it ends the stream and writes the trailer;
    // no further input can follow it.
    const int flush = offset == bytes.size() ? Z_FINISH : Z_NO_FLUSH;
    do {
      zs.next_out = block;
      zs.avail_out = sizeof block;
      status = deflate(&zs, flush);
      // Z_BUF_ERROR is left alone here: it only means that this call could make no progress, for
      // instance when the call before it filled the block exactly and nothing was pending.
      if (status == Z_STREAM_ERROR) {
        deflateEnd(&zs);
        throw GzipError("gzip: compression failed");
      }
      // avail_out is the part of the block left unused: with 384 bytes free, 16000 are appended. A
      // block filled to the end may mean that deflate holds more, so the inner loop asks again.
      out.insert(out.end(), block, block + (sizeof block - zs.avail_out));
    } while (zs.avail_out == 0);
  } while (status != Z_STREAM_END);
  deflateEnd(&zs);
  return out;
}

std::vector<std::uint8_t> ZipString(std::string_view str) { return ZipBytes(AsBytes(str)); }

// Expands the members one after another and joins their contents in order. Empty input gives an
// empty result without an error, while bytes after a member that do not form another whole member
// raise GzipError.
std::vector<std::uint8_t> UnZipBytes(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  if (bytes.empty()) return out;
  z_stream zs{};
  if (inflateInit2(&zs, kGzipWindow) != Z_OK) throw GzipError("gzip: cannot start expansion");
  // Frees zlib's state on each way out, including the throws inside the loop.
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, &inflateEnd);
  std::uint8_t block[16384];
  std::size_t offset = 0;
  bool inMember = true;
  while (offset < bytes.size() || inMember) {
    if (!inMember) {  // another gzip member follows, as concatenated gzip files give
      inflateReset(&zs);
      inMember = true;
    }
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - offset, UINT_MAX / 2);
    zs.next_in = const_cast<Bytef*>(bytes.data() + offset);
    zs.avail_in = static_cast<uInt>(chunk);
    int status = Z_OK;
    // Repeats while input remains or a full block suggests pending output. Z_BUF_ERROR ends the
    // round without failing, since the next chunk may let inflate go on; whether the data is
    // truncated is decided after the loop.
    do {
      zs.next_out = block;
      zs.avail_out = sizeof block;
      status = inflate(&zs, Z_NO_FLUSH);
      if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR || status == Z_STREAM_ERROR)
        throw GzipError(std::string("gzip: damaged data") + (zs.msg ? std::string(": ") + zs.msg : ""));
      out.insert(out.end(), block, block + (sizeof block - zs.avail_out));
    } while (status != Z_STREAM_END && (zs.avail_out == 0 || zs.avail_in > 0) && status != Z_BUF_ERROR);
    // Only the input that was consumed counts. With members of 30 and 50 bytes in one chunk,
    // inflate stops at the end of the first with avail_in at 50, so offset becomes 30 and the next
    // round starts at the second member.
    offset += chunk - zs.avail_in;
    if (status == Z_STREAM_END) inMember = false;
    else if (offset >= bytes.size()) throw GzipError("gzip: data ends before the end of the stream");
  }
  return out;
}

std::string UnzipString(std::span<const std::uint8_t> bytes) {
  const auto raw = UnZipBytes(bytes);
  return std::string(raw.begin(), raw.end());
}

// ------------------------------------------------------------------------------------- streams

void CopyTo(std::istream& src, std::ostream& dest) {
  char buffer[4096];
  for (;;) {
    src.read(buffer, sizeof buffer);
    // The last read usually comes up short and sets the stream's fail state, yet its bytes count.
    // 10000 bytes are copied as 4096, 4096 and 1808, and the next read gives 0 and ends the loop.
    const std::streamsize n = src.gcount();
    if (n <= 0) break;
    dest.write(buffer, n);
  }
}

void CopyStream(std::istream& input, std::ostream& output) {
  char buffer[2000];
  for (;;) {
    input.read(buffer, sizeof buffer);
    const std::streamsize n = input.gcount();
    if (n <= 0) break;
    output.write(buffer, n);
  }
  output.flush();
}

// ----------------------------------------------------------------------------------------- ZIP

namespace {

using ZipArchive = std::unique_ptr<zip_t, void (*)(zip_t*)>;

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// The returned handle discards the archive when it is destroyed, so an exception before
// CloseArchive leaves nothing written at `path`.
ZipArchive CreateArchive(const std::string& path) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) throw std::runtime_error("cannot create archive " + path + ": " + ZipErrorText(code));
  return ZipArchive(archive, &zip_discard);
}

// Registers the file with the archive; libzip reads its contents only in zip_close, so the file
// must stay in place until CloseArchive has returned. An entry of the same name is replaced.
void AddFile(zip_t* archive, const fs::path& file, const std::string& entryName) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) throw std::runtime_error("no such file: " + file.string());
  zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);  // -1: to the end
  if (!source) throw std::runtime_error("cannot read " + file.string() + ": " + zip_strerror(archive));
  const zip_int64_t index = zip_file_add(archive, entryName.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    // The archive takes over the source only when the add succeeds; after a failure it is still
    // ours to free.
    zip_source_free(source);
    throw std::runtime_error("cannot add " + entryName + ": " + zip_strerror(archive));
  }
  const auto idx = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(archive, idx, ZIP_CM_DEFLATE, 9) != 0 ||
      zip_file_set_mtime(archive, idx, std::time(nullptr), 0) != 0)
    throw std::runtime_error("cannot set up " + entryName + ": " + zip_strerror(archive));
}

// An archive without entries: libzip removes such a file on close, so its 22-byte end record
// is written directly.
void WriteEmptyArchive(const std::string& path) {
  std::uint8_t end[22] = {0x50, 0x4b, 0x05, 0x06};
  atomic_file::Write(path, std::span<const std::uint8_t>(end, sizeof end));
}

// Takes the archive by value, so it is finished here whichever way this ends. A successful
// zip_close has already freed the handle and release() keeps the deleter off it; after a failure
// the handle is still valid, gives the error text and is then discarded.
void CloseArchive(ZipArchive archive, const std::string& path) {
  if (zip_close(archive.get()) != 0)
    throw std::runtime_error("cannot write archive " + path + ": " + zip_strerror(archive.get()));
  archive.release();
}

// True for an empty name as well, which ExtractAll relies on before it calls name.back().
bool IsBlank(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c); });
}

// Rooted, a drive name, a ".." segment, or a link on disk that leads out: the entry would land
// outside the target folder (the checked join says so).
bool LeavesFolder(const std::string& folder, const std::string& name) {
  try {
    (void)content_path::Join(folder, name);
    return false;
  } catch (const content_path::ContentPathError& e) {
    engine::Log::Error(std::string("zip entry skipped: ") + e.what());
    return true;
  }
}

// Fills in the first {0} and the first {1} of the shared format. With "{0}/{1}", the folder "data"
// and the entry "ui/a.png" give "data/ui/a.png".
std::string TargetName(const std::string& url, const std::string& entry) {
  std::string target = zipFileFormat;
  if (auto p = target.find("{0}"); p != std::string::npos) target.replace(p, 3, url);
  if (auto p = target.find("{1}"); p != std::string::npos) target.replace(p, 3, entry);
  return target;
}

void ExtractEntry(zip_t* archive, zip_uint64_t index, const fs::path& target) {
  zip_file_t* entry = zip_fopen_index(archive, index, 0);
  if (!entry) throw std::runtime_error(std::string("cannot open entry: ") + zip_strerror(archive));
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> entryGuard(entry, &zip_fclose);
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  // The temporary file sits beside the target, so the rename at the end stays within one folder
  // and the target appears only when complete.
  const fs::path temp = atomic_file::TemporarySibling(target);
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (!out) throw std::runtime_error("cannot create " + target.string());
  bool ok = true;
  std::string failure;
  std::uint8_t block[65536];
  for (;;) {
    // An entry without content returns 0 on the first call; the file opened above then stays empty
    // and is renamed like the others.
    const zip_int64_t n = zip_fread(entry, block, sizeof block);
    if (n < 0) {
      ok = false;
      failure = std::string("damaged entry ") + target.filename().string() + ": " + zip_file_strerror(entry);
      break;
    }
    if (n == 0) break;
    if (std::fwrite(block, 1, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n)) {
      ok = false;
      failure = "cannot write " + target.string();
      break;
    }
  }
  // fclose stands first so that it runs even after a failure. It also flushes, so a write error
  // that shows up only now still counts.
  ok = std::fclose(out) == 0 && ok;
  std::error_code ec;
  if (ok) fs::rename(temp, target, ec);
  if (!ok || ec) {
    // Reusing ec is fine at this point because the rename's result has already been tested.
    // `failure` is empty when fclose or the rename failed, hence the general text below.
    fs::remove(temp, ec);
    throw std::runtime_error(failure.empty() ? "cannot write " + target.string() : failure);
  }
}

// Works through the entries in archive order and stops at the first one that throws. Entries
// extracted before that stay, and a repeated call skips them as existing files and goes on with
// the missing ones.
void ExtractAll(zip_t* archive, const std::string& url) {
  fs::create_directories(url);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* rawName = zip_get_name(archive, index, 0);
    if (!rawName) throw std::runtime_error(std::string("cannot read entry name: ") + zip_strerror(archive));
    const std::string name = rawName;
    if (IsBlank(name) || LeavesFolder(url, name)) continue;
    const fs::path target = TargetName(url, name);
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone also counts as
    // existing and is left as it is.
    if (fs::exists(fs::symlink_status(target, ec))) continue;  // existing files are never replaced
    // A trailing separator marks a folder entry, which has no content to stream.
    if (name.back() == '/' || name.back() == '\\') {
      fs::create_directories(target);
      continue;
    }
    ExtractEntry(archive, index, target);
  }
}

}  // namespace

void ZipFile(const std::string& src, const std::string& tar, bool deleteSource) {
  ZipArchive archive = CreateArchive(tar);
  AddFile(archive.get(), src, fs::path(src).filename().string());
  CloseArchive(std::move(archive), tar);
  // Reached only after the archive has been closed without an error, so a failed run keeps the
  // source.
  if (deleteSource) fs::remove(src);
}

void CreateZip(const std::string& sourceFilePath, const std::string& destinationZipFilePath) {
  std::string root = sourceFilePath;
  // The slash lets the entry paths be appended directly: for "data" the root is "data/", and the
  // file "data/ui/a.png" is listed as "ui/a.png".
  if (root.empty() || root.back() != '/') root += '/';
  if (!fs::is_directory(root)) throw std::runtime_error("no such folder: " + sourceFilePath);
  std::vector<std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(root))
    if (item.is_regular_file()) files.push_back(item.path().lexically_relative(root).generic_string());
  // Directory iteration has no fixed order; sorting makes the order of the entries depend on their
  // names alone.
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    WriteEmptyArchive(destinationZipFilePath);
    return;
  }
  ZipArchive archive = CreateArchive(destinationZipFilePath);
  for (const auto& file : files) AddFile(archive.get(), root + file, file);
  CloseArchive(std::move(archive), destinationZipFilePath);
}

bool UnZipFile(const std::string& source, const std::string& url, bool deleteSource) {
  try {
    int code = 0;
    zip_t* raw = zip_open(source.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!raw) throw std::runtime_error("cannot open archive " + source + ": " + ZipErrorText(code));
    ZipArchive archive(raw, &zip_discard);
    ExtractAll(archive.get(), url);
    // Closes the archive before its file is deleted. A deletion that fails is also answered with
    // false, although the entries have been extracted by then.
    archive.reset();
    if (deleteSource) fs::remove(source);
    return true;
  } catch (const std::exception& e) {
    RuntimeDebug::LogError(e.what());
    return false;
  }
}

bool UnZipStream(std::span<const std::uint8_t> stream, const std::string& url) {
  try {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads from the caller's bytes, which must stay
    // valid until the archive is closed at the end of this block.
    zip_source_t* source = zip_source_buffer_create(stream.data(), stream.size(), 0, &error);
    if (!source) {
      std::string text = zip_error_strerror(&error);
      zip_error_fini(&error);
      throw std::runtime_error("cannot read archive: " + text);
    }
    // On success the archive owns the source and frees it when discarded; on failure the source is
    // still ours, hence the zip_source_free below.
    zip_t* raw = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!raw) {
      std::string text = zip_error_strerror(&error);
      zip_error_fini(&error);
      zip_source_free(source);
      throw std::runtime_error("cannot open archive: " + text);
    }
    zip_error_fini(&error);
    ZipArchive archive(raw, &zip_discard);
    ExtractAll(archive.get(), url);
    return true;
  } catch (const std::exception& e) {
    RuntimeDebug::LogError(e.what());
    return false;
  }
}

// -------------------------------------------------------------------------------------- digests

std::optional<std::string> GetMD5Code(std::span<const std::uint8_t> content) {
  try {
    return Md5::OfBytes(content);
  } catch (const std::exception& e) {
    engine::Log::Exception(e);
    return std::nullopt;
  }
}

std::optional<std::string> GetMD5Code(std::string_view content) { return GetMD5Code(AsBytes(content)); }

// Unlike GetMD5Code, a failure here reaches the caller as an exception, with the reason behind a
// fixed prefix.
std::string GetFileMD5Code(const std::string& fileName) {
  try {
    return Md5::OfFile(fileName);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("GetMD5HashFromFile() fail,error:") + e.what());
  }
}

}  // namespace skiff::Utility
