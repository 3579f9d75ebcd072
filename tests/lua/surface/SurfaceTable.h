// The Lua surface table: one row per bound member, kept as tab-separated files beside this test
// (one file per binding area). A row names the class as scripts write it, the member as bound,
// one line of Lua that uses it, and what that line must return: a Lua type name, a bound class
// name, "raises <text>", or, for a member outside the framework's documented surface, "-" as the
// call and "extra: <reason>" as the expectation. Rows remember their file and line so every
// failure points at the row to mend.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace skiff::test::surface {

struct SurfaceRow {
  std::string file;  // file name, e.g. "core.tsv"
  int line = 0;
  std::string className, member, call, expect;

  bool IsExtra() const { return expect.rfind("extra:", 0) == 0; }
  std::string Where() const { return file + ":" + std::to_string(line); }
};

// How a failing row names itself in the test output.
inline void PrintTo(const SurfaceRow& row, std::ostream* out) {
  *out << row.Where() << " " << row.className << "." << row.member;
}

struct SurfaceTable {
  std::vector<SurfaceRow> rows;
  std::vector<std::string> problems;  // malformed lines, with file and line
};

// Reads every *.tsv in `folder`, in name order.
SurfaceTable ReadSurfaceTable(const std::filesystem::path& folder);

}  // namespace skiff::test::surface
