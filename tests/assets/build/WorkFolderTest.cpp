// The work folder of the content build, the release and the unpack command: fresh when made,
// gone with its contents when the work ends, thrown out of or not.
#include "assets/build/WorkFolder.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/Support.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;
using content::WorkFolder;

TEST(WorkFolder, BesideTheTargetEmptyWhenMadeAndGoneWithItsContentsAfterwards) {
  TempDir root("skiff-work-folder");
  const fs::path target = root.path() / "out";
  fs::path made;
  {
    const WorkFolder work = WorkFolder::Beside(target, "build");
    made = work.path();
    EXPECT_EQ(made.parent_path(), root.path());
    EXPECT_TRUE(made.filename().string().starts_with(".out.build-")) << made;
    root.Write(made.filename().string() + "/left/behind.txt", "x");
  }
  EXPECT_FALSE(fs::exists(made));
  // A folder left by an earlier run of the same name is emptied, not reused as it was.
  root.Write(made.filename().string() + "/stale.txt", "old");
  {
    const WorkFolder work = WorkFolder::Beside(target, "build");
    EXPECT_TRUE(fs::is_empty(work.path()));
  }
  EXPECT_FALSE(fs::exists(target));
}

TEST(WorkFolder, AThrowStillRemovesItAndARenamedOneIsLeftWhereItWent) {
  TempDir root("skiff-work-folder");
  fs::path made;
  EXPECT_THROW(
      {
        const WorkFolder work = WorkFolder::InTemp("skiff-work-folder-test");
        made = work.path();
        fs::create_directories(made / "deep");
        throw std::runtime_error("part-way");
      },
      std::runtime_error);
  EXPECT_FALSE(made.empty());
  EXPECT_FALSE(fs::exists(made));

  const fs::path target = root.path() / "unpacked";
  {
    const WorkFolder work = WorkFolder::Beside(target, "unpack");
    root.Write(work.path().filename().string() + "/file.txt", "kept");
    fs::rename(work.path(), target);
  }
  EXPECT_EQ(ReadFile(target / "file.txt"), "kept");
}

}  // namespace
}  // namespace skiff::test
