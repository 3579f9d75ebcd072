// skiff-build keygen and sign as a user runs them: the private key file is created with mode
// 0600 and never printed nor replaced, and a signed folder or release version file verifies
// with the public key file for the place the command line names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "hotupdate/signature/ReleaseSignature.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

// Runs the binary from the test's own folder, so callers pass full paths and quote them.
skiff::test::ProcessResult Tool(const std::string& arguments) {
  return RunShell(ShellQuote(SKIFF_BUILD_EXECUTABLE) + " " + arguments + " </dev/null");
}

// Writes the files that sign expects in a release folder, without any package. In these tests the
// manifest is named after the platform, so a row for Android needs an Android file.
void WriteRelease(const fs::path& dir, const std::string& manifestName) {
  WriteFile(dir / "md5.txt", "0123456789abcdef0123456789abcdef");
  WriteFile(dir / "AssetRecords.json", "{}");
  WriteFile(dir / manifestName, "manifest");
  WriteFile(dir / "Version.txt", "{\"Version\":\"1.0.2.7\"}");
}

TEST(SigningCommandsTest, KeygenWritesAPrivateKeyOnlyTheOwnerCanReadAndPrintsOnlyThePublicKey) {
  TempDir dir;
  const std::string key = dir / "release.key";
  const auto result = Tool("keygen " + ShellQuote(key));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  struct stat info {};
  ASSERT_EQ(::stat(key.c_str(), &info), 0);
  // The mask removes the file type and leaves the permission bits, which must be exactly read and
  // write for the owner.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  EXPECT_NE(ReadFile(key).find("PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(result.output.find("PRIVATE"), std::string::npos);
  // The output is the text of the .pub file and nothing more, so it can be redirected or copied as
  // it is.
  EXPECT_EQ(result.output, ReadFile(key + ".pub"));

  // A second run on the same path must fail and leave the key as it was; a new key would no longer
  // match the public half already handed out.
  const std::string before = ReadFile(key);
  const auto again = Tool("keygen " + ShellQuote(key));
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(ReadFile(key), before) << "an existing key is never replaced";
}

TEST(SigningCommandsTest, SignWritesASignatureThePublicKeyAcceptsForThePlaceNamed) {
  TempDir dir;
  const std::string key = dir / "release.key";
  ASSERT_EQ(Tool("keygen " + ShellQuote(key)).exitCode, 0);
  const std::string publicKey = ReadFile(key + ".pub");
  // The options given to sign, and the identity they must lead to.
  struct Row {
    const char* options;
    const char* manifest;
    ReleaseIdentity identity;
  };
  // The rows show the defaults. Without --platform it is Windows, and without --revision it is 7,
  // the last part of 1.0.2.7. With --revision 8 the number changes while the version text stays. A
  // --from of 0 is a real starting build, unlike a missing one, which means the full package.
  for (const Row& row :
       {Row{" --channel release", "Windows", {"release", "Windows", 7, std::nullopt, "1.0.2.7"}},
        Row{" --channel release --platform Android --from 1", "Android", {"release", "Android", 7, 1, "1.0.2.7"}},
        Row{" --from 0 --channel beta --revision 8", "Windows", {"beta", "Windows", 8, 0, "1.0.2.7"}}}) {
    SCOPED_TRACE(row.options);
    const fs::path release = dir.path() / "release";
    // Starts each row with an empty place, so that a manifest or signature from the row before
    // cannot make this one pass.
    fs::remove_all(release);
    WriteRelease(release, row.manifest);
    const auto result = Tool("sign " + ShellQuote(key) + " " + ShellQuote(release.string()) + row.options);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The path of the signature is all that is printed.
    EXPECT_EQ(result.output, (release / "md5.txt.sig").string() + "\n");
    const SignatureCheck check = ReleaseSignature::CheckFolder(publicKey, release.string(), row.identity);
    EXPECT_TRUE(check.valid()) << check.reason;
  }

  // Given a version file instead of a folder, sign writes the signature beside it under the same
  // name with .sig added.
  const fs::path announcement = dir.path() / "7" / "Version.txt";
  WriteFile(announcement, "{\"Version\":\"1.0.2.7\"}");
  const auto result = Tool("sign " + ShellQuote(key) + " " + ShellQuote(announcement.string()) + " --channel release");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const SignatureCheck check =
      ReleaseSignature::CheckAnnouncement(publicKey, ReadFile(announcement), ReadFile(announcement.string() + ".sig"),
                                          {"release", "Windows", 7, std::nullopt, "1.0.2.7"});
  EXPECT_TRUE(check.valid()) << check.reason;
}

TEST(SigningCommandsTest, SignRefusesBadInputWithOneLine) {
  TempDir dir;
  const std::string key = dir / "release.key";
  ASSERT_EQ(Tool("keygen " + ShellQuote(key)).exitCode, 0);
  WriteRelease(dir.path() / "rel", "Windows");
  // A version file on its own, for the row that combines it with --from.
  WriteFile(dir.path() / "Version.txt", "{\"Version\":\"1.0.2.7\"}");
  // Makes the folder incomplete for the first row. The rows that expect code 2 are not affected,
  // since their command line is refused whatever the folder holds.
  fs::remove(dir.path() / "rel" / "Version.txt");
  // Already contains a channel, so the row that adds --channel d gives the option twice.
  const std::string rel = " " + ShellQuote(dir / "rel") + " --channel c";
  struct Row {
    std::string arguments;
    int exitCode;
    std::string message;
  };
  // Code 1 is for a folder or key that cannot be used, 2 for a wrong command line. The row with
  // key.pub passes a real key file, but its public half.
  for (const Row& row :
       {Row{"sign " + ShellQuote(key) + rel, 1, "missing " + (dir / "rel/Version.txt")},
        Row{"sign " + ShellQuote(key + ".pub") + rel, 1, "not a PEM private key"},
        Row{"sign " + ShellQuote(key) + " " + ShellQuote(dir / "rel"), 2, "expects KEY PATH --channel NAME"},
        Row{"sign " + ShellQuote(key) + rel + " --from x", 2, "--from expects a non-negative number"},
        Row{"sign " + ShellQuote(key) + rel + " --channel d", 2, "--channel given twice"},
        Row{"sign " + ShellQuote(key) + " " + ShellQuote(dir / "Version.txt") + " --channel c --from 1", 2,
            "--from signs a patch folder"},
        Row{"keygen", 2, "expects OUT"}}) {
    const auto result = Tool(row.arguments);
    EXPECT_EQ(result.exitCode, row.exitCode) << row.arguments;
    EXPECT_NE(result.output.find(row.message), std::string::npos) << result.output;
  }
  // No refused run may leave a signature, neither in the folder nor beside the version file.
  EXPECT_FALSE(fs::exists(dir.path() / "rel" / "md5.txt.sig"));
  EXPECT_FALSE(fs::exists(dir.path() / "Version.txt.sig"));
}

}  // namespace
}  // namespace skiff::test
