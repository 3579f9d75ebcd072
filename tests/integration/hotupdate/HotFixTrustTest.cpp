// What the flow trusts of a content server (FaultServer serving crafted folders): an old
// release served as a newer patch, signed or not, is refused without unpacking and the
// installed content stays; a patch that does not lead towards the announced release is
// refused; the announced release version file needs its own valid signature when a key is
// configured; with no key, downloads are refused unless the build settings allow unsigned
// releases (the shipped package is not a download); and a server whose release keeps moving
// ends the flow after a bounded number of installs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "hotupdate/flow/InstallJournal.h"
#include "hotupdate/signature/ReleaseSignature.h"
#include "tests/integration/hotupdate/FlowFixture.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

const Release kZero{"1.0.0.7", SomeAssets("zero", 5, 1500)};
const Release kFirst = kZero.Next("1.0.1.7", {{"assetsbundleres/g1/a1.u", AssetBytes("first", 2100)}});
const Release kSecond = kFirst.Next("1.0.2.7", {{"assetsbundleres/g2/a2.u", AssetBytes("second", 2200)}});
const Release kThird = kSecond.Next("1.0.3.7", {{"assetsbundleres/g3/a3.u", AssetBytes("third", 2300)}});
const int kRevision = 7;

ReleaseIdentity Patch(int fromBuild, const Release& yields) {
  return {"Debug", kPlatform, kRevision, fromBuild, yields.version};
}
ReleaseIdentity Announcement(const std::string& version, int revision = kRevision) {
  return {"Debug", kPlatform, revision, std::nullopt, version};
}
void SignAnnouncementFile(const fs::path& file, const std::string& privatePem, const ReleaseIdentity& identity) {
  WriteFile(file.string() + ".sig", ReleaseSignature::SignAnnouncement(privatePem, ReadFile(file), identity));
}

// Each test says which build settings it runs with. The logging facade is off, as in a release
// build: every refusal must still reach the engine's log with its reason.
class HotFixTrustTest : public FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    RuntimeDebug::IsEnable = false;
  }
  void UseKey() { UseBuildSettings({{"ReleasePublicKey", key.publicPem}}); }

  // {rev}/Version.txt announcing `version`, signed with `privatePem` unless it is empty.
  void Announce(const std::string& version, const std::string& privatePem) {
    tree.AnnounceRelease(kRevision, version);
    if (!privatePem.empty()) SignAnnouncementFile(AnnouncementFile(), privatePem, Announcement(version));
  }
  fs::path AnnouncementFile() const { return tree.platformFolder() / std::to_string(kRevision) / "Version.txt"; }

  // The patch folder {rev}/{build}_{oldBuild} holding the step from `from` to `to`, signed as
  // `identity` when a key is given.
  fs::path PublishPatch(int build, int oldBuild, const Release& from, const Release& to,
                        const std::optional<ReleaseIdentity>& identity) {
    const fs::path folder = tree.PublishPatch(kRevision, build, oldBuild, from, to);
    if (identity) ReleaseSignature::SignFolder(key.privatePem, folder.string(), *identity);
    return folder;
  }

  void Start(const FaultServer& server) {
    Boot(Info(server.url("")));
    hotFix->CheckHotFix();
  }
  // Until the game is entered, the flow reports an error, or it has unpacked more often than
  // any sound run does (a flow that repeats itself).
  bool RunFlow() {
    return StepUntil([&] { return entered > 0 || !errors.empty() || Unpacks() > 3; });
  }
  int Unpacks() const { return static_cast<int>(std::count(states.begin(), states.end(), 4)); }
  bool Requested(const FaultServer& server, const std::string& suffix) const {
    for (const auto& r : server.requests())
      if (r.path.ends_with(suffix)) return true;
    return false;
  }
  // A new start without a server: the installed content is read and the game entered.
  void ExpectTheNextStartEntersWith(const Release& release) {
    engine::Engine::Instance().Reset();
    entered = 0;
    errors.clear();
    Boot(Info(""));
    hotFix->CheckHotFix();
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(InstalledDifference(LocalData(), release), "");
  }

  const ReleaseKeyPair key = ReleaseSignature::GenerateKeyPair();
  ServerTree tree{serverRoot.path(), "Debug"};
};

// ---- an old release served in a newer release's patch folder

struct ReplayCase {
  const char* name;
  const Release* installed;
  bool signedReleases;
  const char* reason;
};

class HotFixReplayTest : public HotFixTrustTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(HotFixReplayTest, AnOldReleaseInTheNewPatchFolderIsRefusedAndTheInstalledContentStays) {
  const ReplayCase& c = GetParam();
  const Release& installed = *c.installed;
  const int installedBuild = installed.version == kFirst.version ? 1 : 2;
  if (c.signedReleases) UseKey();
  else UseBuildSettings({{"AllowUnsignedReleases", true}});
  Preinstall(installed);
  Announce(kThird.version, c.signedReleases ? key.privatePem : "");
  // The old release step 1_0 (from build 0 to 1.0.1.7), signed as what it was, copied whole
  // into the folder of the step the announcement asks for.
  const fs::path old =
      PublishPatch(1, 0, kZero, kFirst, c.signedReleases ? std::optional(Patch(0, kFirst)) : std::nullopt);
  const fs::path replay = tree.platformFolder() / std::to_string(kRevision) / ("3_" + std::to_string(installedBuild));
  fs::copy(old, replay, fs::copy_options::recursive);

  FaultServer server(serverRoot.path());
  Start(server);
  ASSERT_TRUE(RunFlow());
  EXPECT_EQ(Unpacks(), 0) << "the refused package is never unpacked";
  EXPECT_EQ(entered, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
  EXPECT_TRUE(Logged(c.reason)) << "the reason is in the engine's log";
  StepFrames(10);
  EXPECT_EQ(errors.size(), 1u) << "the flow has ended";
  EXPECT_EQ(InstalledDifference(LocalData(), installed), "");
  ExpectTheNextStartEntersWith(installed);
}

INSTANTIATE_TEST_SUITE_P(
    Replays, HotFixReplayTest,
    ::testing::Values(ReplayCase{"SignedSameVersionAgain", &kFirst, true, "wrong identity"},
                      ReplayCase{"SignedRollback", &kSecond, true, "wrong identity"},
                      ReplayCase{"UnsignedSameVersionAgain", &kFirst, false, "not newer than the installed 1.0.1.7"},
                      ReplayCase{"UnsignedRollback", &kSecond, false, "not newer than the installed 1.0.2.7"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HotFixTrustTest, APatchBeyondTheAnnouncedReleaseIsRefused) {
  UseBuildSettings({{"AllowUnsignedReleases", true}});
  Preinstall(kFirst);
  Announce(kSecond.version, "");
  tree.PublishPatch(kRevision, 2, 1, kFirst, kThird);  // the folder of 1.0.2.7 yields 1.0.3.7
  FaultServer server(serverRoot.path());
  Start(server);
  ASSERT_TRUE(RunFlow());
  EXPECT_EQ(Unpacks(), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("newer than the announced 1.0.2.7"), std::string::npos) << errors[0];
  EXPECT_EQ(InstalledDifference(LocalData(), kFirst), "");
}

// ---- the announced release version file

struct AnnouncementCase {
  const char* name;
  // Changes the valid signed announcement of 1.0.2.7 at `file`.
  std::function<void(const fs::path& file, const ReleaseKeyPair& key)> prepare;
  const char* reason;  // "" when the patch installs
};

class HotFixAnnouncementTest : public HotFixTrustTest, public ::testing::WithParamInterface<AnnouncementCase> {};

TEST_P(HotFixAnnouncementTest, TheReleaseVersionFileNeedsItsOwnSignature) {
  const AnnouncementCase& c = GetParam();
  UseKey();
  Preinstall(kFirst);
  Announce(kSecond.version, key.privatePem);
  PublishPatch(2, 1, kFirst, kSecond, Patch(1, kSecond));
  c.prepare(AnnouncementFile(), key);
  FaultServer server(serverRoot.path());
  Start(server);
  ASSERT_TRUE(RunFlow());
  if (*c.reason == '\0') {
    EXPECT_EQ(entered, 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(InstalledDifference(LocalData(), kSecond), "");
    return;
  }
  EXPECT_EQ(entered, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
  EXPECT_TRUE(asked.empty()) << "no download is offered for an untrusted announcement";
  EXPECT_FALSE(Requested(server, "/assets.upk"));
  EXPECT_EQ(InstalledDifference(LocalData(), kFirst), "");
}

INSTANTIATE_TEST_SUITE_P(Announcements, HotFixAnnouncementTest,
                         ::testing::Values(AnnouncementCase{"Valid", [](const fs::path&, const ReleaseKeyPair&) {}, ""},
                                           AnnouncementCase{"Missing",
                                                            [](const fs::path& file, const ReleaseKeyPair&) {
                                                              fs::remove(file.string() + ".sig");
                                                            },
                                                            "missing signature"},
                                           AnnouncementCase{"SignedWithAnotherKey",
                                                            [](const fs::path& file, const ReleaseKeyPair&) {
                                                              SignAnnouncementFile(
                                                                  file, ReleaseSignature::GenerateKeyPair().privatePem,
                                                                  Announcement(kSecond.version));
                                                            },
                                                            "bad signature"},
                                           AnnouncementCase{"ChangedAfterSigning",
                                                            [](const fs::path& file, const ReleaseKeyPair&) {
                                                              WriteFile(file, "{\"Version\": \"1.0.2.7\"}");
                                                            },
                                                            "bad signature"},
                                           AnnouncementCase{"NotASignatureFile",
                                                            [](const fs::path& file, const ReleaseKeyPair&) {
                                                              WriteFile(file.string() + ".sig", std::string(64, 'x'));
                                                            },
                                                            "bad signature"},
                                           AnnouncementCase{"AnotherRevisionsAnnouncement",
                                                            [](const fs::path& file, const ReleaseKeyPair& key) {
                                                              SignAnnouncementFile(file, key.privatePem,
                                                                                   Announcement(kSecond.version, 6));
                                                            },
                                                            "wrong identity"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- unsigned releases

struct UnsignedCase {
  const char* name;
  nlohmann::json settings;
  bool installs;
  const char* startLine;
};

class HotFixUnsignedTest : public HotFixTrustTest, public ::testing::WithParamInterface<UnsignedCase> {};

TEST_P(HotFixUnsignedTest, ATamperedUnsignedPackageInstallsOnlyWhenTheSettingsAllowIt) {
  const UnsignedCase& c = GetParam();
  UseBuildSettings(c.settings);
  Preinstall(kFirst);
  Announce(kSecond.version, "");
  // Someone on the way swapped a script bundle and wrote the digest of the swapped package.
  const Release tampered = kFirst.Next(kSecond.version, {{"assetsbundleres/g0/a0.u", AssetBytes("evil lua", 900)}});
  tree.PublishPatch(kRevision, 2, 1, kFirst, tampered);
  FaultServer server(serverRoot.path());
  Start(server);
  ASSERT_TRUE(RunFlow());
  EXPECT_TRUE(Logged(c.startLine));
  if (c.installs) {
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(InstalledDifference(LocalData(), tampered), "");
    return;
  }
  EXPECT_EQ(entered, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("unsigned"), std::string::npos) << errors[0];
  EXPECT_FALSE(Requested(server, "/assets.upk")) << "a package that would be refused is not downloaded";
  EXPECT_EQ(InstalledDifference(LocalData(), kFirst), "");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, HotFixUnsignedTest,
    ::testing::Values(
        UnsignedCase{"RefusedByDefault", nlohmann::json::object(), false, "signed releases required"},
        UnsignedCase{"AllowUnsignedReleases", {{"AllowUnsignedReleases", true}}, true, "unsigned releases allowed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HotFixTrustTest, TheShippedPackageIsNotADownloadAndInstallsWithTheDefaultSettings) {
  UseBuildSettings(nlohmann::json::object());
  WritePackagedFolder(packaged.path(), kFirst);
  Boot(Info(""));
  hotFix->CheckHotFix();
  ASSERT_TRUE(RunFlow());
  EXPECT_EQ(entered, 1);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(InstalledDifference(LocalData(), kFirst), "");
}

// ---- installs in one start

// Each install makes the server announce the next release, so there is always one more.
TEST_F(HotFixTrustTest, AReleaseThatKeepsMovingEndsAfterBoundedInstalls) {
  UseBuildSettings({{"AllowUnsignedReleases", true}});
  Preinstall(kFirst);
  std::vector<Release> releases{kFirst, kSecond};
  Announce(kSecond.version, "");
  tree.PublishPatch(kRevision, 2, 1, kFirst, kSecond);
  InstallJournal::beforeMove = [&](const std::string& file) {
    if (file != "Version.txt") return;
    const Release last = releases.back();                     // a copy: push_back below may move the list
    const int build = static_cast<int>(releases.size()) + 1;  // releases[i] is build i + 1
    releases.push_back(last.Next("1.0." + std::to_string(build) + ".7",
                                 {{"assetsbundleres/g1/moving.u", AssetBytes("moving" + std::to_string(build), 300)}}));
    tree.AnnounceRelease(kRevision, releases.back().version);
    tree.PublishPatch(kRevision, build, build - 1, last, releases.back());
  };
  FaultServer server(serverRoot.path());
  Start(server);
  const bool ended = StepUntil([&] { return entered > 0 || !errors.empty() || Unpacks() > 20; });
  InstallJournal::beforeMove = nullptr;
  ASSERT_TRUE(ended);
  EXPECT_EQ(entered, 0);
  ASSERT_EQ(errors.size(), 1u) << "installed " << Unpacks();
  EXPECT_EQ(Unpacks(), GameHotFix::kMaxInstallsPerStart);
  EXPECT_NE(errors[0].find("installs in one start"), std::string::npos) << errors[0];
  const std::string installed = ReadFile(LocalData() / "Version.txt");
  ExpectTheNextStartEntersWith(
      *std::find_if(releases.begin(), releases.end(), [&](const Release& r) { return r.versionText() == installed; }));
}

}  // namespace
}  // namespace skiff::test
