// FileUtility over the folders of AppDefine: paths per storage kind, readers that tell a missing
// file from an empty one, version files, copying and deleting.
#include "files/FileUtility.h"

#include <gtest/gtest.h>

#include "engine/Log.h"
#include "files/FolderUtility.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

// Exercises the file helpers on real files in a scratch folder that belongs to the single test.
// SetUp points AppDefine at two roots inside it, `game` for shipped data and `data` for writable
// data, and TearDown resets that shared configuration so the next test does not inherit it. Local
// and Shipped spell out the expected paths by hand instead of asking FileUtility, so a mistake in
// its path logic cannot cancel itself out.
class FileUtilityTest : public ::testing::Test {
 protected:
  // May be called again in the middle of a test to switch platform. The two roots stay the same,
  // and only the folders derived from the platform change.
  void Configure(const std::string& platform) {
    AppHostSettings settings;
    settings.platform = platform;
    settings.packagedDataFolder = scratch.path() / "game";
    settings.persistentDataFolder = scratch.path() / "data";
    AppDefine::Configure(settings);
  }
  void SetUp() override { Configure("Windows"); }
  void TearDown() override { AppDefine::ResetForTests(); }

  // The platform is fixed in the path, so this matches PathType::Local only while "Windows" is
  // configured. `Local("f")` ends in data/Windows/Cache/Data/f.
  std::string Local(const std::string& name) const {
    return (scratch.path() / "data/Windows/Cache/Data" / name).string();
  }
  std::string Shipped(const std::string& name) const { return (scratch.path() / "game" / name).string(); }

  TempDir scratch;
};

TEST_F(FileUtilityTest, PathsJoinTheBaseFolderAndTheName) {
  const std::string data = scratch / "data";
  // A lone slash adds no name, which leaves the base folder with its closing slash.
  EXPECT_EQ(FileUtility::GetAssetFilePath("/", PathType::Local), data + "/Windows/Cache/Data/");
  // Both leading slashes are dropped, so the name cannot turn into an absolute path or double the
  // separator.
  EXPECT_EQ(FileUtility::GetAssetFilePath("//a/b.txt", PathType::Local), data + "/Windows/Cache/Data/a/b.txt");
  EXPECT_EQ(FileUtility::GetAssetFilePath("Version.txt", PathType::InitData), scratch / "game/Version.txt");
  EXPECT_EQ(FileUtility::GetDataFileFullPath("x"), data + "/Windows/Cache/Data/x");
  // Converting swaps one base folder for the other and keeps the rest: game/assets/a.u becomes
  // data/Windows/Cache/Data/assets/a.u.
  EXPECT_EQ(FileUtility::ConvertAssetFilePath(Shipped("assets/a.u"), PathType::InitData, PathType::Local),
            Local("assets/a.u"));

  Configure("Android");
  EXPECT_EQ(FileUtility::GetAssetFilePath("Version.txt", PathType::Cache), data + "/Android/Cache/Temp/Version.txt");
  Configure("WebGL");
  // On WebGL the data path leads to the packaged folder and not to the persistent one.
  EXPECT_EQ(FileUtility::GetDataFileFullPath("x"), scratch / "game/x");
}

TEST_F(FileUtilityTest, ReadersTellAMissingFileFromAnEmptyOne) {
  EXPECT_EQ(FileUtility::ReadFileText("none.txt", PathType::Local), std::nullopt);
  EXPECT_EQ(FileUtility::ReadFileBytes(Local("none.txt")), std::nullopt);
  EXPECT_FALSE(FileUtility::IsLocalContainsInitRes());
  // One file in the local folder, even an empty one, is enough to turn IsLocalContainsInitRes from
  // false to true.
  FileUtility::WriteBytesToFile(Local("empty.bin"), {}, 0);
  EXPECT_TRUE(FileUtility::IsLocalContainsInitRes());
  EXPECT_EQ(FileUtility::ReadFileText("empty.bin", PathType::Local), "");
  // The text starts with the three-byte UTF-8 byte order mark, which the reader must strip: seven
  // bytes on disk come back as four characters.
  WriteFile(Local("bom.txt"), "\xEF\xBB\xBFtext");
  EXPECT_EQ(FileUtility::ReadFileText("bom.txt", PathType::Local), "text");
  EXPECT_EQ(FileUtility::BytesToUTF8String({}), "");
}

TEST_F(FileUtilityTest, WriteBytesWritesTheFirstLengthBytes) {
  const std::vector<std::uint8_t> bytes = {'a', 'b', 'c', 'd'};
  struct Case {
    // A negative length counts as zero and still produces an empty file.
    int length;
    const char* content;
  } cases[] = {{0, ""}, {-1, ""}, {2, "ab"}, {4, "abcd"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // The first pass also has to create new/folder. Later passes write to the same path, so each
    // must replace the earlier content completely.
    FileUtility::WriteBytesToFile(scratch / "new/folder/out.bin", bytes, c.length);
    EXPECT_EQ(ReadFile(scratch.path() / "new/folder/out.bin"), c.content);
  }
  // Five bytes are asked for but only four exist, so the call must throw before it touches the
  // target.
  EXPECT_THROW(FileUtility::WriteBytesToFile(scratch / "new/folder/out.bin", bytes, 5), std::invalid_argument);
  EXPECT_EQ(ReadFile(scratch.path() / "new/folder/out.bin"), "abcd");  // the old file stays whole
  // Exactly one file in the folder means that the rejected write left no partial file beside the
  // target.
  EXPECT_EQ(Listing(scratch.path() / "new").size(), 1u);
}

TEST_F(FileUtilityTest, VersionFilesByStorageKind) {
  EXPECT_EQ(FileUtility::GetVersionInfo(PathType::Local), std::nullopt);
  // "0" is the answer when neither the local nor the shipped folder has a version file.
  EXPECT_EQ(FileUtility::GetCurVersion(), "0");
  FileUtility::StoreGameConfig(Shipped("Version.txt"), VersionInfo{"1.0.0.1"});
  EXPECT_EQ(ReadFile(Shipped("Version.txt")), R"({"Version":"1.0.0.1"})");
  EXPECT_EQ(FileUtility::GetCurVersion(), "1.0.0.1");
  // From here both files exist, and the local one must win. Its key is in lower case, so the
  // reader has to accept that spelling besides the "Version" that StoreGameConfig writes.
  FileUtility::WriteTextToFile(Local("Version.txt"), R"({"version":"1.0.0.5"})");
  EXPECT_EQ(FileUtility::GetCurVersion(), "1.0.0.5");
  EXPECT_EQ(FileUtility::GetVersionInfo(static_cast<int>(PathType::InitData))->Version, "1.0.0.1");
  // Empty input counts as no version and gives nullopt, while text that is not JSON throws, as the
  // last check shows.
  EXPECT_EQ(FileUtility::GetVersionInfo(std::string_view("")), std::nullopt);
  EXPECT_EQ(FileUtility::GetVersionInfo(std::span<const std::uint8_t>()), std::nullopt);
  FileUtility::WriteTextToFile(Local("Version.txt"), "not json");
  EXPECT_THROW(FileUtility::GetVersionInfo(PathType::Local), std::runtime_error);
}

TEST_F(FileUtilityTest, FileRecordsAreWrittenInInsertionOrder) {
  FileRecordTable table;
  // "z" goes in before "a" so that a table sorted by name would fail the comparison below.
  EXPECT_TRUE(table.Add({"z", "0123456789abcdef0123456789abcdef", 1}));
  EXPECT_TRUE(table.Add({"a", "0123456789abcdef0123456789abcdef", 2}));
  // A name that is already present is refused and the first record stays, so the output has size 1
  // for "z" and not 3.
  EXPECT_FALSE(table.Add({"z", "ffffffffffffffffffffffffffffffff", 3}));
  FileUtility::StoreFileRecords(Shipped("FileList.json"), table);
  EXPECT_EQ(ReadFile(Shipped("FileList.json")), R"([{"F":"z","M":"0123456789abcdef0123456789abcdef","S":1},)"
                                                R"({"F":"a","M":"0123456789abcdef0123456789abcdef","S":2}])");
}

TEST_F(FileUtilityTest, CopyFolderExtensionRules) {
  // Each file holds its own relative path as content, so the copy loop can tell from path and
  // content alone that a file landed in the right place.
  for (const char* name : {"a.lua", "B.LUA", "c.meta", "d.txt", "sub/e.Lua", "sub/f.META", "sub/deep/g.txt"})
    WriteFile(scratch.path() / "from" / name, name);
  struct Case {
    // An empty extension copies everything except .meta files, and those are copied only when
    // asked for by name. Case is ignored in both rules: B.LUA matches ".lua", and f.META is left
    // out of the full copy.
    const char* ext;
    std::vector<std::string> copied;
  } cases[] = {
      {"", {"a.lua", "B.LUA", "d.txt", "sub/deep/g.txt", "sub/e.Lua"}},
      {".lua", {"a.lua", "B.LUA", "sub/e.Lua"}},
      {".LUA", {"a.lua", "B.LUA", "sub/e.Lua"}},
      {".meta", {"c.meta", "sub/f.META"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    const std::string to = scratch / ("to" + std::string(c.ext));
    FileUtility::CopyFolder(scratch / "from", to, c.ext);
    std::vector<std::string> copied;
    for (const auto& [path, content] : Listing(to)) {
      EXPECT_EQ(path, content);
      copied.push_back(path);
    }
    // Folder listings and the tables above follow different orders (by byte value "B.LUA" sorts
    // before "a.lua"), so both sides are sorted before comparing.
    std::sort(copied.begin(), copied.end());
    auto expected = c.copied;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(copied, expected);
  }
}

TEST_F(FileUtilityTest, CopyFileRefusesToReplaceUnlessAsked) {
  // A missing source is answered with false and not with an exception.
  EXPECT_FALSE(FileUtility::CopyFile(scratch / "none", scratch / "x", true));
  WriteFile(scratch.path() / "src", "new");
  WriteFile(scratch.path() / "dst", "old");
  // An existing target without permission to replace it is an error, and its old content must
  // survive.
  EXPECT_THROW(FileUtility::CopyFile(scratch / "src", scratch / "dst", false), std::runtime_error);
  EXPECT_EQ(ReadFile(scratch.path() / "dst"), "old");
  EXPECT_TRUE(FileUtility::CopyFile(scratch / "src", scratch / "dst", true));
  EXPECT_EQ(ReadFile(scratch.path() / "dst"), "new");
  // Replacing is not allowed here either, but nothing is in the way, so the copy succeeds and
  // creates deep/er on its own.
  EXPECT_TRUE(FileUtility::CopyFile(scratch / "src", scratch / "deep/er/dst", false));
  WriteFile(Shipped("Version.txt"), "v");
  EXPECT_TRUE(FileUtility::CopyFileByPathType("Version.txt", PathType::InitData, PathType::Local));
  EXPECT_EQ(ReadFile(Local("Version.txt")), "v");
}

TEST_F(FileUtilityTest, DigestsOfFilesAndText) {
  EXPECT_EQ(FileUtility::CreateMD5Hash(""), "d41d8cd98f00b204e9800998ecf8427e");
  WriteFile(Local("f"), "abc");
  EXPECT_EQ(FileUtility::GetMD5HashFromFile("f", PathType::Local), "900150983cd24fb0d6963f7d28e17f72");
  // Capturing starts only now, so the count below covers the missing file alone.
  LogCapture log;
  EXPECT_EQ(FileUtility::GetMD5HashOfFile(Local("missing")), std::nullopt);
  const auto errors = log.Texts();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("GetMD5HashOfFile() Exception : ")) << errors[0];
}

TEST_F(FileUtilityTest, Deletion) {
  WriteFile(Local("a.txt"), "a");
  EXPECT_TRUE(FileUtility::ExistsFileOfType("a.txt", PathType::Local));
  EXPECT_TRUE(FileUtility::DeleteFileOfType("a.txt", PathType::Local));
  // The second call finds nothing to delete and says so by returning false.
  EXPECT_FALSE(FileUtility::DeleteFileOfType("a.txt", PathType::Local));

  WriteFile(scratch.path() / "d/b.txt", "b");
  EXPECT_FALSE(FileUtility::DeleteFiles(scratch / "d", "none.txt"));
  EXPECT_TRUE(FileUtility::DeleteFiles(scratch / "d", "b.txt"));
  WriteFile(scratch.path() / "d/c.txt", "c");
  // The folder may end in a slash without spoiling the joined path.
  FileUtility::DeleteFile(scratch / "d/", "c.txt");
  EXPECT_FALSE(fs::exists(scratch.path() / "d/c.txt"));

  WriteFile(scratch.path() / "tree/x/ro.txt", "r");
  // Only read permission for the owner is left, so this shows that a read-only file does not stop
  // the deletion of the tree.
  fs::permissions(scratch.path() / "tree/x/ro.txt", fs::perms::owner_read, fs::perm_options::replace);
  FileUtility::DeleteDirectory(scratch / "tree");
  EXPECT_FALSE(fs::exists(scratch.path() / "tree"));

  fs::create_directories(scratch.path() / "e1");
  FileUtility::DeleteEmptyDirectory(scratch / "e1");
  EXPECT_FALSE(fs::exists(scratch.path() / "e1"));
  WriteFile(scratch.path() / "e2/f", "f");
  // A folder that holds a file is left alone without an error.
  FileUtility::DeleteEmptyDirectory(scratch / "e2");
  EXPECT_TRUE(fs::exists(scratch.path() / "e2/f"));
  fs::create_directories(scratch.path() / "e3/empty-sub");
  // With no file but an empty subfolder inside, the folder is neither removed nor quietly skipped:
  // the call throws.
  EXPECT_THROW(FileUtility::DeleteEmptyDirectory(scratch / "e3"), fs::filesystem_error);
}

TEST_F(FileUtilityTest, FolderHousekeeping) {
  WriteFile(scratch.path() / "f/old.txt", "o");
  // The folder must be back afterwards, but without old.txt.
  FolderUtility::RecreateSpecificFolder(scratch / "f");
  EXPECT_TRUE(fs::is_directory(scratch.path() / "f"));
  EXPECT_TRUE(Listing(scratch.path() / "f").empty());
  FolderUtility::CheckAndCreateSpecificFolder(scratch / "g/h");
  EXPECT_TRUE(fs::is_directory(scratch.path() / "g/h"));

  LogCapture log;
  FolderUtility::OpenFolder(scratch / "missing");
  const auto errors = log.Texts();
  // Comparing the whole list also proves that nothing else was logged.
  EXPECT_EQ(errors, std::vector<std::string>{scratch / "missing" + " Directory does not exist!"});
}

}  // namespace
}  // namespace skiff::test
