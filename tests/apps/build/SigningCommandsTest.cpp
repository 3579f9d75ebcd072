// skiff-build keygen and sign as a user runs them: the private key file is created with mode
// 0600 and never printed nor replaced, and a signed folder verifies with the public key file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "hotupdate/ReleaseSignature.h"
#include "tests/hotupdate/TestFiles.h"

namespace skiff {
namespace {

using testfiles::Quote;
using testfiles::ReadFile;
using testfiles::RunShell;
using testfiles::Scratch;
using testfiles::WriteFile;
namespace fs = std::filesystem;

testfiles::CommandResult Tool(const std::string& arguments) {
    return RunShell(Quote(SKIFF_BUILD_EXECUTABLE) + " " + arguments + " </dev/null");
}

void WriteRelease(const fs::path& dir, const std::string& manifestName) {
    WriteFile(dir / "md5.txt", "0123456789abcdef0123456789abcdef");
    WriteFile(dir / "AssetRecords.json", "{}");
    WriteFile(dir / manifestName, "manifest");
    WriteFile(dir / "Version.txt", "{\"Version\":\"1.0.1.0\"}");
}

TEST(SigningCommandsTest, KeygenWritesAPrivateKeyOnlyTheOwnerCanReadAndPrintsOnlyThePublicKey) {
    Scratch dir;
    const std::string key = dir / "release.key";
    const auto result = Tool("keygen " + Quote(key));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    struct stat info {};
    ASSERT_EQ(::stat(key.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_NE(ReadFile(key).find("PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(result.output.find("PRIVATE"), std::string::npos);
    EXPECT_EQ(result.output, ReadFile(key + ".pub"));

    const std::string before = ReadFile(key);
    const auto again = Tool("keygen " + Quote(key));
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(ReadFile(key), before) << "an existing key is never replaced";
}

TEST(SigningCommandsTest, SignWritesASignatureThePublicKeyAccepts) {
    Scratch dir;
    const std::string key = dir / "release.key";
    ASSERT_EQ(Tool("keygen " + Quote(key)).exitCode, 0);
    struct Row {
        const char* platformOption;
        const char* manifest;
    };
    for (const Row& row : {Row{"", "Windows"}, Row{" --platform Android", "Android"}}) {
        const fs::path release = dir.path() / row.manifest;
        WriteRelease(release, row.manifest);
        const auto result = Tool("sign " + Quote(key) + " " + Quote(release.string()) + row.platformOption);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(ReleaseSignature::CheckFolder(ReadFile(key + ".pub"), release.string(), row.manifest), "");
    }
}

TEST(SigningCommandsTest, SignRefusesBadInputWithOneLine) {
    Scratch dir;
    const std::string key = dir / "release.key";
    ASSERT_EQ(Tool("keygen " + Quote(key)).exitCode, 0);
    WriteRelease(dir.path() / "rel", "Windows");
    fs::remove(dir.path() / "rel" / "Version.txt");
    struct Row {
        std::string arguments;
        int exitCode;
        std::string message;
    };
    for (const Row& row : {Row{"sign " + Quote(key) + " " + Quote(dir / "rel"), 1, "missing Version.txt"},
                           Row{"sign " + Quote(key + ".pub") + " " + Quote(dir / "rel"), 1, "not a PEM private key"},
                           Row{"sign " + Quote(key), 2, "expects KEY DIR"},
                           Row{"keygen", 2, "expects OUT"}}) {
        const auto result = Tool(row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode) << row.arguments;
        EXPECT_NE(result.output.find(row.message), std::string::npos) << result.output;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "rel" / "md5.txt.sig"));
}

}  // namespace
}  // namespace skiff
