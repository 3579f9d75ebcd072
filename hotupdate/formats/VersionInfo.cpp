// Version.txt, FileList.json and md5.txt. Member names of the version file are matched without
// regard to case in document order (a later match wins), hence the ordered JSON type.
#include "hotupdate/formats/VersionInfo.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "hotupdate/formats/AtomicFile.h"
#include "hotupdate/formats/Md5.h"

namespace skiff {

namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;

namespace {

// Takes off one mark at most. The result is a view into the caller's text, so it must not outlive
// that text.
std::string_view DropBom(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

// The sizes are compared first because std::equal takes no end for b and would read past a shorter
// one. The casts matter too, since std::tolower is undefined for negative char values.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Turns the library's exceptions into std::runtime_error and puts the document's name in front, so
// callers see which text was bad.
OrderedJson ParseJson(std::string_view text, const char* what) {
  try {
    return OrderedJson::parse(DropBom(text));
  } catch (const OrderedJson::exception& e) {  // syntax errors, and numbers out of range
    throw std::runtime_error(std::string(what) + " is not valid JSON: " + e.what());
  }
}

// The result includes the dot: "a.tar.gz" gives ".gz", while "name" and "name." both give "". A
// file called just ".meta" counts as all extension.
std::string Extension(const std::string& name) {
  auto dot = name.rfind('.');
  return dot == std::string::npos || dot + 1 == name.size() ? std::string() : name.substr(dot);
}

bool IsDigest(std::string_view text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// The set insertion decides whether the path is new. It copies F, so moving the record into the
// vector afterwards leaves the set intact.
bool FileRecordTable::Add(FileRecord record) {
  if (!paths_.insert(record.F).second) return false;
  records_.push_back(std::move(record));
  return true;
}

bool FileRecordTable::Contains(std::string_view f) const { return paths_.contains(std::string(f)); }

VersionInfo ParseVersionInfo(std::string_view text) {
  const OrderedJson json = ParseJson(text, "version file");
  if (!json.is_object()) throw std::runtime_error("version file is not a JSON object");
  VersionInfo info;
  for (const auto& [key, value] : json.items()) {
    if (!EqualsIgnoreCase(key, "Version")) continue;
    // A number is kept as its JSON text, so 1.5 becomes "1.5". Booleans, arrays and objects are
    // refused.
    if (value.is_string()) info.Version = value.get<std::string>();
    else if (value.is_null()) info.Version.clear();
    else if (value.is_number()) info.Version = value.dump();
    else throw std::runtime_error("version file: \"Version\" is not a string");
  }
  return info;
}

std::string SerializeVersionInfo(const VersionInfo& info) {
  OrderedJson json = OrderedJson::object();
  json["Version"] = info.Version;
  return json.dump();
}

std::vector<FileRecord> ParseFileList(std::string_view text) {
  const OrderedJson json = ParseJson(text, "file list");
  if (!json.is_array()) throw std::runtime_error("file list is not a JSON array");
  std::vector<FileRecord> records;
  records.reserve(json.size());
  for (const auto& item : json) {
    if (!item.is_object()) throw std::runtime_error("file list entry is not an object");
    auto f = item.find("F");
    auto m = item.find("M");
    auto s = item.find("S");
    // Each end() test comes before the type test on the same iterator, which must not be
    // dereferenced at the end. A size written as 12.0 is a floating-point number and is refused;
    // extra members are ignored.
    if (f == item.end() || !f->is_string() || m == item.end() || !m->is_string() || s == item.end() ||
        !s->is_number_integer())
      throw std::runtime_error("file list entry lacks \"F\", \"M\" or \"S\"");
    records.push_back(FileRecord{f->get<std::string>(), m->get<std::string>(), s->get<std::int64_t>()});
  }
  return records;
}

std::string SerializeFileList(const std::vector<FileRecord>& records) {
  OrderedJson json = OrderedJson::array();
  for (const auto& record : records) {
    OrderedJson item = OrderedJson::object();
    item["F"] = record.F;
    item["M"] = record.M;
    item["S"] = record.S;
    json.push_back(std::move(item));
  }
  return json.dump();
}

// Works in two passes: collect and sort the paths, then hash the files, so the table doesn't
// depend on the order in which the file system lists them.
FileRecordTable BuildFileList(const std::string& folder, std::vector<std::string>* duplicates) {
  FileRecordTable table;
  std::error_code ec;
  // With an error code the test doesn't throw. A path that names a plain file also gives the empty
  // table.
  if (!fs::is_directory(folder, ec)) return table;
  struct Found {
    std::string relative;
    fs::path path;
  };
  std::vector<Found> files;
  const fs::path root(folder);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    const std::string name = it->path().filename().string();
    const std::string ext = Extension(name);
    if (ext == ".meta" || ext == ".manifest") continue;
    std::string relative = it->path().lexically_relative(root).generic_string();
    // On POSIX systems a backslash is an ordinary name character that generic_string keeps. A file
    // named "ui\a" and a file "a" in the folder "ui" therefore both end up as "ui/a".
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // A leading slash can only appear through the replacement above: a file named "\a" becomes
    // "/a" and then "a".
    relative.erase(0, relative.find_first_not_of('/'));
    files.push_back({std::move(relative), it->path()});
  }
  std::sort(files.begin(), files.end(), [](const Found& a, const Found& b) { return a.relative < b.relative; });
  for (auto& file : files) {
    // Tested before hashing, so a repeated path costs no read of its file.
    if (table.Contains(file.relative)) {
      if (duplicates) duplicates->push_back(file.relative);
      continue;
    }
    FileRecord record;
    record.M = Md5::OfFile(file.path.string());
    record.S = static_cast<std::int64_t>(fs::file_size(file.path));
    record.F = std::move(file.relative);
    table.Add(std::move(record));
  }
  return table;
}

std::optional<std::string> ReadMd5File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  // The copy is needed because DropBom returns a view into the local text.
  return std::string(DropBom(text));
}

void WriteMd5File(const std::string& path, std::string_view digest) {
  // Checked before the write, so a refused digest leaves an existing file as it was.
  if (!IsDigest(digest)) throw std::invalid_argument("not a digest of 32 lowercase hexadecimal digits");
  atomic_file::Write(path, digest);
}

}  // namespace skiff
