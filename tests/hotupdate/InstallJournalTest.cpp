// The install journal: a committed install moves every assembled file with the version file
// last; a journal found at start finishes the moves an interrupted install left; an assembly
// without a journal is thrown away and the local folder stays as it was.
#include "hotupdate/InstallJournal.h"

#include <gtest/gtest.h>

#include "tests/hotupdate/TestFiles.h"

namespace skiff {
namespace {

namespace fs = std::filesystem;
using testfiles::Listing;
using testfiles::Scratch;
using testfiles::WriteFile;

// Runs InstallJournal through assembly, commit and recovery on real files in a scratch folder and
// compares whole folder listings afterwards. The old install goes to Data and the new one is
// assembled below Temp; Commit or Recover then has to turn the first into newInstall. The
// beforeMove hook is static, so the tests share it: one records the order of the moves with it,
// another throws from it to stop a commit halfway.
class InstallJournalTest : public ::testing::Test {
protected:
    // The hooks set by the tests capture locals by reference, so one left in place would refer to
    // a finished test's variables.
    void TearDown() override { InstallJournal::beforeMove = nullptr; }
    void Assemble() const {
        InstallJournal::BeginAssembly(staging());
        const fs::path assembly = InstallJournal::AssemblyFolder(staging());
        // Written first here, so its last place in the expected moves cannot come from the order
        // of writing.
        WriteFile(assembly / "Version.txt", "new version");
        WriteFile(assembly / "AssetRecords.json", "new records");
        WriteFile(assembly / "assets/b/x.u", "new x");
        WriteFile(assembly / "assets/a.u", "new a");
    }
    std::string staging() const { return dir / "Temp"; }
    std::string local() const { return dir / "Data"; }
    void InstallOld() const {
        WriteFile(fs::path(local()) / "Version.txt", "old version");
        WriteFile(fs::path(local()) / "AssetRecords.json", "old records");
        WriteFile(fs::path(local()) / "assets/a.u", "old a");
        WriteFile(fs::path(local()) / "assets/kept.u", "kept");
    }
    // The old install with the assembly laid over it: a.u is replaced, b/x.u is added, and kept.u
    // survives because the assembly has no such file.
    const std::map<std::string, std::string> newInstall{{"AssetRecords.json", "new records"},
                                                        {"Version.txt", "new version"},
                                                        {"assets/a.u", "new a"},
                                                        {"assets/b/x.u", "new x"},
                                                        {"assets/kept.u", "kept"}};
    Scratch dir;
};

TEST_F(InstallJournalTest, CommitMovesEverythingWithTheVersionLast) {
    InstallOld();
    Assemble();
    std::vector<std::string> moves;
    InstallJournal::beforeMove = [&](const std::string& file) { moves.push_back(file); };
    InstallJournal::Commit(staging(), local(), "1.0.2.7");
    EXPECT_EQ(moves, (std::vector<std::string>{"AssetRecords.json", "assets/a.u", "assets/b/x.u", "Version.txt"}));
    EXPECT_EQ(Listing(local()), newInstall);
    EXPECT_FALSE(fs::exists(InstallJournal::JournalPath(staging())));
    EXPECT_FALSE(fs::exists(InstallJournal::AssemblyFolder(staging())));
}

TEST_F(InstallJournalTest, ACrashAfterAnyMoveIsCompletedAtTheNextStart) {
    // The assembly holds four files, so 0 to 3 covers a stop at each call of the hook.
    for (int movesBeforeCrash = 0; movesBeforeCrash < 4; ++movesBeforeCrash) {
        SCOPED_TRACE(movesBeforeCrash);
        // Removes the scratch folder itself; WriteFile creates it again, and no round sees files
        // of the round before.
        fs::remove_all(dir.path());
        InstallOld();
        Assemble();
        int moves = 0;
        struct Crash {};
        InstallJournal::beforeMove = [&](const std::string&) {
            // Compares the count before raising it: with movesBeforeCrash 2, two calls return and
            // the third throws.
            if (moves++ == movesBeforeCrash) throw Crash{};
        };
        EXPECT_THROW(InstallJournal::Commit(staging(), local(), "1.0.2.7"), Crash);
        InstallJournal::beforeMove = nullptr;
        EXPECT_TRUE(InstallJournal::Recover(staging(), local()));
        EXPECT_EQ(Listing(local()), newInstall);
        EXPECT_FALSE(InstallJournal::Recover(staging(), local())) << "nothing is left to complete";
    }
}

TEST_F(InstallJournalTest, AnAssemblyWithoutAJournalIsThrownAway) {
    InstallOld();
    Assemble();
    const auto before = Listing(local());
    EXPECT_FALSE(InstallJournal::Recover(staging(), local()));
    EXPECT_EQ(Listing(local()), before);
    EXPECT_FALSE(fs::exists(InstallJournal::AssemblyFolder(staging())));
}

TEST_F(InstallJournalTest, BeginAssemblyEmptiesAnEarlierOne) {
    Assemble();
    InstallJournal::BeginAssembly(staging());
    EXPECT_TRUE(Listing(InstallJournal::AssemblyFolder(staging())).empty());
    // Listing is also empty for a missing folder, so the folder's existence needs its own check.
    EXPECT_TRUE(fs::is_directory(InstallJournal::AssemblyFolder(staging())));
}

}  // namespace
}  // namespace skiff
