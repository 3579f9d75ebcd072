// Version.txt, FileList.json and md5.txt as text: what we accept, what we write, and the file
// list built from a folder.
#include "hotupdate/formats/VersionInfo.h"

#include <gtest/gtest.h>

#include "hotupdate/formats/Md5.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

// The fourth case starts with the three bytes of a UTF-8 byte order mark, which the reader has to
// skip before it parses. An object without the member gives an empty Version and no error, so
// callers must treat "" as "no version given".
TEST(VersionInfoTest, ReaderMatchesTheMemberWithoutCaseAndIgnoresOthers) {
  struct Case {
    const char* text;
    const char* version;
  } cases[] = {
      {R"({"Version":"1.0.0.3"})", "1.0.0.3"},
      {R"({"version":"2.1"})", "2.1"},
      {R"({"VERSION":"3.0.0.1","Other":7})", "3.0.0.1"},
      {"\xEF\xBB\xBF{ \"Version\" : \"1.2.3.4\" }", "1.2.3.4"},
      {R"({"Name":"x"})", ""},
      {R"({})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseVersionInfo(c.text).Version, c.version);
  }
}

// The last text is well-formed JSON, but 9E99999999 is beyond the range of a double, so even a
// number in an ignored member makes the whole text fail. A Version that is an array is refused
// too, not read as empty.
TEST(VersionInfoTest, ReaderRaisesOnTextThatIsNotAJsonObject) {
  for (const char* text : {"", "not json", "[1,2]", "\"1.0.0.0\"", R"({"Version":)", R"({"Version":[1]})",
                           R"({"Version":"1.0","x":9E99999999})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseVersionInfo(text), std::runtime_error);
  }
}

TEST(VersionInfoTest, WriterIsCompact) {
  EXPECT_EQ(SerializeVersionInfo(VersionInfo{"1.0.0.7"}), R"({"Version":"1.0.0.7"})");
  EXPECT_EQ(ParseVersionInfo(SerializeVersionInfo(VersionInfo{"9.8.7.6"})).Version, "9.8.7.6");
}

// The records go in as b/x.u, then a.u, and come out in that order: the serializer does not sort.
// Compact text with F, M, S in fixed order means equal lists give equal bytes.
TEST(VersionInfoTest, FileListIsCompactWithMembersInOrderAndRoundTrips) {
  const std::vector<FileRecord> records = {{"b/x.u", "0123456789abcdef0123456789abcdef", 12},
                                           {"a.u", "d41d8cd98f00b204e9800998ecf8427e", 0}};
  const std::string text = SerializeFileList(records);
  EXPECT_EQ(text, R"([{"F":"b/x.u","M":"0123456789abcdef0123456789abcdef","S":12},)"
                  R"({"F":"a.u","M":"d41d8cd98f00b204e9800998ecf8427e","S":0}])");
  EXPECT_EQ(ParseFileList(text), records);
  EXPECT_EQ(SerializeFileList({}), "[]");
  // A record without M and S is refused, not filled with defaults, and a single record outside an
  // array is refused as well.
  EXPECT_THROW(ParseFileList(R"([{"F":"a"}])"), std::runtime_error);
  EXPECT_THROW(ParseFileList(R"({"F":"a"})"), std::runtime_error);
}

TEST(VersionInfoTest, FileListOfAFolderSkipsMetaAndManifestAndIsRelative) {
  TempDir scratch;
  WriteFile(scratch.path() / "assets/ui/main.u", "main");
  WriteFile(scratch.path() / "assets/ui/main.u.meta", "m");
  WriteFile(scratch.path() / "assets/Windows.manifest", "m");
  WriteFile(scratch.path() / "assets/a.MANIFEST", "kept: the case differs");
  const FileRecordTable table = BuildFileList(scratch / "assets");
  // Four files give two records. The suffix match on .manifest is case-sensitive, so a.MANIFEST
  // stays, with the 22 bytes of its text as S. It comes before ui/main.u although it was written
  // last.
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.records()[0].F, "a.MANIFEST");
  EXPECT_EQ(table.records()[0].S, 22);
  EXPECT_EQ(table.records()[1].F, "ui/main.u");
  EXPECT_EQ(table.records()[1].M, Md5::OfFile(scratch / "assets/ui/main.u"));
  EXPECT_EQ(table.records()[1].S, 4);
}

TEST(VersionInfoTest, FileListOfAMissingOrEmptyFolderIsEmpty) {
  TempDir scratch;
  std::filesystem::create_directories(scratch.path() / "empty");
  EXPECT_EQ(SerializeFileList(BuildFileList(scratch / "missing").records()), "[]");
  EXPECT_EQ(SerializeFileList(BuildFileList(scratch / "empty").records()), "[]");
}

// Where a backslash is an ordinary character in a file name, "a\b" is one file beside the folder
// "a". The list writes both paths as "a/b", so the second becomes a duplicate: it is left out of
// the table and its path is reported through the optional second argument.
TEST(VersionInfoTest, FileListKeepsTheFirstOfTwoFilesWithTheSamePath) {
  TempDir scratch;
  WriteFile(scratch.path() / "assets/a\\b", "backslash name");
  WriteFile(scratch.path() / "assets/a/b", "folder");
  std::vector<std::string> duplicates;
  const FileRecordTable table = BuildFileList(scratch / "assets", &duplicates);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.records()[0].F, "a/b");
  EXPECT_EQ(duplicates, std::vector<std::string>{"a/b"});
}

// A leading byte order mark is dropped, but nothing is trimmed at the end: 32 digits plus "\n" are
// 33 characters and differ from any digest. A missing file gives nullopt, not an exception.
TEST(VersionInfoTest, DigestFileIsReadWholeSoALineBreakNeverMatches) {
  TempDir scratch;
  const std::string digest = Md5::OfBytes({});
  WriteFile(scratch.path() / "plain.txt", digest);
  WriteFile(scratch.path() / "bom.txt", "\xEF\xBB\xBF" + digest);
  WriteFile(scratch.path() / "newline.txt", digest + "\n");
  EXPECT_EQ(ReadMd5File(scratch / "plain.txt"), digest);
  EXPECT_EQ(ReadMd5File(scratch / "bom.txt"), digest);
  EXPECT_NE(ReadMd5File(scratch / "newline.txt"), digest);
  EXPECT_EQ(ReadMd5File(scratch / "missing.txt"), std::nullopt);
}

TEST(VersionInfoTest, DigestFileHoldsExactlyTheThirtyTwoDigits) {
  TempDir scratch;
  WriteMd5File(scratch / "md5.txt", "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(ReadFile(scratch.path() / "md5.txt"), "d41d8cd98f00b204e9800998ecf8427e");
  for (const char* bad : {"", "D41D8CD98F00B204E9800998ECF8427E", "d41d8cd98f00b204e9800998ecf8427e\n", "xyz"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(WriteMd5File(scratch / "bad.txt", bad), std::invalid_argument);
  }
  // None of the four refused digests leaves a file behind, not even an empty one that a later read
  // would take for a digest.
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "bad.txt"));
}

}  // namespace
}  // namespace skiff::test
