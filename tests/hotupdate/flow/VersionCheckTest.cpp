// The update rule: which of two versions is newer, and by how much.
#include "hotupdate/flow/VersionCheck.h"

#include <gtest/gtest.h>

namespace skiff::test {
namespace {

TEST(VersionCheckTest, Table) {
  struct Case {
    const char* newer;
    const char* older;
    int result;
  } cases[] = {
      {"1.0.0.4", "1.0.0.3", 1},  {"1.1.0.0", "1.0.9.9", 2},  {"2.0.0.0", "1.9.0.0", 2},
      {"1.0.0.3", "1.0.0.3", 0},  {"1.0.0.2", "1.0.0.3", -1}, {"", "", 0},
      {"1.0", "1.0.0", -1},       {"1.0.0", "1.0", 1},        {"1.0.1.0", "1.0.0.9", 1},
      {"", "1.0.0.0", 0},         {"1.0.0.1", "", 1},         {"2.0", "1.5.3.2", 2},
      {"1.0.0.0", "2.0.0.0", -1}, {"1.2", "1.1.9.9", 2},      {"10.0.0.0", "9.0.0.0", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.newer) + " against " + c.older);
    EXPECT_EQ(CheckVersion(c.newer, c.older), c.result);
  }
}

TEST(VersionCheckTest, VersionsHaveTwoToFourParts) {
  struct Case {
    const char* text;
    int major, minor, build, revision;
  } cases[] = {
      {"1.2", 1, 2, -1, -1},
      {"1.2.3", 1, 2, 3, -1},
      {"1.2.3.4", 1, 2, 3, 4},
      {"0.0.0.0", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Version v = Version::Parse(c.text);
    EXPECT_EQ(v.Major(), c.major);
    EXPECT_EQ(v.Minor(), c.minor);
    EXPECT_EQ(v.Build(), c.build);
    EXPECT_EQ(v.Revision(), c.revision);
  }
}

TEST(VersionCheckTest, UnparsableTextFailsTheCall) {
  // Too few or too many parts, signs, blanks and empty parts are refused, and so is 99999999999,
  // which a 32-bit int cannot hold. Each text goes in on both sides, so neither argument may skip
  // parsing.
  for (const char* bad : {"1", "1.2.3.4.5", "a.b", "1..2", "1.-2", " 1.2", "1.2 ", "1.2.", "99999999999.0"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(CheckVersion(bad, "1.0.0.0"), VersionFormatError);
    EXPECT_THROW(CheckVersion("1.0.0.0", bad), VersionFormatError);
  }
}

}  // namespace
}  // namespace skiff::test
