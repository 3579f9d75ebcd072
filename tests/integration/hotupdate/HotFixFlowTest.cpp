// The hot-update flow end to end against nginx serving the content-server layout: the first run
// from the shipped package, patches (one, and a chain of two), the full package of a first install
// from the server, the release rule (same or older enters, major or minor higher stops), and the
// channel folder chosen by gameToken.
#include <gtest/gtest.h>

#include "tests/integration/hotupdate/FlowFixture.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

const Release kFirst{"1.0.1.7", SomeAssets("first", 12, 3000)};

class HotFixFlowTest : public FlowFixture {
 protected:
  // Matches a plain substring of each log line, so callers pass enough of the path, slashes
  // included, to tell one folder from another.
  bool AccessLogHas(const NginxServer& server, const std::string& path) const {
    for (const auto& line : server.AccessLog())
      if (line.find(path) != std::string::npos) return true;
    return false;
  }
  // Holds only after a completed install: the journal and the Install folder must both be gone.
  // The staged assets.upk is left out because it may stay.
  void ExpectNoInstallLeftovers() const {
    EXPECT_FALSE(fs::exists(Staging() / "install.journal"));
    EXPECT_FALSE(fs::exists(Staging() / "Install"));
  }
};

TEST_F(HotFixFlowTest, FirstRunFromTheShippedPackageWithoutAServer) {
  WritePackagedFolder(packaged.path(), kFirst);
  Boot(Info(""));
  hotFix->CheckHotFix();
  // ASSERT rather than EXPECT: if the flow never enters, the test ends here instead of judging a
  // half-finished run.
  ASSERT_TRUE(StepUntil([&] { return entered > 0; }));
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(InstalledDifference(LocalData(), kFirst), "");
  // 4 is the unpack. 3 is absent here and shows up only once a package comes from the server, as
  // in the patch test below.
  EXPECT_EQ(states, (std::vector<int>{0, 0, 1, 4}));
  ASSERT_FALSE(fractions.empty());
  EXPECT_FLOAT_EQ(fractions.back(), 1.0f) << "the unpack's last progress comes before the install";
  EXPECT_TRUE(fs::exists(Staging() / "assets.upk")) << "the staged package stays";
  ExpectNoInstallLeftovers();
  EXPECT_EQ(versions.back(), "1.0.0.7|1.0.0.7") << "nothing was installed when the versions were read";
}

TEST_F(HotFixFlowTest, FirstRunThenOnePatchFromTheServer) {
  // One entry carries changed bytes and the other sits under a new path, so the comparison at the
  // end covers replacing as well as adding.
  const Release second = kFirst.Next("1.0.2.7", {{"assetsbundleres/g1/a1.u", AssetBytes("changed", 5000)},
                                                 {"assetsbundleres/new/added.u", AssetBytes("added", 700)}});
  WritePackagedFolder(packaged.path(), kFirst);
  ServerTree tree(serverRoot.path(), "Debug");
  tree.AnnounceRelease(7, second.version);
  tree.PublishPatch(7, 2, 1, kFirst, second);
  NginxServer nginx(serverRoot.path());
  Boot(Info(nginx.url("")));
  hotFix->CheckHotFix();
  ASSERT_TRUE(StepUntil([&] { return entered > 0; }));
  EXPECT_EQ(InstalledDifference(LocalData(), second), "");
  // Unpacking the shipped package raises no question; the single one is for the server's patch.
  // The assertion also guards the index below.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], nginx.url("/Debug/Windows/7/2_1/assets.upk"));
  EXPECT_EQ(hotFix->HotFixToken, "7/2_1");
  // The first 4 unpacks the shipped package, then 3 and the second 4 belong to the downloaded
  // patch.
  EXPECT_EQ(states, (std::vector<int>{0, 0, 1, 4, 3, 4}));
  EXPECT_EQ(versions.back(), "1.0.0.7|1.0.2.7");
  ExpectNoInstallLeftovers();
}

TEST_F(HotFixFlowTest, AChainOfTwoPatchesIsAppliedOneAfterAnother) {
  const Release second = kFirst.Next("1.0.2.7", {{"assetsbundleres/g0/a0.u", AssetBytes("two", 4000)}});
  // a0.u changes in both steps, so order shows in the result: if 3_1 were applied last, the "two"
  // bytes would remain instead of "three-a0".
  const Release third = second.Next("1.0.3.7", {{"assetsbundleres/g2/a2.u", AssetBytes("three", 4100)},
                                                {"assetsbundleres/g0/a0.u", AssetBytes("three-a0", 100)}});
  Preinstall(kFirst);
  ServerTree tree(serverRoot.path(), "Debug");
  tree.AnnounceRelease(7, third.version);
  // Folders are named after the announced build and the installed one: 3_1 steps to 2, 3_2 to 3.
  tree.PublishPatch(7, 3, 1, kFirst, second);
  tree.PublishPatch(7, 3, 2, second, third);
  NginxServer nginx(serverRoot.path());
  Boot(Info(nginx.url("")));
  hotFix->CheckHotFix();
  ASSERT_TRUE(StepUntil([&] { return entered > 0; }));
  EXPECT_EQ(InstalledDifference(LocalData(), third), "");
  // Comparing the whole list checks order and count together: each patch is asked about
  // separately, 3_1 first.
  EXPECT_EQ(asked, (std::vector<std::string>{nginx.url("/Debug/Windows/7/3_1/assets.upk"),
                                             nginx.url("/Debug/Windows/7/3_2/assets.upk")}));
  // The game is entered once, after the last patch, not between the two.
  EXPECT_EQ(entered, 1);
}

TEST_F(HotFixFlowTest, NothingInstalledNorShippedFetchesTheFullPackage) {
  ServerTree tree(serverRoot.path(), "Debug");
  tree.AnnounceRelease(7, kFirst.version);
  tree.PublishFull(kFirst);
  NginxServer nginx(serverRoot.path());
  Boot(Info(nginx.url("")));
  hotFix->CheckHotFix();
  ASSERT_TRUE(StepUntil([&] { return entered > 0; }));
  ASSERT_EQ(asked.size(), 1u);
  // Folder, token and file name are joined with slashes, so an empty token leaves two in a row.
  EXPECT_EQ(asked[0], nginx.url("/Debug/Windows//assets.upk")) << "the empty token segment";
  EXPECT_EQ(hotFix->HotFixToken, "");
  EXPECT_EQ(InstalledDifference(LocalData(), kFirst), "");
  EXPECT_TRUE(Logged("GetLastVersion Path：" + nginx.url("/Debug/Windows/7/Version.txt")));
}

TEST_F(HotFixFlowTest, NoServerAndNothingShippedStopsWithAMessage) {
  Boot(Info(""));
  hotFix->CheckHotFix();
  // The text is compared letter for letter with what the flow logs, so both spellings must change
  // together.
  ASSERT_TRUE(StepUntil([&] { return Logged("Horfix url is enpty"); }));
  // The extra frames give a late entry the chance to show before the count is checked.
  StepFrames(5);
  EXPECT_EQ(entered, 0);
  EXPECT_FALSE(fs::exists(LocalData() / "Version.txt"));
}

// The name becomes the suffix of the generated test, so it must be unique and made of characters
// valid in a test name.
struct ReleaseCase {
  const char* name;
  std::string announced;
  bool enters;
  bool logsApplicationUpdate;
};

class HotFixReleaseRuleTest : public HotFixFlowTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(HotFixReleaseRuleTest, InstalledContentAgainstTheAnnouncedRelease) {
  const ReleaseCase& c = GetParam();
  Preinstall(kFirst);
  // The temporary is gone after this statement, but the files it wrote stay for nginx to serve.
  ServerTree(serverRoot.path(), "Debug").AnnounceRelease(7, c.announced);
  NginxServer nginx(serverRoot.path());
  Boot(Info(nginx.url("")));
  hotFix->CheckHotFix();
  // Waits for either outcome, so a wrong decision fails in the checks below and not as a time-out.
  ASSERT_TRUE(StepUntil([&] { return entered > 0 || Logged("TODO :此处需要补齐"); }));
  StepFrames(5);
  EXPECT_EQ(entered, c.enters ? 1 : 0);
  EXPECT_EQ(Logged("TODO :此处需要补齐"), c.logsApplicationUpdate);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(InstalledDifference(LocalData(), kFirst), "");
}

INSTANTIATE_TEST_SUITE_P(Releases, HotFixReleaseRuleTest,
                         ::testing::Values(ReleaseCase{"Same", "1.0.1.7", true, false},
                                           ReleaseCase{"OlderBuild", "1.0.0.7", true, false},
                                           ReleaseCase{"MinorHigher", "1.1.0.7", false, true},
                                           ReleaseCase{"MajorHigher", "2.0.0.7", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ChannelCase {
  const char* name;
  int gameToken;
  std::string channel;
};

class HotFixChannelTest : public HotFixFlowTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(HotFixChannelTest, GameTokenFromTheConfigurationPicksTheChannelFolder) {
  const ChannelCase& c = GetParam();
  Preinstall(kFirst);
  WriteFile(packaged.path() / "GameConfig.json", "{\"gameToken\":" + std::to_string(c.gameToken) + "}");
  // Only the expected channel's folder is published; a flow that picked the other one would get a
  // 404 and never enter.
  ServerTree(serverRoot.path(), c.channel).AnnounceRelease(7, kFirst.version);
  NginxServer nginx(serverRoot.path());
  Boot(Info(nginx.url("")));
  // Must come before CheckHotFix, which starts the request whose address depends on the token.
  AppDefine::SetGameConfig(std::make_shared<GameConfig>(GameConfig::LoadFromFolder(packaged.path())));
  hotFix->CheckHotFix();
  ASSERT_TRUE(StepUntil([&] { return entered > 0; }));
  EXPECT_TRUE(AccessLogHas(nginx, "/" + c.channel + "/Windows/7/Version.txt"));
}

INSTANTIATE_TEST_SUITE_P(Channels, HotFixChannelTest,
                         ::testing::Values(ChannelCase{"DebugToken", 1, "Debug"},
                                           ChannelCase{"ReleaseToken", 2, "Release"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HotFixFlowTest, AnUnreachableReleaseFileStopsTheFlowWithAnErrorThatARetryGetsPast) {
  Preinstall(kFirst);
  NginxServer nginx(serverRoot.path());  // nothing announced: 404
  Boot(Info(nginx.url("")));
  hotFix->CheckHotFix();
  ASSERT_TRUE(StepUntil([&] { return !errors.empty(); }));
  // Keeps stepping after the error, so the count of one below also shows that the flow does not
  // report it again.
  StepFrames(30);
  const std::string address = nginx.url("/Debug/Windows/7/Version.txt");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("The content server cannot be reached: " + address), std::string::npos) << errors[0];
  EXPECT_TRUE(Logged(errors[0])) << "the log line stays";
  EXPECT_EQ(entered, 0);
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(hotFix->stoppedOnError());

  // Published while nginx is running: the retry's request finds the file without a server restart.
  ServerTree(serverRoot.path(), "Debug").AnnounceRelease(7, kFirst.version);
  hotFix->Retry();
  ASSERT_TRUE(StepUntil([&] { return entered > 0; }));
  // The list was not cleared, so one entry means the retry added none.
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(states, (std::vector<int>{0, 0})) << "the retry starts again from the version check";
}

TEST_F(HotFixFlowTest, AnEmptyOrUnreadableReleaseFileEndsTheFlowWithAnError) {
  Preinstall(kFirst);
  NginxServer nginx(serverRoot.path());
  const fs::path releaseFile = serverRoot.path() / "Debug" / "Windows" / "7" / "Version.txt";
  // Three ways to be unreadable: no content, valid JSON that is not an object, and an object whose
  // version is not numeric.
  for (const std::string text : {"", "[1,2]", "{\"Version\":\"1.x\"}"}) {
    SCOPED_TRACE(text);
    WriteFile(releaseFile, text);
    // Without this, the wait below would end at once on the previous round's error.
    errors.clear();
    engine::Engine::Instance().Reset();
    Boot(Info(nginx.url("")));
    hotFix->CheckHotFix();
    ASSERT_TRUE(StepUntil([&] { return !errors.empty(); }));
    EXPECT_NE(
        errors[0].find("The release version file " + nginx.url("/Debug/Windows/7/Version.txt") + " cannot be read"),
        std::string::npos)
        << errors[0];
    EXPECT_EQ(entered, 0);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(Exceptions().empty()) << "the flow's error, not an unhandled exception";
  }
}

TEST_F(HotFixFlowTest, DecliningTheDownloadStopsTheFlow) {
  const Release second = kFirst.Next("1.0.2.7", {{"assetsbundleres/g1/a1.u", "x"}});
  Preinstall(kFirst);
  ServerTree tree(serverRoot.path(), "Debug");
  tree.AnnounceRelease(7, second.version);
  tree.PublishPatch(7, 2, 1, kFirst, second);
  NginxServer nginx(serverRoot.path());
  // Set before the flow starts, so the answer is in place when the question comes.
  acceptDownloads = false;
  Boot(Info(nginx.url("")));
  hotFix->CheckHotFix();
  ASSERT_TRUE(StepUntil([&] { return !asked.empty(); }));
  // Time for a download to begin if the refusal were ignored; checking right after the question
  // would prove little.
  StepFrames(30);
  EXPECT_EQ(entered, 0);
  // Only the package's length was asked, before the question: nothing was downloaded.
  EXPECT_FALSE(fs::exists(Staging() / "assets.upk"));
  EXPECT_FALSE(fs::exists(Staging() / "assets.temp"));
  EXPECT_EQ(InstalledDifference(LocalData(), kFirst), "");
}

}  // namespace
}  // namespace skiff::test
