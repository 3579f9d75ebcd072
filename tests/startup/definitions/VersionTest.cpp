// Version texts of two to four parts; absent parts compare lower than present ones.
#include "startup/definitions/Version.h"

#include <gtest/gtest.h>

namespace skiff::test {
namespace {

// Version texts are parsed into four numbers, with -1 standing for a part that was not written.
// That marker lets ToString give back the same text and makes a shorter version sort before the
// same one with zeros added.
struct VersionCase {
  const char* text;
  int major, minor, build, revision;
};

class VersionParses : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionParses, IntoItsParts) {
  const VersionCase& c = GetParam();
  const Version v = Version::Parse(c.text);
  EXPECT_EQ(v.Major(), c.major);
  EXPECT_EQ(v.Minor(), c.minor);
  EXPECT_EQ(v.Build(), c.build);
  EXPECT_EQ(v.Revision(), c.revision);
  EXPECT_EQ(v.ToString(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionParses,
                         ::testing::Values(VersionCase{"2.3", 2, 3, -1, -1}, VersionCase{"1.0.0.0", 1, 0, 0, 0},
                                           VersionCase{"10.20.30", 10, 20, 30, -1},
                                           VersionCase{"0.0.0.2147483647", 0, 0, 0, 2147483647}));

class VersionRefused : public ::testing::TestWithParam<const char*> {};

TEST_P(VersionRefused, WithFormatError) {
  EXPECT_THROW(Version::Parse(GetParam()), VersionFormatError);
  EXPECT_FALSE(Version::TryParse(GetParam()).has_value());
}

// Two to four plain numbers are required: signs, spaces and empty parts are refused, and so is
// 99999999999, which does not fit an int. Parse throws for these, while TryParse returns no value.
INSTANTIATE_TEST_SUITE_P(Cases, VersionRefused,
                         ::testing::Values("", "abc", "1", "1.", ".1", "1..2", "1.2.3.4.5", "-1.2", "1.+2", " 1.2",
                                           "1.2 ", "1.99999999999"));

TEST(VersionOrder, AbsentPartsCompareLowerThanZero) {
  EXPECT_LT(Version::Parse("1.0"), Version::Parse("1.0.0"));
  EXPECT_LT(Version::Parse("1.0.0"), Version::Parse("1.0.0.0"));
  EXPECT_LT(Version::Parse("1.9.9.9"), Version::Parse("2.0"));
  EXPECT_EQ(Version(2, 3), Version::Parse("2.3"));
  // The -1 marker is internal: a caller may not pass it as a part.
  EXPECT_THROW(Version(1, -1), VersionFormatError);
}

}  // namespace
}  // namespace skiff::test
