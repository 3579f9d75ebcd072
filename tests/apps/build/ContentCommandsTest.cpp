// The content commands as a user runs them: the real binary, its exit codes and its messages.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <httplib.h>

#include "hotupdate/signature/ReleaseSignature.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

// SKIFF_SOURCE_DIR has to be set in the test's environment: getenv returns null otherwise, and no
// path can be built from null. Tests copy this project before changing it, since it lies in the
// source tree.
fs::path Sample() { return fs::path(std::getenv("SKIFF_SOURCE_DIR")) / "tests/fixtures/sample-project"; }

// Runs the binary from `in`, which has no default here: the projects, outputs and keys in these
// tests are mostly relative names inside the scratch folder.
skiff::test::ProcessResult Tool(const std::string& arguments, const fs::path& in) {
  return RunShell("cd " + ShellQuote(in.string()) + " && " + ShellQuote(SKIFF_BUILD_EXECUTABLE) + " " + arguments +
                  " </dev/null");
}

TEST(ContentCommands, ExitCodesAndMessages) {
  skiff::test::TempDir dir;
  fs::copy(Sample(), dir.path() / "project", fs::copy_options::recursive);
  fs::copy(Sample(), dir.path() / "noconfig", fs::copy_options::recursive);
  // Without this file the build has no packing configuration; the noconfig row expects the message
  // about it.
  fs::remove(dir.path() / "noconfig/Assets/GameCore/Config/AssetBundleCollectConfig.json");
  fs::copy(Sample(), dir.path() / "twice", fs::copy_options::recursive);
  // Puts another Hero.prefab in a different folder. The record key is the bare file name, as the
  // expected message shows, so the two collide although their paths differ.
  dir.Write("twice/Assets/AssetsBundleRes/UI/Login/Hero.prefab", "{\"name\":\"Other\"}");
  // The demo packs one atlas; with pages smaller than its frame sprite it cannot.
  const fs::path demo = fs::path(std::getenv("SKIFF_SOURCE_DIR")) / "examples/demo/project";
  fs::copy(demo, dir.path() / "atlas", fs::copy_options::recursive);
  fs::copy(demo, dir.path() / "small-pages", fs::copy_options::recursive);
  const std::string collect = "small-pages/Assets/GameCore/Config/AssetBundleCollectConfig.json";
  // The setting is replaced as text. If the demo no longer held exactly this text, find would
  // return npos and replace would throw, so the test fails instead of building with the wrong page
  // size. A page of 32 is too small for the 48x48 sprite.
  std::string config = ReadFile(dir.path() / collect);
  const std::string pageSize = "\"atlasPageSize\": 256";
  config.replace(config.find(pageSize), pageSize.size(), "\"atlasPageSize\": 32");
  dir.Write(collect, config);
  // The message may stand anywhere in the output, because a successful run prints other text
  // around it.
  struct Case {
    std::string arguments;
    int exitCode;
    std::string message;
  } cases[] = {
      {"content project --out built", 0, "bundles"},
      {"content project", 2, "--out DIR is required"},
      {"content project --out built --version 1.0", 1, "--version expects X.Y.Z.W"},
      {"content project --out built --platform Amiga", 1, "unknown platform"},
      {"content noconfig --out other", 1, "资源打包配置不存在"},
      {"content twice --out twice-built", 1, "Some asset with the same assetrecordkey[Hero.prefab]"},
      {"content atlas --out atlas-built", 0,
       "sprite atlases: 1, recorded in the project's Assets/AssetsBundleRes/Config/SpriteAtlasRecord.txt"},
      {"content small-pages --out small-built", 1,
       "Assets/AssetsBundleRes/Atlas/Lobby/LobbyFrame.png: 48x48 is larger than an atlas page (32x32)"},
      {"release built --server-root server --channel official", 0, "release 1.0.1.7 for Windows"},
      {"release built --server-root server", 2, "expects DIR --server-root ROOT --channel NAME"},
      {"release built --server-root server --channel unsigned --sign-key missing.pem", 1,
       "--sign-key: no such file: missing.pem"},
      {"release built --server-root server --channel unsigned --sign-key built/Version.txt", 1,
       "--sign-key built/Version.txt"},
      {"release built --server-root server --channel ../up", 1, "is not a folder name"},
      {"serve missing", 1, "no such folder"},
      {"serve built --port 70000", 2, "--port expects"},
  };
  // The rows depend on their order: the first one builds the folder "built", which the release and
  // serve rows use afterwards.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto run = Tool(c.arguments, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  // A duplicate key fails the run, yet the build is there with the first file.
  EXPECT_TRUE(fs::exists(dir.path() / "twice-built/AssetRecords.json"));
  // The folder 7 is the last part of the version 1.0.1.7.
  EXPECT_TRUE(fs::exists(dir.path() / "server/official/Windows/7/Version.txt"));
  // Joined to the server root, ../up would be a folder beside it. This shows that the channel name
  // was refused before anything was created there.
  EXPECT_FALSE(fs::exists(dir.path() / "up"));
  EXPECT_FALSE(fs::exists(dir.path() / "small-built")) << "a refused atlas leaves nothing built";
  EXPECT_FALSE(fs::exists(dir.path() / "server/unsigned")) << "a refused key leaves nothing laid out";
}

// A release with --sign-key: the full package folder and every patch folder carry a signature
// that the public key accepts; another key's public half refuses it, and so does a changed file.
TEST(ContentCommands, ReleaseSignsEveryPackageFolder) {
  skiff::test::TempDir dir;
  fs::copy(Sample(), dir.path() / "newer", fs::copy_options::recursive);
  // Changes one table, so that the new build differs from the base and the patch has something to
  // carry.
  dir.Write("newer/Assets/AssetsBundleRes/Data/Tables/Items.txt", "sword\nshield\nbow\n");
  for (const std::string& command : std::vector<std::string>{"keygen key.pem", "keygen other.pem",
                                                             "content " + ShellQuote(Sample().string()) + " --out base",
                                                             "content newer --out built --version 1.0.2.7"}) {
    const auto run = Tool(command, dir.path());
    ASSERT_EQ(run.exitCode, 0) << command << "\n" << run.output;
  }
  const auto release =
      Tool("release built --server-root server --channel official --previous base --sign-key key.pem", dir.path());
  ASSERT_EQ(release.exitCode, 0) << release.output;
  const fs::path platform = dir.path() / "server/official/Windows";
  const fs::path patch = platform / "7/2_1";
  EXPECT_NE(release.output.find("signed server/official/Windows/md5.txt.sig\n"), std::string::npos) << release.output;
  EXPECT_NE(release.output.find("signed server/official/Windows/7/2_1/md5.txt.sig\n"), std::string::npos)
      << release.output;
  EXPECT_NE(release.output.find("signed server/official/Windows/7/Version.txt.sig\n"), std::string::npos)
      << release.output;

  // Each signature is for the place the client finds it at: the patch for the step from build 1.
  const std::string publicKey = skiff::test::ReadFile(dir.path() / "key.pem.pub");
  const std::string otherKey = skiff::test::ReadFile(dir.path() / "other.pem.pub");
  // The place a signature is bound to: channel, platform, last version part, the build a patch
  // starts from, and the version. The empty fourth value means the full package.
  const ReleaseIdentity full{"official", "Windows", 7, std::nullopt, "1.0.2.7"};
  ReleaseIdentity step = full;
  step.fromBuild = 1;
  // Each folder is checked under its own identity. The other key is tried with the same identity,
  // so the key alone can be the cause of Bad.
  for (const auto& [folder, identity] : {std::pair{platform, full}, std::pair{patch, step}}) {
    SCOPED_TRACE(folder.string());
    const SignatureCheck check = ReleaseSignature::CheckFolder(publicKey, folder.string(), identity);
    EXPECT_TRUE(check.valid()) << check.reason;
    EXPECT_EQ(ReleaseSignature::CheckFolder(otherKey, folder.string(), identity).outcome, SignatureOutcome::Bad);
  }
  // The key and the files are right here and only the place is wrong. The separate outcome shows
  // that a patch cannot pass for the full package even though its signature holds.
  EXPECT_EQ(ReleaseSignature::CheckFolder(publicKey, patch.string(), full).outcome, SignatureOutcome::WrongIdentity);
  const fs::path announcement = platform / "7/Version.txt";
  const std::string announced = skiff::test::ReadFile(announcement);
  // The version file is checked from its text and its signature, not as a folder, but under the
  // same identity as the full package.
  const SignatureCheck check = ReleaseSignature::CheckAnnouncement(
      publicKey, announced, skiff::test::ReadFile(announcement.string() + ".sig"), full);
  EXPECT_TRUE(check.valid()) << check.reason;
  // Changes a file while the signature stays as it was, so the check must reach the folder's
  // contents. This has to come last, because the patch no longer verifies afterwards.
  skiff::test::WriteFile(patch / "AssetRecords.json", "{}");
  EXPECT_EQ(ReleaseSignature::CheckFolder(publicKey, patch.string(), step).outcome, SignatureOutcome::Bad);
}

TEST(ContentCommands, ServePrintsItsAddressFirstAndServesTheFolder) {
  skiff::test::TempDir dir;
  dir.Write("root/official/Windows/md5.txt", "0123456789abcdef0123456789abcdef");
  // No port is given, so the test has to learn it from the first line of the log.
  skiff::test::BackgroundProcess serve(SKIFF_BUILD_EXECUTABLE, {"serve", (dir.path() / "root").string()},
                                       (dir.path() / "serve.log").string());
  std::string first;
  // Waits for the child's first line (not for a frame); bounded.
  for (int attempt = 0; attempt < 500 && first.empty(); ++attempt) {
    // The log is opened anew on each attempt and read from its start. With 500 attempts and 20 ms
    // between them, the wait ends after about ten seconds.
    std::ifstream log(serve.logPath());
    std::getline(log, first);
    // Without this a half-written line could pass the check below and yield a port with its last
    // digits missing.
    if (log.eof()) first.clear();  // a line is whole once its newline is there
    if (first.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string prefix = "listening on http://127.0.0.1:";
  // Searching backwards from position 0 can match only at the start, so this asks whether the line
  // begins with the prefix.
  ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
  const int port = std::stoi(first.substr(prefix.size()));
  httplib::Client client("127.0.0.1", port);
  // The doubled slash is an empty path segment, which the server must skip.
  auto result = client.Get("/official/Windows//md5.txt");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->body, "0123456789abcdef0123456789abcdef");
  serve.Stop();
}

}  // namespace
}  // namespace skiff::test
