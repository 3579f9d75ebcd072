// The install journal: a committed install moves every assembled file with the version file
// last; a journal found at start finishes the moves an interrupted install left; an assembly
// without a journal is thrown away and the local folder stays as it was.
#include "hotupdate/flow/InstallJournal.h"

#include <gtest/gtest.h>

#include <functional>

#include "hotupdate/formats/UPKFolder.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

// Each test works in one temporary folder: "Temp" holds the package and the assembly, "Data" is
// the local folder being updated, and "src" is the input for the package. The beforeMove hook is
// static, so it is reset after each test; it may refer to a test's local variables.
class InstallJournalTest : public ::testing::Test {
 protected:
  void TearDown() override { InstallJournal::beforeMove = nullptr; }
  // The assembly as an unpack of package() plus the release documents leave it.
  void Assemble() const {
    WriteFile(dir.path() / "src/assets/b/x.u", "new x");
    WriteFile(dir.path() / "src/assets/a.u", "new a");
    // The package has to exist before the assembly is unpacked, and it stays in place because
    // Commit compares the assembly with it. The two documents written last are not part of the
    // package.
    UPKFolder::PackFolder(dir / "src/assets", package(), nullptr);
    InstallJournal::BeginAssembly(staging());
    const fs::path assembly = InstallJournal::AssemblyFolder(staging());
    UPKFolder::UnPackFolder(package(), assembly.string() + "/", nullptr);
    WriteFile(assembly / "Version.txt", "new version");
    WriteFile(assembly / "AssetRecords.json", "new records");
  }
  void Commit() const { InstallJournal::Commit(staging(), local(), "1.0.2.7", package()); }
  std::string staging() const { return dir / "Temp"; }
  std::string package() const { return dir / "Temp/assets.upk"; }
  fs::path assembly() const { return InstallJournal::AssemblyFolder(staging()); }
  std::string local() const { return dir / "Data"; }
  // "assets/a.u" is replaced by the update, while "assets/kept.u" is in no package and must
  // survive it.
  void InstallOld() const {
    WriteFile(fs::path(local()) / "Version.txt", "old version");
    WriteFile(fs::path(local()) / "AssetRecords.json", "old records");
    WriteFile(fs::path(local()) / "assets/a.u", "old a");
    WriteFile(fs::path(local()) / "assets/kept.u", "kept");
  }
  // The local folder after a finished install: the four assembled files plus the old file the
  // package does not mention.
  const std::map<std::string, std::string> newInstall{{"AssetRecords.json", "new records"},
                                                      {"Version.txt", "new version"},
                                                      {"assets/a.u", "new a"},
                                                      {"assets/b/x.u", "new x"},
                                                      {"assets/kept.u", "kept"}};
  TempDir dir;
};

TEST_F(InstallJournalTest, CommitMovesEverythingWithTheVersionLast) {
  InstallOld();
  Assemble();
  std::vector<std::string> moves;
  InstallJournal::beforeMove = [&](const std::string& file) { moves.push_back(file); };
  Commit();
  // The version file goes last, so a local folder that already shows the new version also has the
  // other files. An interrupted install still shows the old version.
  EXPECT_EQ(moves, (std::vector<std::string>{"AssetRecords.json", "assets/a.u", "assets/b/x.u", "Version.txt"}));
  EXPECT_EQ(Listing(local()), newInstall);
  EXPECT_FALSE(fs::exists(InstallJournal::JournalPath(staging())));
  EXPECT_FALSE(fs::exists(InstallJournal::AssemblyFolder(staging())));
}

// Four files are moved, so the crash is tried with 0, 1, 2 and 3 moves done. With 3, just the
// version file is still waiting.
TEST_F(InstallJournalTest, ACrashAfterAnyMoveIsCompletedAtTheNextStart) {
  for (int movesBeforeCrash = 0; movesBeforeCrash < 4; ++movesBeforeCrash) {
    SCOPED_TRACE(movesBeforeCrash);
    fs::remove_all(dir.path());
    InstallOld();
    Assemble();
    int moves = 0;
    struct Crash {};
    InstallJournal::beforeMove = [&](const std::string&) {
      // The hook runs before a move, so throwing on call number n, counted from 0, leaves exactly
      // n files moved.
      if (moves++ == movesBeforeCrash) throw Crash{};
    };
    EXPECT_THROW(Commit(), Crash);
    InstallJournal::beforeMove = nullptr;
    EXPECT_TRUE(InstallJournal::Recover(staging(), local()));
    EXPECT_EQ(Listing(local()), newInstall);
    // A completed recovery removes its journal, so a second start finds nothing to do.
    EXPECT_FALSE(InstallJournal::Recover(staging(), local())) << "nothing is left to complete";
  }
}

// The check comes before the journal is written. A refused commit therefore leaves no journal, and
// a later Recover cannot finish an install that was never decided on.
TEST_F(InstallJournalTest, AnAssemblyThatDoesNotMatchItsPackageIsNeverCommitted) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    const char* reason;  // a piece of the error text
  };
  const Case cases[] = {
      {"an entry missing (an unpack cut short)", [this] { fs::remove(assembly() / "assets/b/x.u"); },
       "lacks assets/b/x.u"},
      {"an entry shorter than the package says", [this] { WriteFile(assembly() / "assets/a.u", "new"); },
       "has 3 bytes"},
      {"an entry that is a folder",
       [this] {
         fs::remove(assembly() / "assets/a.u");
         fs::create_directories(assembly() / "assets/a.u");
       },
       "lacks assets/a.u"},
      {"a package that cannot be read", [this] { WriteFile(package(), "xy"); },
       "cannot be checked against its package"},
      {"the package gone", [this] { fs::remove(package()); }, "cannot be checked against its package"},
      {"a link in the local folder that leads out of it",
       [this] {
         // The local "assets" becomes a link to a folder elsewhere; moving files through it would
         // write outside the local folder, so the outside folder must stay empty.
         fs::remove_all(fs::path(local()) / "assets");
         fs::create_directories(dir.path() / "outside");
         fs::create_directory_symlink(dir.path() / "outside", fs::path(local()) / "assets");
       },
       "symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.path());
    InstallOld();
    Assemble();
    c.spoil();
    // Taken after the spoiling, because the link case changes the local folder itself.
    const auto before = Listing(local());
    try {
      Commit();
      ADD_FAILURE() << "committed";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(InstallJournal::JournalPath(staging())));
    EXPECT_EQ(Listing(local()), before);
    EXPECT_TRUE(Listing(dir.path() / "outside").empty());
    EXPECT_FALSE(InstallJournal::Recover(staging(), local())) << "nothing was decided";
    EXPECT_EQ(Listing(local()), before);
  }
}

// Without a journal nobody can tell whether the unpacking was finished, so Recover deletes the
// assembly, returns false and leaves the installed files as they were.
TEST_F(InstallJournalTest, AnAssemblyWithoutAJournalIsThrownAway) {
  InstallOld();
  Assemble();
  const auto before = Listing(local());
  EXPECT_FALSE(InstallJournal::Recover(staging(), local()));
  EXPECT_EQ(Listing(local()), before);
  EXPECT_FALSE(fs::exists(InstallJournal::AssemblyFolder(staging())));
}

// Files left from an earlier unpack would otherwise be mixed into the new one; the folder itself
// must exist afterwards, ready to be filled.
TEST_F(InstallJournalTest, BeginAssemblyEmptiesAnEarlierOne) {
  Assemble();
  InstallJournal::BeginAssembly(staging());
  EXPECT_TRUE(Listing(InstallJournal::AssemblyFolder(staging())).empty());
  EXPECT_TRUE(fs::is_directory(InstallJournal::AssemblyFolder(staging())));
}

}  // namespace
}  // namespace skiff::test
