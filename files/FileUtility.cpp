// FileUtility: storage kinds become folders through AppDefine; everything else is
// std::filesystem. Whole-file writes go through atomic_file, so a reader (or a crash) sees the
// old or the new content and never a half-written file.
#include "files/FileUtility.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/Log.h"
#include "hotupdate/formats/AtomicFile.h"
#include "hotupdate/formats/Md5.h"

namespace skiff {

namespace fs = std::filesystem;

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative char values.
std::string ToLower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

// An empty search text must return early: it matches at every position and erases nothing, so the
// loop would never end.
void RemoveAll(std::string& text, std::string_view what) {
  if (what.empty()) return;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

// Drops the three-byte UTF-8 byte order mark, so parsers of the text do not meet it as content.
std::string DropBom(std::string text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

// Gives nullopt for a missing path or one that is not a regular file, and throws when the file is
// there but cannot be opened. Callers can therefore tell absence from failure.
std::optional<std::string> ReadWhole(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

}  // namespace

// ------------------------------------------------------------------------------------- paths

std::string FileUtility::BaseFolder(PathType pathType) { return AppDefine::BaseFolder(pathType); }

// Joins with exactly one slash, whatever the two sides bring: "/data/" and "/a.txt" give
// "/data/a.txt". An empty base still gets the slash, so the result is then an absolute path.
std::string FileUtility::GetAssetFilePath(std::string_view fileName, PathType pathType) {
  std::string base = BaseFolder(pathType);
  while (!base.empty() && base.back() == '/') base.pop_back();
  while (!fileName.empty() && fileName.front() == '/') fileName.remove_prefix(1);
  return base + "/" + std::string(fileName);
}

// Only the path is built here; whether the file exists is left to the caller.
std::string FileUtility::GetDataFileFullPath(std::string_view fileName) {
  return GetAssetFilePath(fileName, AppDefine::PlatformID() == 2 ? PathType::InitData : PathType::Local);
}

// Moves a path from one storage folder to another: with "/init/" as the source folder,
// "/init/a/b.txt" becomes "a/b.txt" and is then joined to the target folder. The cut compares
// plain text, so the folder must be spelled as BaseFolder gives it. A name without that folder is
// simply placed under the target.
std::string FileUtility::ConvertAssetFilePath(std::string_view fullName, PathType from, PathType to) {
  std::string rest(fullName);
  RemoveAll(rest, BaseFolder(from));
  return GetAssetFilePath(rest, to);
}

// Tests only that the folder exists, not what it holds.
bool FileUtility::IsLocalContainsInitRes() { return ExistsDirectory(AppDefine::LOCAL_DATA_PATH()); }

// ----------------------------------------------------------------------------------- reading

std::optional<std::string> FileUtility::ReadFileText(std::string_view fileName, PathType pathType) {
  return ReadFileTextByFullName(GetAssetFilePath(fileName, pathType));
}

std::optional<std::string> FileUtility::ReadFileTextByFullName(const std::string& fileFillName) {
  auto bytes = ReadWhole(fileFillName);
  if (!bytes) return std::nullopt;
  return DropBom(std::move(*bytes));
}

// Unlike the text readers, this keeps a byte order mark, so the result matches the file byte for
// byte.
std::optional<std::vector<std::uint8_t>> FileUtility::ReadFileBytes(const std::string& fileFullName) {
  auto bytes = ReadWhole(fileFullName);
  if (!bytes) return std::nullopt;
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

std::optional<std::vector<std::uint8_t>> FileUtility::ReadFileBytes(std::string_view fileName, PathType pathType) {
  return ReadFileBytes(GetAssetFilePath(fileName, pathType));
}

// Copies the bytes unchanged: the encoding is not checked and a byte order mark stays.
std::string FileUtility::BytesToUTF8String(std::span<const std::uint8_t> data) {
  return std::string(data.begin(), data.end());
}

// ------------------------------------------------------------------- version and file lists

std::optional<VersionInfo> FileUtility::GetVersionInfo(PathType pathType) {
  auto text = ReadFileText(AppDefine::VersionFilename(), pathType);
  if (!text) return std::nullopt;
  return GetVersionInfo(std::string_view(*text));
}

std::optional<VersionInfo> FileUtility::GetVersionInfo(int pathType) {
  // The range is checked before the cast, so a number from outside cannot become an unnamed
  // PathType. SoundData is the upper bound; a kind added after it is refused until this test is
  // changed.
  if (pathType < 0 || pathType > static_cast<int>(PathType::SoundData))
    throw std::invalid_argument("no storage kind " + std::to_string(pathType));
  return GetVersionInfo(static_cast<PathType>(pathType));
}

std::optional<VersionInfo> FileUtility::GetVersionInfo(std::string_view fileContent) {
  // An empty file counts as no version, the same answer as a missing one, and never reaches the
  // parser.
  if (fileContent.empty()) return std::nullopt;
  return ParseVersionInfo(fileContent);
}

std::optional<VersionInfo> FileUtility::GetVersionInfo(std::span<const std::uint8_t> bytes) {
  const std::string text = BytesToUTF8String(bytes);
  return GetVersionInfo(std::string_view(text));
}

// The Local version wins over the InitData one, which is read only when Local has no version file
// or an empty one. "0" stands for neither.
std::string FileUtility::GetCurVersion() {
  if (auto local = GetVersionInfo(PathType::Local)) return local->Version;
  if (auto shipped = GetVersionInfo(PathType::InitData)) return shipped->Version;
  return "0";
}

void FileUtility::StoreGameConfig(const std::string& outputPath, const VersionInfo& info) {
  atomic_file::Write(outputPath, SerializeVersionInfo(info));
}

void FileUtility::StoreFileRecords(const std::string& saveFileName, const FileRecordTable& records) {
  atomic_file::Write(saveFileName, SerializeFileList(records.records()));
}

// --------------------------------------------------------------------- writing and copying

void FileUtility::WriteTextToFile(const std::string& path, std::string_view text) { atomic_file::Write(path, text); }

void FileUtility::WriteBytesToFile(const std::string& path, std::span<const std::uint8_t> bytes, int length) {
  // Asking span::first for more bytes than the span holds is undefined, hence the check. The sign
  // is tested first because a negative length cast to size_t would become huge: with 3 bytes, 5
  // throws, while -1 writes an empty file.
  if (length > 0 && static_cast<std::size_t>(length) > bytes.size())
    throw std::invalid_argument("WriteBytesToFile: length " + std::to_string(length) + " exceeds the " +
                                std::to_string(bytes.size()) + " bytes given");
  atomic_file::Write(path, length > 0 ? bytes.first(static_cast<std::size_t>(length)) : bytes.first(0));
}

// Creates the folders above the last part of the path, not that part itself: "a/b/c.txt" makes
// a/b, and so does "a/b/", but "a/b" makes only a. Going through fs::absolute gives a bare file
// name a parent too.
void FileUtility::CreateDirectory(const std::string& path) {
  const fs::path parent = fs::absolute(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
}

// Returns false only when the source is not a regular file. An existing target without overwrite,
// and any failure while copying, are thrown.
bool FileUtility::CopyFile(const std::string& src, const std::string& dest, bool overwrite) {
  std::error_code ec;
  if (!fs::is_regular_file(src, ec)) return false;
  if (!overwrite && fs::exists(dest, ec)) throw std::runtime_error("CopyFile: " + dest + " already exists");
  const fs::path target(dest);
  // A bare file name has no parent path, and there is nothing to create for it.
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  // Copy beside the target and rename, so the target is either the old file or a whole copy.
  const fs::path temp = atomic_file::TemporarySibling(target);
  try {
    // overwrite_existing lets the copy succeed over a temporary file left at that path.
    fs::copy_file(src, temp, fs::copy_options::overwrite_existing);
    fs::rename(temp, target);
  } catch (...) {
    // The error_code form keeps a failed clean-up from throwing, so the caller gets the exception
    // that stopped the copy.
    fs::remove(temp, ec);
    throw;
  }
  return true;
}

bool FileUtility::CopyFileByPathType(std::string_view fileName, PathType from, PathType to) {
  return CopyFile(GetAssetFilePath(fileName, from), GetAssetFilePath(fileName, to), true);
}

// Handles sub-folders first, then the files of this level. Each target folder is created before
// its entries are filtered, so a sub-folder with no matching file still appears, empty.
void FileUtility::CopyFolder(const std::string& from, const std::string& to, std::string_view ext) {
  fs::create_directories(to);
  const std::string wanted = ToLower(ext);
  std::vector<fs::directory_entry> entries(fs::directory_iterator(from), fs::directory_iterator{});
  // Directory iteration has no defined order; sorting makes the copy order repeatable.
  std::sort(entries.begin(), entries.end());
  for (const auto& entry : entries) {
    if (!entry.is_directory()) continue;
    std::string target = to + "/" + entry.path().filename().string() + "/";
    // The slash added above can double one at the end of `to`: "out/" and "sub" give "out//sub/",
    // reduced to "out/sub/". The search restarts at the front because a replacement can leave
    // another pair, as in "a///b".
    for (auto at = target.find("//"); at != std::string::npos; at = target.find("//")) target.replace(at, 2, "/");
    CopyFolder(entry.path().string() + "/", target, ext);
  }
  for (const auto& entry : entries) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    const std::string e = ToLower(GetExtension(name));
    // GetExtension keeps the dot, so `ext` must have it too: ".txt" selects text files, "txt"
    // selects nothing.
    const bool take = wanted.empty() ? e != ".meta" : e == wanted;
    if (take) CopyFile(entry.path().string(), to + "/" + name, true);
  }
}

// ------------------------------------------------------------ existence, digests, deletion

bool FileUtility::ExistsFile(const std::string& fileName) {
  std::error_code ec;
  // A folder at this path gives false, and so does a path that cannot be queried, as the
  // error_code form does not throw.
  return fs::is_regular_file(fileName, ec);
}

bool FileUtility::ExistsFileOfType(std::string_view fileName, PathType type) {
  return ExistsFile(GetAssetFilePath(fileName, type));
}

bool FileUtility::ExistsDirectory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Turns every std::exception from the digest into a log entry and nullopt, so callers need no try
// block but cannot learn the cause from the result.
std::optional<std::string> FileUtility::GetMD5HashOfFile(const std::string& fileFullName) {
  try {
    return Md5::OfFile(fileFullName);
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("GetMD5HashOfFile() Exception : ") + e.what());
    return std::nullopt;
  }
}

std::optional<std::string> FileUtility::GetMD5HashFromFile(std::string_view fileName, PathType type) {
  return GetMD5HashOfFile(GetAssetFilePath(fileName, type));
}

// Empty input is valid and gives the MD5 of zero bytes.
std::string FileUtility::CreateMD5Hash(std::string_view input) {
  Md5 md5;
  md5.Update(input);
  return md5.Final();
}

// A missing file gives false silently; only a failed deletion is logged.
bool FileUtility::DeleteFileOfType(std::string_view fileName, PathType pathType) {
  const std::string path = GetAssetFilePath(fileName, pathType);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  if (!fs::remove(path, ec) || ec) {
    // fs::remove also returns false without an error when the file vanished after the check above;
    // ec then has no message, so the path is named instead.
    engine::Log::Error("<color=red>" + (ec ? ec.message() : "cannot delete " + path) + "</color>");
    return false;
  }
  return true;
}

// The two parts are joined without a separator, so `path` must end in "/": "out/" and "a.txt".
// DeleteFiles adds the slash itself.
void FileUtility::DeleteFile(const std::string& path, const std::string& name) { DeleteFile(path + name); }

void FileUtility::DeleteFile(const std::string& bundleName) {
  std::error_code ec;
  // A missing file is ignored, but a failed removal throws, since this call takes no error_code.
  if (fs::is_regular_file(bundleName, ec)) fs::remove(bundleName);
}

bool FileUtility::DeleteFiles(const std::string& path, const std::string& filesName) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return false;
  const std::string file = path + "/" + filesName;
  if (!fs::is_regular_file(file, ec)) return false;
  // Here a failed removal is returned as false rather than thrown.
  return fs::remove(file, ec) && !ec;
}

void FileUtility::DeleteDirectory(const std::string& path, bool recursive) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return;
  // Without `recursive`, a folder that still has entries makes fs::remove throw.
  if (recursive) fs::remove_all(path);
  else fs::remove(path);
}

// Always deletes the whole tree, unlike the overload with a flag. A failed permission change is
// ignored; if it matters, the final remove_all throws.
void FileUtility::DeleteDirectory(const std::string& target_dir) {
  std::error_code ec;
  if (!fs::is_directory(target_dir, ec)) return;
  // Read-only files cannot stop the deletion: give the owner write access first.
  for (const auto& entry : fs::recursive_directory_iterator(target_dir))
    if (entry.is_regular_file()) fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ec);
  fs::remove_all(target_dir);
}

void FileUtility::DeleteEmptyDirectory(const std::string& directory) {
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) return;
  // The search covers the whole tree, so one file at any depth keeps the folder.
  for (const auto& entry : fs::recursive_directory_iterator(directory))
    if (!entry.is_directory()) return;
  fs::remove(directory);  // not recursive: empty sub-folders make it fail
}

std::string FileUtility::GetExtension(std::string_view fileName) {
  // The folder part goes first, so a dot in it cannot count: "v1.2/readme" has no extension. Of
  // several dots the last one decides: "a.tar.gz" gives ".gz".
  const auto slash = fileName.find_last_of("/\\");
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  const auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == fileName.size()) return {};
  return std::string(fileName.substr(dot));
}

}  // namespace skiff
