// GameHotFix without a server: the decisions CheckHotFix takes from local content and the
// information block, the version texts it raises, the release address, the listeners it
// removes when it ends, a damaged installed version file, and a shipped package that does not
// unpack.
#include "hotupdate/flow/GameHotFix.h"

#include <gtest/gtest.h>

#include "tests/integration/hotupdate/FlowFixture.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

// Boots a GameHotFix from FlowFixture with chosen local content and an information block, then
// compares the states, version texts, errors and game entries the fixture records. Most flow tests
// prepare the folders first, call Boot, start CheckHotFix and step frames until the game is
// entered or an error is raised. The address, comparison and version text tests set fields and
// call single methods instead. The events are static members of GameHotFix, so the last test
// checks that destroying the component leaves them without listeners.
const Release kInstalled{"1.0.3.7", {{"assetsbundleres/a.u", "a"}}};

class GameHotFixTest : public FlowFixture {};

TEST_F(GameHotFixTest, InstalledContentWithoutAServerEntersTheGameInTheSameCall) {
  Preinstall(kInstalled);
  Boot(Info(""));
  hotFix->CheckHotFix();
  // No frame is stepped between the call and these checks, so the whole decision has to happen
  // inside CheckHotFix.
  EXPECT_EQ(states, (std::vector<int>{0}));
  EXPECT_EQ(entered, 1);
  // The application's version stands before the bar and the installed content's version after it.
  EXPECT_EQ(versions, (std::vector<std::string>{"1.0.0.7|1.0.3.7"}));
  EXPECT_TRUE(Logged("CheckHotFix"));
  EXPECT_TRUE(Logged("SDKInfo.Version:1.0.0.7"));
}

// A value for CheckObb in the information block and the states the flow must then raise.
struct ObbCase {
  const char* name;
  std::string checkObb;
  std::vector<int> states;
};

class GameHotFixObbTest : public GameHotFixTest, public ::testing::WithParamInterface<ObbCase> {};

TEST_P(GameHotFixObbTest, NothingInstalledWaitsForTheExpansionFileOnlyForExactlyTrue) {
  auto info = Info("");
  info["CheckObb"] = GetParam().checkObb;
  Boot(info);
  hotFix->CheckHotFix();
  // Gives the flow a few frames to go on by itself; with nothing installed it must still not enter
  // the game.
  StepFrames(3);
  EXPECT_EQ(states, GetParam().states);
  EXPECT_EQ(entered, 0);
}

// The comparison is case-sensitive: "True" leads to the same states as an empty text.
INSTANTIATE_TEST_SUITE_P(CheckObb, GameHotFixObbTest,
                         ::testing::Values(ObbCase{"True", "true", {0, 2}}, ObbCase{"CapitalT", "True", {0, 0}},
                                           ObbCase{"Absent", "", {0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameHotFixTest, ReleaseAddressAndPatchFolderOfTheApplicationRevision) {
  Boot(Info("http://cdn.example", "1.0.0.7"));
  // Set by hand because CheckHotFix is not run here.
  hotFix->HotFixUrl = "http://cdn.example";
  hotFix->SdkVersion = Version::Parse("1.0.0.7");
  EXPECT_EQ(hotFix->ReleaseVersionUrl(), "http://cdn.example/Debug/Windows/7/Version.txt");
  // The same object now answers with Release instead of Debug, so the setting is read on each call
  // and not kept from Boot.
  AppDefine::GameConfig()->gameToken = 3;
  EXPECT_EQ(hotFix->ReleaseVersionUrl(), "http://cdn.example/Release/Windows/7/Version.txt");
}

TEST_F(GameHotFixTest, CheckVersionFollowsTheReleaseRule) {
  Boot(Info(""));
  struct Row {
    const char* newer;
    const char* older;
    int result;
  };
  for (const Row& row :
       {Row{"1.0.0.4", "1.0.0.3", 1}, Row{"1.1.0.0", "1.0.9.9", 2}, Row{"2.0.0.0", "1.9.0.0", 2},
        Row{"1.0.0.3", "1.0.0.3", 0}, Row{"1.0.0.2", "1.0.0.3", -1}, Row{"", "", 0}, Row{"1.0", "1.0.0", -1}}) {
    EXPECT_EQ(hotFix->CheckVersion(row.newer, row.older), row.result) << row.newer << " vs " << row.older;
  }
  EXPECT_THROW(hotFix->CheckVersion("1.x", "1.0.0.0"), VersionFormatError);
}

TEST_F(GameHotFixTest, VersionTextsWithoutAnApplicationVersion) {
  Boot({});
  hotFix->SdkVersion.reset();
  hotFix->CurrentVersionInfo.reset();
  hotFix->SetVersionInfoAction();
  hotFix->CurrentVersionInfo = VersionInfo{"1.0.5.7"};
  hotFix->SetVersionInfoAction();
  EXPECT_EQ(versions, (std::vector<std::string>{"1.0.0.0|1.0.0.0", "1.0.0.0|1.0.5.7"}));
}

// Content for the installed Version.txt that cannot be used as a version.
struct DamagedCase {
  const char* name;
  std::string content;
};

class GameHotFixDamagedVersionTest : public GameHotFixTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(GameHotFixDamagedVersionTest, CountsAsNothingInstalledAndTheShippedPackageInstallsAgain) {
  const Release shipped{"1.0.2.7", {{"assetsbundleres/a.u", "shipped a"}, {"assetsbundleres/b.u", "shipped b"}}};
  WritePackagedFolder(packaged.path(), shipped);
  Preinstall(kInstalled);
  // Overwrites only the version file; the other installed files stay, so the shipped package has
  // to install over them.
  WriteFile(LocalData() / "Version.txt", GetParam().content);
  Boot(Info(""));
  EXPECT_NO_THROW(hotFix->CheckHotFix());
  // Stops on an error too, so a failing flow shows up in the next check at once instead of running
  // to the frame limit.
  ASSERT_TRUE(StepUntil([&] { return entered > 0 || !errors.empty(); }));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(InstalledDifference(LocalData(), shipped), "");
  EXPECT_EQ(ReadFile(LocalData() / "Version.txt.bad"), GetParam().content) << "kept for diagnosis";
  EXPECT_TRUE(Logged("Version.txt.bad"));
  EXPECT_EQ(states, (std::vector<int>{0, 0, 1, 4})) << "the first-run path";
}

// The cases fail at different depths: text that is no JSON, JSON of the wrong shape, a version of
// the wrong type, and a proper string whose "x" is not a number.
INSTANTIATE_TEST_SUITE_P(Contents, GameHotFixDamagedVersionTest,
                         ::testing::Values(DamagedCase{"NotJson", "garbage\x01"}, DamagedCase{"NotAnObject", "[1,2]"},
                                           DamagedCase{"VersionNotAString", R"({"Version": 7})"},
                                           DamagedCase{"VersionNotAVersion", R"({"Version": "1.x.0"})"},
                                           DamagedCase{"Empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameHotFixTest, AShippedPackageThatDoesNotUnpackStopsWithAnErrorAndARetryInstallsIt) {
  const Release shipped{"1.0.2.7", {{"assetsbundleres/a.u", "shipped a"}}};
  WritePackagedFolder(packaged.path(), shipped);
  const std::string package = ReadFile(packaged.path() / "assets.upk");
  // Half the package is still a file that can be copied, so the failure comes while unpacking the
  // copy in the staging folder, which is the path the error names.
  WriteFile(packaged.path() / "assets.upk", package.substr(0, package.size() / 2));
  Boot(Info(""));
  hotFix->CheckHotFix();
  ASSERT_TRUE(StepUntil([&] { return !errors.empty(); }));
  // Further frames show that the flow stays stopped: it neither repeats the error nor tries again
  // without Retry.
  StepFrames(5);
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 matches only at the start, so this is a prefix test; the reason after
  // the colon is left open.
  EXPECT_EQ(errors[0].rfind("Cannot unpack " + (Staging() / "assets.upk").string() + ": ", 0), 0u) << errors[0];
  EXPECT_EQ(entered, 0);
  // Without a version file the local folder does not pass for an installed release.
  EXPECT_FALSE(fs::exists(LocalData() / "Version.txt"));

  // The whole package must be back before Retry. That the install then succeeds shows Retry does
  // not reuse the truncated copy in staging.
  WriteFile(packaged.path() / "assets.upk", package);
  hotFix->Retry();
  ASSERT_TRUE(StepUntil([&] { return entered > 0; }));
  EXPECT_EQ(InstalledDifference(LocalData(), shipped), "");
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(GameHotFixTest, RetryDoesNothingUnlessTheFlowStoppedOnAnError) {
  Preinstall(kInstalled);
  Boot(Info(""));
  hotFix->CheckHotFix();
  ASSERT_EQ(entered, 1);
  // The flow has already ended by entering the game; a second run here would raise the entry count
  // to 2.
  hotFix->Retry();
  StepFrames(3);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(states, (std::vector<int>{0}));
}

TEST_F(GameHotFixTest, DestroyRemovesTheListenersButARefusedDuplicateDoesNot) {
  Boot(Info(""));
  // The first instance is still alive, so this component is refused and must not replace it.
  auto* duplicate = engine::SceneObject::Create("Other")->AddComponent<GameHotFix>();
  StepFrames(1);  // the duplicate is destroyed at the end of the frame
  EXPECT_EQ(GameHotFix::Instance(), hotFix);
  // A count of 1 means the duplicate neither left a listener behind nor took away an existing one
  // when it was destroyed.
  EXPECT_EQ(GameHotFix::OnEnterGame.Count(), 1);
  EXPECT_EQ(GameHotFix::GetHotFixAssetAction.Count(), 1);
  (void)duplicate;
  // Destroys within the call, so the counts can be read without stepping a frame.
  engine::DestroyImmediate(&hotFix->sceneObject());
  for (int count : {GameHotFix::OnEnterGame.Count(), GameHotFix::SetHotFixUIShow.Count(),
                    GameHotFix::SetVersionInfo.Count(), GameHotFix::GetAssetsProgress.Count(),
                    GameHotFix::GetHotFixAssetAction.Count(), GameHotFix::OnHotFixError.Count()}) {
    EXPECT_EQ(count, 0);
  }
}

}  // namespace
}  // namespace skiff::test
