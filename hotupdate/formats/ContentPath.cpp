// Lexical rules first (they need no disk), then a walk of the components that already exist below
// the folder: a link among them is followed and must land inside the folder. Components that do
// not exist yet cannot be links, and ".." is refused, so the rest of the path stays inside.
#include "hotupdate/formats/ContentPath.h"

#include <cctype>

namespace skiff::content_path {

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsInside(const fs::path& root, const fs::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty() && std::next(r) == root.end()) return true;  // a trailing separator
    if (p == path.end() || *r != *p) return false;
  }
  return true;
}

std::string Quoted(std::string_view name) {
  std::string text = "\"";
  for (char c : name) text += c == '\0' ? std::string("\\0") : std::string(1, c);
  return text + "\"";
}

[[noreturn]] void Refuse(const fs::path& folder, std::string_view name, const std::string& problem) {
  throw ContentPathError("the name " + Quoted(name) + " leaves the folder " + folder.string() + ": it has " + problem);
}

}  // namespace

std::string NameProblem(std::string_view name) {
  if (name.empty()) return "an empty name";
  if (name.find('\0') != std::string_view::npos) return "a NUL byte";
  if (IsSeparator(name.front())) return "a rooted path";
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return "a drive name";
  bool namesSomething = false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::string_view segment = name.substr(start, end - start);
    if (segment == "..") return "a \"..\" segment";
    if (!segment.empty() && segment != ".") namesSomething = true;
    start = end + 1;
  }
  if (!namesSomething) return "no file name, only the folder itself";
  return {};
}

fs::path Join(const fs::path& folder, std::string_view name) {
  if (const std::string problem = NameProblem(name); !problem.empty()) Refuse(folder, name, problem);
  const fs::path relative{std::string(name)};
  fs::path current = folder;
  fs::path realFolder;  // found when the first link is met
  for (const auto& component : relative) {
    if (component.empty() || component == ".") continue;
    current /= component;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(current, ec);
    if (ec || !fs::exists(status)) break;  // nothing further down exists, so no link either
    if (!fs::is_symlink(status)) continue;
    if (realFolder.empty()) {
      realFolder = fs::canonical(folder.empty() ? fs::path(".") : folder, ec);
      if (ec) Refuse(folder, name, "a folder that cannot be resolved (" + ec.message() + ")");
    }
    const fs::path target = fs::canonical(current, ec);
    if (ec) Refuse(folder, name, "a symbolic link that leads nowhere (" + current.string() + ")");
    if (!IsInside(realFolder, target))
      Refuse(folder, name,
             "a symbolic link that leads out of it (" + current.string() + " -> " + target.string() + ")");
  }
  return folder / relative;
}

}  // namespace skiff::content_path
