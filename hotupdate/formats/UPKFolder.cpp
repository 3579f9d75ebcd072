// Package pack and unpack.
//
// Pack: the folder is listed first (paths in byte order, sizes from the file system), which is
// enough to write the whole record table; then each file is streamed into the package. A file
// whose length differs from the listing when it is read fails the pack, since the table already
// written would no longer describe the data. The package goes to a temporary sibling and is
// renamed into place at the end.
//
// Unpack: the record table is read and checked completely (ReadRecords) before any file is
// written; then each entry is copied to a temporary sibling of its target and renamed over it.
//
// Progress is reported per chunk of at most 1024 bytes of one entry, as the format's tools always
// did; the copying itself goes through larger blocks, cut into 1024-byte reports.
#include "hotupdate/formats/UPKFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "engine/Log.h"
#include "engine/MainThread.h"
#include "hotupdate/formats/AtomicFile.h"
#include "hotupdate/formats/ContentPath.h"

namespace skiff {

namespace fs = std::filesystem;

std::function<void()> UPKFolder::CallBack;

// ------------------------------------------------------------------------------- UPKOperation

std::string UPKOperation::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void UPKOperation::Wait() const {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return ended_; });
}

void UPKOperation::Publish(std::int64_t fileSize, std::int64_t processSize) {
  fileSize_.store(fileSize, std::memory_order_release);
  processSize_.store(processSize, std::memory_order_release);
}

void UPKOperation::Finish(std::string error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
  failed_.store(!error_.empty(), std::memory_order_release);
  done_.store(true, std::memory_order_release);
}

void UPKOperation::End() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  finished_.notify_all();
}

namespace {

constexpr std::int64_t kChunk = 1024;
constexpr std::size_t kBlock = 64 * 1024;  // a multiple of kChunk
constexpr std::int64_t kRecordFixedBytes = 16;
constexpr std::int64_t kMaxPackage = std::numeric_limits<std::int32_t>::max();

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File OpenFile(const fs::path& path, const char* mode) { return File(std::fopen(path.c_str(), mode), &std::fclose); }

std::string Reason() { return std::strerror(errno); }

void PutInt32(std::vector<std::uint8_t>& out, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(u >> shift));
}

std::int32_t GetInt32(const std::uint8_t* in) {
  const std::uint32_t u =
      std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 | std::uint32_t(in[3]) << 24;
  return static_cast<std::int32_t>(u);
}

// Reports every 1024-byte step (and the final partial step) of `count` bytes of one entry that
// have just been copied, the entry having had `entryDoneBefore` bytes copied earlier.
void ReportChunks(UPKFolder::CodeProgress& progress, std::int64_t total, std::int64_t& processed,
                  std::int64_t entryDoneBefore, std::int64_t count, std::int64_t entrySize) {
  if (!progress.m_ProgressDelegate) {
    processed += count;
    return;
  }
  std::int64_t done = entryDoneBefore;
  const std::int64_t end = entryDoneBefore + count;
  while (done < end) {
    const std::int64_t step = std::min(kChunk, entrySize - done);
    done += step;
    processed += step;
    progress.SetProgressPercent(total, processed);
  }
}

// Why a record's path cannot be unpacked below the output folder, or "" when it can. Beyond the
// checked join's own rules, a record names a file inside the packed folder, one way only.
std::string PathProblem(const std::string& path) {
  if (std::string problem = content_path::NameProblem(path); !problem.empty()) return problem;
  if (path.find('/') == std::string::npos) return "a path without a folder";
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    const std::string_view segment(path.data() + start, end - start);
    if (segment.empty()) return "an empty path segment";
    if (segment == ".") return "a \".\" segment";
    start = end + 1;
  }
  return {};
}

// The part of a file name from its last ".", as the framework reads extensions.
std::string_view Extension(std::string_view fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == fileName.size()) return {};
  return fileName.substr(dot);
}

struct PackSource {
  fs::path file;
  std::string path;
  std::int64_t size = 0;
};

std::string FolderWithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::vector<PackSource> ListPackSources(const std::string& inpath) {
  const std::string folder = FolderWithoutTrailingSlashes(inpath);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) throw UPKError("no such folder: " + inpath);
  // Entry names start with the folder's own name, whatever way the folder was written.
  std::string name = fs::path(folder).filename().string();
  if (name.empty() || name == "." || name == "..")
    name = fs::weakly_canonical(fs::absolute(folder)).filename().string();
  if (name.empty()) throw UPKError("cannot pack the root folder: " + inpath);

  std::vector<PackSource> sources;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    if (Extension(it->path().filename().string()) == ".meta") continue;
    std::string relative = it->path().lexically_relative(folder).generic_string();
    std::replace(relative.begin(), relative.end(), '\\', '/');
    sources.push_back({it->path(), name + "/" + relative, static_cast<std::int64_t>(it->file_size())});
  }
  std::sort(sources.begin(), sources.end(), [](const PackSource& a, const PackSource& b) { return a.path < b.path; });
  return sources;
}

// Streams one listed file into the package; the file must still have the listed length.
void CopyIntoPackage(const PackSource& source, std::FILE* out, std::vector<std::uint8_t>& block,
                     UPKFolder::CodeProgress& progress, std::int64_t total, std::int64_t& processed) {
  File in = OpenFile(source.file, "rb");
  if (!in) throw UPKError("cannot read " + source.file.string() + ": " + Reason());
  std::int64_t copied = 0;
  while (copied < source.size) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(block.size(), source.size - copied));
    const std::size_t got = std::fread(block.data(), 1, want, in.get());
    if (got < want) {
      if (std::ferror(in.get())) throw UPKError("cannot read " + source.file.string() + ": " + Reason());
      throw UPKError("file changed size while being packed: " + source.file.string());
    }
    if (std::fwrite(block.data(), 1, got, out) != got) throw UPKError("cannot write the package: " + Reason());
    ReportChunks(progress, total, processed, copied, static_cast<std::int64_t>(got), source.size);
    copied += static_cast<std::int64_t>(got);
  }
  if (std::fgetc(in.get()) != EOF) throw UPKError("file changed size while being packed: " + source.file.string());
}

void Pack(const std::string& inpath, const std::string& outpath, ProgressDelegate delegate) {
  UPKFolder::CodeProgress progress(std::move(delegate));
  const std::vector<PackSource> sources = ListPackSources(inpath);
  if (sources.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw UPKError("too many files to pack");

  std::vector<std::uint8_t> header;
  std::int64_t headerSize = 4;
  std::int64_t total = 0;
  for (const auto& source : sources) {
    headerSize += kRecordFixedBytes + static_cast<std::int64_t>(source.path.size());
    total += source.size;
    if (source.size > kMaxPackage || headerSize + total > kMaxPackage)
      throw UPKError("the package would reach 2 GiB, beyond what its offsets can hold");
  }
  header.reserve(static_cast<std::size_t>(headerSize));
  PutInt32(header, static_cast<std::int32_t>(sources.size()));
  std::int64_t startPos = headerSize;
  for (std::size_t id = 0; id < sources.size(); ++id) {
    PutInt32(header, static_cast<std::int32_t>(id));
    PutInt32(header, static_cast<std::int32_t>(startPos));
    PutInt32(header, static_cast<std::int32_t>(sources[id].size));
    PutInt32(header, static_cast<std::int32_t>(sources[id].path.size()));
    header.insert(header.end(), sources[id].path.begin(), sources[id].path.end());
    startPos += sources[id].size;
  }

  const fs::path target(outpath);
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  const fs::path temp = atomic_file::TemporarySibling(target);
  try {
    File out = OpenFile(temp, "wb");
    if (!out) throw UPKError("cannot create " + outpath + ": " + Reason());
    if (std::fwrite(header.data(), 1, header.size(), out.get()) != header.size())
      throw UPKError("cannot write the package: " + Reason());
    std::vector<std::uint8_t> block(kBlock);
    std::int64_t processed = 0;
    for (const auto& source : sources) CopyIntoPackage(source, out.get(), block, progress, total, processed);
    if (sources.empty()) progress.SetProgressPercent(0, 0);
    if (std::fflush(out.get()) != 0 || std::fclose(out.release()) != 0)
      throw UPKError("cannot write the package: " + Reason());
    fs::rename(temp, target);
  } catch (...) {
    std::error_code ec;
    fs::remove(temp, ec);
    throw;
  }
}

std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

void CopyEntry(std::FILE* package, const UPKFolder::OneFileInfor& record, const fs::path& target,
               std::vector<std::uint8_t>& block, UPKFolder::CodeProgress& progress, std::int64_t total,
               std::int64_t& processed) {
  fs::create_directories(target.parent_path());
  const fs::path temp = atomic_file::TemporarySibling(target);
  try {
    File out = OpenFile(temp, "wb");
    if (!out) throw UPKError("cannot create " + target.string() + ": " + Reason());
    if (::fseeko(package, record.startPos, SEEK_SET) != 0) throw UPKError("cannot read the package: " + Reason());
    std::int64_t copied = 0;
    while (copied < record.size) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(block.size(), record.size - copied));
      if (std::fread(block.data(), 1, want, package) != want)
        throw UPKError("the package ended early or could not be read at entry " + record.path);
      if (std::fwrite(block.data(), 1, want, out.get()) != want)
        throw UPKError("cannot write " + target.string() + ": " + Reason());
      ReportChunks(progress, total, processed, copied, static_cast<std::int64_t>(want), record.size);
      copied += static_cast<std::int64_t>(want);
    }
    if (std::fflush(out.get()) != 0 || std::fclose(out.release()) != 0)
      throw UPKError("cannot write " + target.string() + ": " + Reason());
    fs::rename(temp, target);
  } catch (const fs::filesystem_error& e) {
    std::error_code ec;
    fs::remove(temp, ec);
    throw UPKError("cannot write " + target.string() + ": " + e.code().message());
  } catch (...) {
    std::error_code ec;
    fs::remove(temp, ec);
    throw;
  }
}

void Unpack(const std::string& inpath, const std::string& outpath, ProgressDelegate delegate) {
  UPKFolder::CodeProgress progress(std::move(delegate));
  File package = OpenFile(inpath, "rb");
  if (!package) throw UPKError("cannot open package " + inpath + ": " + Reason());
  std::error_code ec;
  const auto length = fs::file_size(inpath, ec);
  if (ec) throw UPKError("cannot read package " + inpath + ": " + ec.message());

  std::vector<UPKFolder::OneFileInfor> records;
  {
    std::ifstream table(inpath, std::ios::binary);
    if (!table) throw UPKError("cannot open package " + inpath);
    records = UPKFolder::ReadRecords(table, static_cast<std::int64_t>(length));
  }
  std::int64_t total = 0;
  for (const auto& record : records) total += record.size;

  // Every target is checked before the first is written: a link in the output folder that
  // leads out of it refuses the package as a whole.
  const std::string root = WithTrailingSlash(outpath);
  std::vector<fs::path> targets;
  targets.reserve(records.size());
  try {
    for (const auto& record : records) targets.push_back(content_path::Join(root, record.path));
  } catch (const content_path::ContentPathError& e) {
    throw UPKError(e.what());
  }
  std::vector<std::uint8_t> block(kBlock);
  std::int64_t processed = 0;
  for (std::size_t i = 0; i < records.size(); ++i)
    CopyEntry(package.get(), records[i], targets[i], block, progress, total, processed);
}

}  // namespace

// ------------------------------------------------------------------------------ record table

namespace {

std::string Named(std::size_t index, const UPKFolder::OneFileInfor& record) {
  return "record " + std::to_string(index) + " (" + record.path + ")";
}

// Checks that need the whole table: the data of every entry lies after the table and apart from
// every other entry's, and no path is repeated or is the folder of another entry. The packer
// never writes such a table; a hostile one could make a small package write far more than its
// length, or leave which file wins to the order of the records.
void CheckTable(const std::vector<UPKFolder::OneFileInfor>& records, std::int64_t tableEnd) {
  std::vector<std::size_t> byStart;
  for (std::size_t index = 0; index < records.size(); ++index) {
    if (records[index].startPos < tableEnd)
      throw UPKError(Named(index, records[index]) + " has data that points into the header (at " +
                     std::to_string(records[index].startPos) + ", the record table ends at " +
                     std::to_string(tableEnd) + ")");
    if (records[index].size > 0) byStart.push_back(index);
  }
  std::sort(byStart.begin(), byStart.end(),
            [&](std::size_t a, std::size_t b) { return records[a].startPos < records[b].startPos; });
  for (std::size_t i = 1; i < byStart.size(); ++i) {
    const auto& before = records[byStart[i - 1]];
    const auto& after = records[byStart[i]];
    if (std::int64_t(before.startPos) + before.size > after.startPos)
      throw UPKError(Named(byStart[i], after) + " has data that overlaps the data of " + Named(byStart[i - 1], before));
  }
  std::unordered_map<std::string_view, std::size_t> paths;
  for (std::size_t index = 0; index < records.size(); ++index) {
    const auto [found, added] = paths.emplace(records[index].path, index);
    if (!added)
      throw UPKError(Named(index, records[index]) + " repeats the path of record " + std::to_string(found->second));
  }
  for (std::size_t index = 0; index < records.size(); ++index) {
    const std::string_view path = records[index].path;
    for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
      if (const auto folder = paths.find(path.substr(0, slash)); folder != paths.end())
        throw UPKError(Named(index, records[index]) + " lies below the file of record " +
                       std::to_string(folder->second));
    }
  }
}

}  // namespace

std::vector<UPKFolder::OneFileInfor> UPKFolder::ReadRecords(std::istream& package, std::int64_t length) {
  auto readExactly = [&](std::uint8_t* into, std::size_t count, const char* what) {
    package.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
    if (static_cast<std::size_t>(package.gcount()) != count)
      throw UPKError(std::string("the package ends inside ") + what);
  };
  if (length < 4) throw UPKError("the package is shorter than its count");
  if (length > kMaxPackage)
    throw UPKError("the package has " + std::to_string(length) + " bytes, beyond the 2 GiB its offsets can hold");
  std::uint8_t fixed[kRecordFixedBytes];
  readExactly(fixed, 4, "the count");
  const std::int32_t count = GetInt32(fixed);
  if (count < 0) throw UPKError("the package has a negative count");
  if (count > (length - 4) / kRecordFixedBytes)
    throw UPKError("the package's count (" + std::to_string(count) + ") cannot fit in its " + std::to_string(length) +
                   " bytes");

  // The count only bounds the loop: memory grows with the records actually read, so a count
  // that the stream does not back ends in the format's error, not in a huge allocation.
  std::vector<OneFileInfor> records;
  records.reserve(static_cast<std::size_t>(std::min<std::int32_t>(count, 4096)));
  std::unordered_set<std::int32_t> ids;
  std::int64_t position = 4;
  for (std::int32_t index = 0; index < count; ++index) {
    const std::string where = "record " + std::to_string(index);
    if (position + kRecordFixedBytes > length) throw UPKError(where + " reaches past the end of the package");
    readExactly(fixed, kRecordFixedBytes, "a record");
    OneFileInfor record;
    record.id = GetInt32(fixed);
    record.startPos = GetInt32(fixed + 4);
    record.size = GetInt32(fixed + 8);
    record.pathLength = GetInt32(fixed + 12);
    if (!ids.insert(record.id).second) throw UPKError(where + " repeats the id " + std::to_string(record.id));
    if (record.pathLength < 0) throw UPKError(where + " has a negative path length");
    if (record.size < 0) throw UPKError(where + " has a negative size");
    if (record.startPos < 0) throw UPKError(where + " has a negative start position");
    position += kRecordFixedBytes;
    if (position + record.pathLength > length) throw UPKError(where + "'s path reaches past the end of the package");
    record.path.resize(static_cast<std::size_t>(record.pathLength));
    readExactly(reinterpret_cast<std::uint8_t*>(record.path.data()), record.path.size(), "a path");
    position += record.pathLength;
    if (std::int64_t(record.startPos) + record.size > length)
      throw UPKError(where + " (" + record.path + ") has data past the end of the package");
    if (const std::string problem = PathProblem(record.path); !problem.empty())
      throw UPKError(where + " has " + problem + ": " + record.path);
    records.push_back(std::move(record));
  }
  CheckTable(records, position);
  return records;
}

std::vector<UPKFolder::OneFileInfor> UPKFolder::ReadRecords(const std::string& packagePath) {
  std::error_code ec;
  const auto length = fs::file_size(packagePath, ec);
  if (ec) throw UPKError("cannot read package " + packagePath + ": " + ec.message());
  std::ifstream in(packagePath, std::ios::binary);
  if (!in) throw UPKError("cannot open package " + packagePath);
  return ReadRecords(in, static_cast<std::int64_t>(length));
}

// ------------------------------------------------------------------------------- operations

namespace {

// File-system errors of either direction reach callers as UPKError, like format errors.
void AsUPKError(const std::function<void()>& work) {
  try {
    work();
  } catch (const UPKError&) {
    throw;
  } catch (const std::exception& e) {
    throw UPKError(e.what());
  }
}

}  // namespace

void UPKFolder::PackFolder(const std::string& inpath, const std::string& outpath, ProgressDelegate progress) {
  AsUPKError([&] { Pack(inpath, outpath, std::move(progress)); });
}

void UPKFolder::UnPackFolder(const std::string& inpath, const std::string& outpath, ProgressDelegate progress) {
  AsUPKError([&] { Unpack(inpath, outpath, std::move(progress)); });
  if (CallBack) CallBack();
}

namespace {

using Work = std::function<void(ProgressDelegate)>;

std::shared_ptr<UPKOperation> RunOnWorker(Work work, ProgressDelegate progress, std::function<void()> onSuccess,
                                          std::function<void(const UPKOperation&)> finishedOnMainThread) {
  auto operation = std::make_shared<UPKOperation>();
  std::thread([operation, work = std::move(work), progress = std::move(progress), onSuccess = std::move(onSuccess),
               finished = std::move(finishedOnMainThread), ending = UPKFolder::beforeWorkerEnds]() mutable {
    std::string error;
    try {
      work([&](std::int64_t fileSize, std::int64_t processSize) {
        operation->Publish(fileSize, processSize);
        if (progress) progress(fileSize, processSize);
      });
      if (onSuccess) onSuccess();
    } catch (const std::exception& e) {
      error = e.what();
      if (error.empty()) error = "package operation failed";
      engine::Log::Error(error);
    }
    // The outcome is recorded before the main thread can hear of the end: a continuation that
    // ran before Finish would read a failed unpack as a success.
    operation->Finish(std::move(error));
    if (finished) engine::MainThread::Post([operation, finished] { finished(*operation); });
    if (ending) ending();
    operation->End();
  }).detach();
  return operation;
}

}  // namespace

std::shared_ptr<UPKOperation> UPKFolder::PackFolderAsync(const std::string& inpath, const std::string& outpath,
                                                         ProgressDelegate progress) {
  return RunOnWorker([inpath, outpath](ProgressDelegate report) { PackFolder(inpath, outpath, std::move(report)); },
                     std::move(progress), nullptr, nullptr);
}

std::shared_ptr<UPKOperation> UPKFolder::UnPackFolderAsync(
    const std::string& inpath, const std::string& outpath, ProgressDelegate progress,
    std::function<void(const UPKOperation&)> finishedOnMainThread) {
  // CallBack is read here, on the caller's thread: the worker never touches the static slot.
  return RunOnWorker(
      [inpath, outpath](ProgressDelegate report) { AsUPKError([&] { Unpack(inpath, outpath, std::move(report)); }); },
      std::move(progress), CallBack, std::move(finishedOnMainThread));
}

}  // namespace skiff
