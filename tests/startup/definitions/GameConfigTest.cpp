// GameConfig: defaults, the token families, JSON in and out, and loading from a folder.
#include "startup/definitions/GameConfig.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "startup/definitions/iOSConfig.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

// GameConfig and iOSConfig are checked as plain values that go to JSON text and come back equal.
// Members missing from the text keep their defaults, which is why an empty object equals a
// default-constructed config. Wrong types and broken text raise an error instead of being
// converted. Loading from a folder adds one rule: an absent file means defaults, but a damaged one
// is an error.
TEST(GameConfig, Defaults) {
  const GameConfig config;
  EXPECT_EQ(config.GameVersion, "1.0.0.0");
  EXPECT_EQ(config.gameToken, 0);
  EXPECT_EQ(config.Language, 0);
  EXPECT_EQ(config.versionCode, 0);
  EXPECT_TRUE(config.isForceDownloadLTTaskConfig);
  EXPECT_EQ(GameConfig::FromJson("{}"), config);
}

struct TokenCase {
  int gameToken;
  int family;
  const char* text;
};

class GameConfigToken : public ::testing::TestWithParam<TokenCase> {};

// Two neighbouring tokens share a family: 0 and 1 give family 0, "Debug", while 2 and 3 give
// family 1, "Release".
TEST_P(GameConfigToken, Family) {
  GameConfig config;
  config.gameToken = GetParam().gameToken;
  EXPECT_EQ(config.GetGameToken(), GetParam().family);
  EXPECT_EQ(config.GetGameTokenString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, GameConfigToken,
                         ::testing::Values(TokenCase{0, 0, "Debug"}, TokenCase{1, 0, "Debug"},
                                           TokenCase{2, 1, "Release"}, TokenCase{3, 1, "Release"}));

TEST(GameConfig, JsonRoundTripAndPartialMembers) {
  // Each member gets a value other than its default, so one dropped by ToJson or FromJson breaks
  // the equality.
  GameConfig config;
  config.GameVersion = "2.0.1.7";
  config.gameToken = 3;
  config.Language = 2;
  config.versionCode = 41;
  config.isForceDownloadLTTaskConfig = false;
  EXPECT_EQ(GameConfig::FromJson(config.ToJson()), config);

  const GameConfig partial = GameConfig::FromJson(R"({"gameToken": 2, "unknown": [1]})");
  EXPECT_EQ(partial.gameToken, 2);
  EXPECT_EQ(partial.GameVersion, "1.0.0.0");
}

class GameConfigRefused : public ::testing::TestWithParam<const char*> {};

TEST_P(GameConfigRefused, Throws) { EXPECT_THROW(GameConfig::FromJson(GetParam()), GameConfigError); }

// Integers have to be whole and fit: 2.5 and 4294967296 (2 to the 32nd, which would wrap to 0 in
// 32 bits) are refused rather than cut down. The exponent in the last case overflows a double
// while the text is still being parsed, and that too has to arrive as GameConfigError.
INSTANTIATE_TEST_SUITE_P(Cases, GameConfigRefused,
                         ::testing::Values("", "{", "[]", R"({"gameToken": "2"})", R"({"gameToken": 2.5})",
                                           R"({"gameToken": 4294967296})", R"({"GameVersion": 1})",
                                           R"({"isForceDownloadLTTaskConfig": 1})", R"({"versionCode": 9E99999999})"));

TEST(GameConfig, LoadFromFolder) {
  test::TempDir dir;
  EXPECT_EQ(GameConfig::LoadFromFolder(dir.path()), GameConfig{});  // absent: defaults

  dir.Write("GameConfig.json", R"({"GameVersion": "3.1.0.0", "gameToken": 1})");
  const GameConfig loaded = GameConfig::LoadFromFolder(dir.path());
  EXPECT_EQ(loaded.GameVersion, "3.1.0.0");
  EXPECT_EQ(loaded.gameToken, 1);

  dir.Write("GameConfig.json", R"({"gameToken": true})");
  // Caught by hand because the message matters as well as the type: it has to name the file that
  // could not be read.
  try {
    GameConfig::LoadFromFolder(dir.path());
    FAIL() << "a damaged GameConfig.json was accepted";
  } catch (const GameConfigError& error) {
    EXPECT_NE(std::string(error.what()).find("GameConfig.json"), std::string::npos);
  }
  // LoadFile is strict where LoadFromFolder is lenient: a missing file throws here.
  EXPECT_THROW(GameConfig::LoadFile(dir.path() / "missing.json"), GameConfigError);
}

TEST(iOSConfig, DefaultsEmptyAndRoundTrip) {
  const iOSConfig empty = iOSConfig::FromJson("{}");
  EXPECT_EQ(empty, iOSConfig{});
  EXPECT_TRUE(empty.frameworks.empty());

  iOSConfig config;
  config.sdkName = "sdk";
  config.frameworks = {"UIKit.framework", "StoreKit.framework"};
  config.otherFiles = {"a.plist"};
  config.BundleIdentifier = "com.example.game";
  EXPECT_EQ(iOSConfig::FromJson(config.ToJson()), config);
  // ordered_json keeps the order of the text. A plain json object would sort its keys and hide the
  // order in which ToJson wrote them.
  const auto keys = nlohmann::ordered_json::parse(config.ToJson());
  EXPECT_EQ(keys.begin().key(), "sdkName");
  EXPECT_EQ((--keys.end()).key(), "BundleIdentifier");

  // A list member given as text and a text member given as a list are both refused.
  EXPECT_THROW(iOSConfig::FromJson(R"({"frameworks": "UIKit"})"), std::runtime_error);
  EXPECT_THROW(iOSConfig::FromJson(R"({"libDir": [1]})"), std::runtime_error);
}

}  // namespace
}  // namespace skiff::test
