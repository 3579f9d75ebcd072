// Reading the surface table: four fields split at single tabs, "#" lines and blank lines skipped.
#include "tests/lua/surface/SurfaceTable.h"

#include <algorithm>
#include <fstream>

namespace skiff::test::surface {

namespace {

// Empty fields are kept, so a doubled tab is not swallowed: "a\t\tb" gives "a", "" and "b", and a
// trailing tab gives a last empty field. An empty line gives one empty field, so the result has at
// least one entry.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

bool Blank(const std::string& s) { return s.find_first_not_of(" \t\r") == std::string::npos; }

}  // namespace

// Malformed lines are gathered in `problems` and reading goes on, so one run reports all of them.
// A folder that cannot be opened throws from directory_iterator instead.
SurfaceTable ReadSurfaceTable(const std::filesystem::path& folder) {
  SurfaceTable table;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".tsv") files.push_back(entry.path());
  // Directory iteration has no set order; sorting keeps the rows in the same order on every
  // machine.
  std::sort(files.begin(), files.end());
  if (files.empty()) table.problems.push_back("no *.tsv files in " + folder.string());
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
      // Skipped lines count too, so the number matches what an editor shows.
      ++number;
      // Binary mode may leave the "\r" of a CRLF ending, which would otherwise stay on the last
      // field.
      if (!text.empty() && text.back() == '\r') text.pop_back();
      // Blank() goes first: it catches the empty string before text[0] is looked at.
      if (Blank(text) || text[0] == '#') continue;
      const std::string where = path.filename().string() + ":" + std::to_string(number);
      auto fields = SplitTabs(text);
      if (fields.size() != 4) {
        table.problems.push_back(where + ": " + std::to_string(fields.size()) +
                                 " fields, want 4 separated by single tabs (Class, member, call, expect)");
        continue;
      }
      if (fields[0].empty() || fields[1].empty() || fields[2].empty() || fields[3].empty()) {
        table.problems.push_back(where + ": an empty field");
        continue;
      }
      SurfaceRow row{path.filename().string(), number, fields[0], fields[1], fields[2], fields[3]};
      // Both or neither: "-" with "extra: x" passes, while "-" with "number" and "f()" with
      // "extra: x" are both reported.
      if (row.IsExtra() != (row.call == "-")) {
        table.problems.push_back(where + ": the call is \"-\" exactly when the expectation is \"extra: ...\"");
        continue;
      }
      table.rows.push_back(std::move(row));
    }
  }
  return table;
}

}  // namespace skiff::test::surface
