// Any bytes as a package: the record reader either refuses them with UPKError or returns a table
// that an unpack can write safely: paths below the output folder, each once and none below
// another entry's file, and data inside the package, after the record table, with no two entries
// sharing a byte.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hotupdate/formats/UPKFolder.h"

namespace {

// Independent of the reader's own check: rooted, or a ".." segment between separators.
bool StaysBelow(const std::string& path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      if (path.compare(start, i - start, "..") == 0 && i - start == 2) return false;
      start = i + 1;
    }
  }
  return true;
}

// The size of the table the records describe: the count and every record with its path.
std::uint64_t TableEnd(const std::vector<skiff::UPKFolder::OneFileInfor>& records) {
  std::uint64_t end = 4;
  for (const auto& record : records) end += 16 + record.path.size();
  return end;
}

bool DataApart(std::vector<skiff::UPKFolder::OneFileInfor> records) {
  std::erase_if(records, [](const auto& record) { return record.size == 0; });
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.startPos < b.startPos; });
  for (std::size_t i = 1; i < records.size(); ++i)
    if (std::int64_t(records[i - 1].startPos) + records[i - 1].size > records[i].startPos) return false;
  return true;
}

bool PathsApart(const std::vector<skiff::UPKFolder::OneFileInfor>& records) {
  std::set<std::string> paths;
  for (const auto& record : records)
    if (!paths.insert(record.path).second) return false;
  for (const auto& record : records)
    for (auto slash = record.path.find('/'); slash != std::string::npos; slash = record.path.find('/', slash + 1))
      if (paths.count(record.path.substr(0, slash)) != 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
  try {
    const auto records = skiff::UPKFolder::ReadRecords(in, static_cast<std::int64_t>(size));
    const std::uint64_t tableEnd = TableEnd(records);
    for (const auto& record : records) {
      const bool inside = record.startPos >= 0 && record.size >= 0 &&
                          static_cast<std::uint64_t>(record.startPos) >= tableEnd &&
                          static_cast<std::uint64_t>(record.startPos) + record.size <= size;
      if (!inside || !StaysBelow(record.path)) std::abort();
    }
    if (!DataApart(records) || !PathsApart(records)) std::abort();
  } catch (const skiff::UPKError&) {
  }
  return 0;
}
