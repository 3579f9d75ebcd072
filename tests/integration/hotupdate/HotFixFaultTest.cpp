// The flow against a misbehaving content server (FaultServer): cut connections resume and the
// install ends byte-identical, a server that keeps failing exhausts the download, a bad digest
// file stops after four downloads with a message, and signed releases are installed only with
// a valid signature over the release documents.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "hotupdate/signature/ReleaseSignature.h"
#include "hotupdate/transfer/DownLoadUtil.h"
#include "tests/integration/hotupdate/FlowFixture.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

// Namespace-scope constants in one file are initialized in order of definition, so kFirst has to
// stay above kSecond, which is built from it.
const Release kFirst{"1.0.1.7", SomeAssets("first", 6, 2000)};
// The replaced asset is 60,000 bytes so that the package runs past the largest cut used below,
// 30,000 bytes. With a package shorter than that, the cut would no longer interrupt the transfer.
const Release kSecond = kFirst.Next("1.0.2.7", {{"assetsbundleres/g1/a1.u", AssetBytes("big", 60'000)}});

// Starts each test with the first release installed locally and the patch to the second one
// published on disk. No server runs yet, so a test can still alter the patch folder or queue
// faults before the flow makes its first request.
class HotFixFaultTest : public FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    Preinstall(kFirst);
    ServerTree tree(serverRoot.path(), "Debug");
    tree.AnnounceRelease(7, kSecond.version);
    // Publishes the step from build 1 to build 2 as folder 7/2_1, and keeps its path so that tests
    // can replace the digest file or sign the documents in it.
    patchFolder = tree.PublishPatch(7, 2, 1, kFirst, kSecond);
  }
  // The flow asks the package's length once for each question; every other request of the
  // package is a transfer.
  int PackageDownloads(const FaultServer& server) const {
    int count = 0;
    for (const auto& r : server.requests())
      if (r.path.ends_with("/assets.upk")) ++count;
    // Five package requests after one question give 5 - 1 = 4 transfers. The cast keeps the
    // subtraction signed.
    return count - static_cast<int>(asked.size());
  }
  // Boot comes first because it creates hotFix and attaches the recorders that the assertions
  // read. Faults must be queued before this call, and the caller then steps frames until the flow
  // enters the game or reports an error.
  void Start(const FaultServer& server) {
    Boot(Info(server.url("")));
    hotFix->CheckHotFix();
  }
  // The platform is spelled out here while the published folders use kPlatform, so the two must
  // agree for the expected messages to match.
  std::string PackageUrl(const FaultServer& server) const { return server.url("/Debug/Windows/7/2_1/assets.upk"); }

  fs::path patchFolder;
};

struct CutCase {
  const char* name;
  std::vector<Fault> packageFaults;  // faults of the package transfers, in order
};

class HotFixCutTest : public HotFixFaultTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(HotFixCutTest, ACutDownloadResumesAndInstallsByteIdentical) {
  FaultServer server(serverRoot.path());
  // The release version, then the length probe of the download; then the transfers.
  server.PushFault(Fault{});
  server.PushFault(Fault{});
  // Faults are taken one per request, in order, so an additional request ahead of the transfers
  // would shift every cut onto the wrong one. Once the queue is empty the server's default answer
  // applies, which lets the final transfer complete.
  for (const auto& fault : GetParam().packageFaults) server.PushFault(fault);
  Start(server);
  ASSERT_TRUE(StepUntil([&] { return entered > 0; }));
  EXPECT_EQ(InstalledDifference(LocalData(), kSecond), "");
  const auto requests = server.requests();
  // One ranged request is enough. Without this check a client that restarted from byte 0 after
  // each cut would also pass the comparison above.
  bool resumed = false;
  for (const auto& r : requests)
    if (r.path.ends_with("/assets.upk") && r.header("Range")) resumed = true;
  EXPECT_TRUE(resumed) << "a later transfer asks for the rest with a range";
}

// In the last case the transfer is cut after 5000 bytes, the next after 100, and the third gets
// the whole body although it asked for a range. Appending that body to the kept part would corrupt
// the package, so the byte comparison also covers starting the file over.
INSTANTIATE_TEST_SUITE_P(Cuts, HotFixCutTest,
                         ::testing::Values(CutCase{"AfterOneByte", {Fault::CutAfterBytes(1)}},
                                           CutCase{"AfterOneBlock", {Fault::CutAfterBytes(1024)}},
                                           CutCase{"Midway", {Fault::CutAfterBytes(30'000)}},
                                           CutCase{"TwiceThenWholeBodyForTheRange",
                                                   {Fault::CutAfterBytes(5000), Fault::CutAfterBytes(100),
                                                    Fault::IgnoreRangeHeader()}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HotFixFaultTest, AServerThatKeepsFailingExhaustsTheDownloadAndStopsWithAnError) {
  FaultServer server(serverRoot.path());
  server.PushFault(Fault{});  // the release version
  server.PushFault(Fault{});  // the package's length
  // Takes effect after the two plain answers are used up, so every transfer gets a 500 while the
  // version check and the length probe succeed.
  server.SetDefaultFault(Fault::AnswerStatus(500));
  Start(server);
  ASSERT_TRUE(StepUntil([&] { return !errors.empty(); }));
  // Further frames give a second error or a late entry the chance to show up; the exact comparison
  // of errors below would then fail.
  StepFrames(10);
  const std::string message = "Can't get " + PackageUrl(server) + ", Please check CDN Server.";
  EXPECT_TRUE(Logged(message));
  EXPECT_EQ(errors, (std::vector<std::string>{message}));
  EXPECT_EQ(PackageDownloads(server), DownLoadUtil::kMaxAttempts);
  EXPECT_EQ(entered, 0);
  EXPECT_EQ(InstalledDifference(LocalData(), kFirst), "");
}

TEST_F(HotFixFaultTest, RetryStartsAgainFromTheVersionCheckAndResumesThePartialDownload) {
  FaultServer server(serverRoot.path());
  server.PushFault(Fault{});                       // the release version
  server.PushFault(Fault{});                       // the package's length
  server.PushFault(Fault::CutAfterBytes(30'000));  // the first transfer leaves a part
  // The remaining attempts get a 500, which ends the download in an error while the 30,000 bytes
  // already received stay on disk.
  server.SetDefaultFault(Fault::AnswerStatus(500));
  Start(server);
  ASSERT_TRUE(StepUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(entered, 0);
  server.SetDefaultFault(Fault{});
  // Taken before Retry, this is the index of the retry's first request: before is the version
  // check, before + 1 the length probe and before + 2 the transfer.
  const std::size_t before = server.requests().size();
  hotFix->Retry();
  ASSERT_TRUE(StepUntil([&] { return entered > 0; }));
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(InstalledDifference(LocalData(), kSecond), "");
  const auto requests = server.requests();
  ASSERT_GT(requests.size(), before + 2);
  EXPECT_TRUE(requests[before].path.ends_with("/7/Version.txt")) << "again from the version check";
  // The part holds bytes 0 to 29999, so the rest starts at 30000. This also shows that the failed
  // answers in between added nothing to the part.
  EXPECT_EQ(requests[before + 2].header("Range"), "bytes=30000-") << "the part was kept";
  EXPECT_EQ(asked.size(), 2u) << "the retry asks again";
}

TEST_F(HotFixFaultTest, ABadDigestFileStopsAfterFourDownloads) {
  // Each transfer completes but the package fails its digest check, so this exercises the limit on
  // whole downloads rather than the limit on attempts within one.
  WriteFile(patchFolder / "md5.txt", std::string(32, '0'));
  FaultServer server(serverRoot.path());
  Start(server);
  ASSERT_TRUE(StepUntil([&] { return !errors.empty(); }));
  StepFrames(10);
  const std::string message = "Package digest mismatch: " + PackageUrl(server);
  EXPECT_EQ(errors, (std::vector<std::string>{message}));
  EXPECT_TRUE(Logged(message));
  EXPECT_EQ(PackageDownloads(server), GameHotFix::kMaxPackageDownloads);
  EXPECT_EQ(asked.size(), 1u) << "re-downloads ask nothing";
  EXPECT_EQ(entered, 0);
  EXPECT_FALSE(fs::exists(Staging() / "assets.upk")) << "the refused package is deleted";
  EXPECT_EQ(InstalledDifference(LocalData(), kFirst), "");
}

// ---- signed releases

struct SignatureCase {
  const char* name;
  // Puts the patch folder into the state under test before the server starts. The key passed in is
  // the one whose public half the build settings will carry.
  std::function<void(const fs::path& folder, const ReleaseKeyPair& key)> prepare;
  bool installs;
  const char* reason;  // logged for each refused download
};

// What the patch folder 7/2_1 is signed for: the step from build 1 to the second release.
const ReleaseIdentity kPatchIdentity{"Debug", kPlatform, 7, 1, kSecond.version};

class HotFixSignatureTest : public HotFixFaultTest, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(HotFixSignatureTest, APackageIsInstalledOnlyWithAValidSignature) {
  const SignatureCase& c = GetParam();
  const ReleaseKeyPair key = ReleaseSignature::GenerateKeyPair();
  c.prepare(patchFolder, key);
  // The announcement is signed in every case: what is tried here is the folder's signature.
  const fs::path announcement = serverRoot.path() / "Debug" / kPlatform / "7" / "Version.txt";
  // Signs the bytes as published. The identity has no starting build, unlike kPatchIdentity,
  // because an announcement is not tied to the step from one particular build.
  WriteFile(announcement.string() + ".sig",
            ReleaseSignature::SignAnnouncement(key.privatePem, ReadFile(announcement),
                                               {"Debug", kPlatform, 7, std::nullopt, kSecond.version}));
  // The override starts again from the committed settings, so the AllowUnsignedReleases value set
  // in SetUp does not carry over. It must be in force before Start.
  UseBuildSettings({{"ReleasePublicKey", key.publicPem}});
  RuntimeDebug::IsEnable = false;  // as in a release build: the reasons still reach the log
  FaultServer server(serverRoot.path());
  Start(server);
  // Waiting for either outcome lets a case that ends the wrong way fail on the assertions below
  // instead of running into the time bound.
  ASSERT_TRUE(StepUntil([&] { return entered > 0 || !errors.empty(); }));
  if (c.installs) {
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(InstalledDifference(LocalData(), kSecond), "");
  } else {
    EXPECT_EQ(entered, 0);
    EXPECT_EQ(errors, (std::vector<std::string>{"Package signature invalid: " + PackageUrl(server)}));
    // A refused signature uses up the same number of downloads as a bad digest, and the installed
    // release stays as it was.
    EXPECT_EQ(PackageDownloads(server), GameHotFix::kMaxPackageDownloads);
    EXPECT_EQ(InstalledDifference(LocalData(), kFirst), "");
    EXPECT_TRUE(Logged(PackageUrl(server) + ": " + c.reason));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signatures, HotFixSignatureTest,
    ::testing::Values(SignatureCase{"SignedWithTheReleaseKey",
                                    [](const fs::path& f, const ReleaseKeyPair& k) {
                                      ReleaseSignature::SignFolder(k.privatePem, f.string(), kPatchIdentity);
                                    },
                                    true, ""},
                      SignatureCase{"SignedWithAnotherKey",
                                    [](const fs::path& f, const ReleaseKeyPair&) {
                                      // The signature is well formed, but its key pair is created
                                      // on the spot and its public half never reaches the build
                                      // settings.
                                      ReleaseSignature::SignFolder(ReleaseSignature::GenerateKeyPair().privatePem,
                                                                   f.string(), kPatchIdentity);
                                    },
                                    false, "bad signature: md5.txt.sig does not match what it signs"},
                      SignatureCase{"NoSignature", [](const fs::path&, const ReleaseKeyPair&) {}, false,
                                    "missing signature: md5.txt.sig"},
                      SignatureCase{"RecordsChangedAfterSigning",
                                    [](const fs::path& f, const ReleaseKeyPair& k) {
                                      ReleaseSignature::SignFolder(k.privatePem, f.string(), kPatchIdentity);
                                      // Must follow the signing, otherwise the swapped records
                                      // would be covered by a valid signature. The expected reason
                                      // names md5.txt.sig because that one signature covers the
                                      // records as well as the digest.
                                      WriteFile(f / "AssetRecords.json", "{\"records\":\"swapped\"}");
                                    },
                                    false, "bad signature: md5.txt.sig does not match what it signs"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace skiff::test
