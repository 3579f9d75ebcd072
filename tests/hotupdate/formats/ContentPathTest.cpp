// The checked join of a folder and a name from content: hostile names are refused with the name
// and the reason in the message, ordinary ones (odd-looking but inside) are joined, and links on
// disk are followed only as far as they stay in the folder.
#include "hotupdate/formats/ContentPath.h"

#include <gtest/gtest.h>

#include "tests/support/Support.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

// The reason is only a piece of the expected message, so the wording around it may change without
// breaking the tests.
struct Refused {
  std::string name;
  const char* reason;
};

TEST(ContentPathTest, HostileNamesAreRefusedWithTheNameAndTheReason) {
  // The NUL case gives its length, 9, because a string built from the bare literal would stop at
  // "a/b" and lose the ".." behind the NUL.
  const Refused cases[] = {
      {"../x", "\"..\" segment"},
      {"a/../../outside/secret.txt", "\"..\" segment"},
      {"..", "\"..\" segment"},
      {"a/..", "\"..\" segment"},
      {"a\\..\\..\\x", "\"..\" segment"},
      {"/etc/passwd", "rooted"},
      {"\\etc\\passwd", "rooted"},
      {"C:/Windows/x", "drive name"},
      {"c:x", "drive name"},
      {"", "empty name"},
      {std::string("a/b\0/../x", 9), "NUL"},
      {".", "only the folder itself"},
      {".//./", "only the folder itself"},
  };
  TempDir scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(content_path::NameProblem(c.name), "");
    try {
      content_path::Join(scratch.path(), c.name);
      // This records a failure without throwing, so the remaining names are still tried.
      ADD_FAILURE() << "joined";
    } catch (const content_path::ContentPathError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
      EXPECT_NE(message.find(scratch.path().string()), std::string::npos) << message;
      // Only names without a NUL must appear in quotes exactly as given; for the NUL case the
      // reason and the folder are enough.
      if (c.name.find('\0') == std::string::npos) {
        EXPECT_NE(message.find("\"" + c.name + "\""), std::string::npos) << message;
      }
    }
  }
}

TEST(ContentPathTest, NamesThatStayInsideAreJoined) {
  TempDir scratch;
  // Dots are refused only when they make up a whole ".." segment, so "..a", "a.." and "..." are
  // ordinary names. None of these files exists, and the join does not need them to.
  for (const char* name : {"a", "a/b/c.u", "a//b", "./a", "a/.hidden", "..a", "a..", "...", "a/b..c/d"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(content_path::NameProblem(name), "");
    EXPECT_EQ(content_path::Join(scratch.path(), name), scratch.path() / name);
  }
}

TEST(ContentPathTest, LinksAreFollowedOnlyWhileTheyStayInTheFolder) {
  TempDir scratch;
  const fs::path folder = scratch.path() / "data";
  WriteFile(scratch.path() / "outside/secret.txt", "secret");
  WriteFile(folder / "real/file.u", "inside");
  // Two links lead out of the folder, one to a directory and one to a file, and the third points
  // at a target that does not exist.
  fs::create_directory_symlink(scratch.path() / "outside", folder / "out");
  fs::create_symlink(scratch.path() / "outside/secret.txt", folder / "secret.u");
  fs::create_symlink(scratch.path() / "nowhere", folder / "dangling");
  fs::create_directory_symlink("real", folder / "alias");
  // A relative target is resolved from the directory holding the link, so this one steps out of
  // "data" and comes back in. Where the link ends up decides, not the ".." in its text.
  fs::create_directory_symlink("../data/real", folder / "roundabout");

  // "out/new/file" does not exist, but the link in front of it already leaves the folder.
  const Refused refused[] = {
      {"out/secret.txt", "leads out of it"}, {"out/new/file", "leads out of it"}, {"secret.u", "leads out of it"},
      {"dangling", "leads nowhere"},         {"dangling/x", "leads nowhere"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    try {
      content_path::Join(folder, c.name);
      ADD_FAILURE() << "joined";
    } catch (const content_path::ContentPathError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  for (const char* name : {"alias/file.u", "roundabout/file.u", "alias/new/file", "missing/deeper/file"}) {
    SCOPED_TRACE(name);
    // The result is the plain join with the link still in it, not the resolved target. Missing
    // parts are fine as long as no link in the path leads out or nowhere.
    EXPECT_EQ(content_path::Join(folder, name), folder / name);
  }

  // The folder may itself be reached through a link.
  fs::create_directory_symlink(folder, scratch.path() / "data-link");
  // The folder has to be resolved as well before the two are compared, or each name below a linked
  // folder would seem to lie outside it.
  EXPECT_EQ(content_path::Join(scratch.path() / "data-link", "alias/file.u"),
            scratch.path() / "data-link/alias/file.u");
  EXPECT_THROW(content_path::Join(scratch.path() / "data-link", "out/secret.txt"), content_path::ContentPathError);
}

}  // namespace
}  // namespace skiff::test
