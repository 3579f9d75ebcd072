// The three small documents that describe a content release: the version file, the file list
// and the package digest. Parsing and writing are pure text functions so the tool, the runtime
// and the fuzzers share one implementation; FileUtility adds the storage-kind lookups on top.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace skiff {

// Contents of Version.txt.
class VersionInfo {
 public:
  std::string Version;  // four-part version text; "" until read

  bool operator==(const VersionInfo&) const = default;
};

// One entry of FileList.json.
class FileRecord {
 public:
  std::string F;       // path relative to the listed folder, forward slashes, no leading slash
  std::string M;       // 32 lowercase hexadecimal digits
  std::int64_t S = 0;  // size in bytes

  bool operator==(const FileRecord&) const = default;
};

// The build step's "dictionary of path to record": unique paths, kept in insertion order.
class FileRecordTable {
 public:
  // False (and nothing stored) when a record with the same F is already present.
  bool Add(FileRecord record);
  bool Contains(std::string_view f) const;
  const std::vector<FileRecord>& records() const { return records_; }
  std::size_t size() const { return records_.size(); }

 private:
  std::vector<FileRecord> records_;
  std::unordered_set<std::string> paths_;
};

// Version.txt: any JSON object; the member "Version" is matched without regard to case,
// other members are ignored. A leading byte-order mark is dropped. Throws on text that is not
// a JSON object. A missing member leaves Version "".
VersionInfo ParseVersionInfo(std::string_view text);
// Compact JSON: {"Version":"1.0.0.0"}
std::string SerializeVersionInfo(const VersionInfo& info);

// FileList.json: a JSON array of {"F":..,"M":..,"S":..}. Throws on anything else.
std::vector<FileRecord> ParseFileList(std::string_view text);
// Compact JSON array, members in the order F, M, S, records in the given order.
std::string SerializeFileList(const std::vector<FileRecord>& records);

// Lists every file below `folder` (byte order of the relative paths), skipping the extensions
// ".meta" and ".manifest". F is relative to `folder`. A missing folder gives an empty table.
// Paths met twice (possible once backslashes become slashes) are kept once; each repeat is
// appended to `duplicates` when given.
FileRecordTable BuildFileList(const std::string& folder, std::vector<std::string>* duplicates = nullptr);

// md5.txt: the whole file text with a leading byte-order mark dropped and nothing trimmed, so a
// digest followed by a line break never equals a computed digest. nullopt when the file is absent.
std::optional<std::string> ReadMd5File(const std::string& path);
// Writes exactly the 32 digits; throws unless `digest` is 32 lowercase hexadecimal digits.
void WriteMd5File(const std::string& path, std::string_view digest);

}  // namespace skiff
