// Build settings: the compiled-in default is the project's config file, a file named by
// SKIFF_BUILD_SETTINGS replaces it, malformed settings are refused with a clear message, and
// the layer names and sorting layers they give are what the engine uses.
#include "startup/definitions/BuildSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/Layer.h"
#include "engine/Sorting.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

// Keeps the tests independent of the caller's environment and of each other. The override
// variable, the settings in force and the engine's layer tables all belong to the whole process.
class BuildSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable is removed along with the settings in force, so the next Get starts from the
    // compiled-in default unless the test names a file first.
    unsetenv("SKIFF_BUILD_SETTINGS");
    BuildSettings::ResetForTests();
  }
  void TearDown() override {
    unsetenv("SKIFF_BUILD_SETTINGS");
    BuildSettings::ResetForTests();
    // ApplyLayers writes into the engine's static tables, which resetting the settings alone would
    // not restore.
    engine::LayerNames::Reset();
    engine::SortingLayer::Reset();
  }
};

// Reads the config file from the source tree at run time, so that it can be compared with the copy
// built into the program. SKIFF_SOURCE_DIR must name that tree.
std::string ProjectSettingsText() {
  const char* source = std::getenv("SKIFF_SOURCE_DIR");
  EXPECT_NE(source, nullptr);
  return test::ReadFile(std::filesystem::path(source) / "config" / "build-settings.json");
}

TEST_F(BuildSettingsTest, DefaultIsTheProjectConfigFile) {
  // The second argument is a label for the source of the text; error messages quote it, as the
  // refusal tests check.
  const BuildSettings fromFile = BuildSettings::Parse(ProjectSettingsText(), "config");
  const BuildSettings& inForce = BuildSettings::Get();
  EXPECT_EQ(inForce.AssetSecretKey, fromFile.AssetSecretKey);
  EXPECT_EQ(inForce.LuaScrambleKey, fromFile.LuaScrambleKey);
  EXPECT_EQ(inForce.AssetSecretKey.size(), 16u);
}

TEST_F(BuildSettingsTest, EnvironmentNamesAnotherFile) {
  test::TempDir dir;
  const std::string file =
      dir.Write("settings.json", R"({"AssetSecretKey": "abcdefghijklmnop", "LuaScrambleKey": "0001020304a0B0ff"})");
  // Has to come before Get, which decides where the settings are read from. The final 1 overwrites
  // any existing value.
  setenv("SKIFF_BUILD_SETTINGS", file.c_str(), 1);
  const BuildSettings& settings = BuildSettings::Get();
  EXPECT_EQ(settings.AssetSecretKey, "abcdefghijklmnop");
  // Sixteen hexadecimal digits make eight bytes, two digits each and in order. The mixed case is
  // deliberate: a0B0ff must give a0, b0, ff.
  const std::array<std::uint8_t, 8> expected{0x00, 0x01, 0x02, 0x03, 0x04, 0xa0, 0xb0, 0xff};
  EXPECT_EQ(settings.LuaScrambleKey, expected);
  // Neither this member nor the next is in the file, so both are optional and keep their defaults.
  EXPECT_EQ(settings.ReleasePublicKey, "");
  EXPECT_FALSE(settings.AllowUnsignedReleases) << "unsigned downloads are refused unless allowed";
}

TEST_F(BuildSettingsTest, UnsignedReleasesAreAllowedOnlyWhenTheSettingsSaySo) {
  // A fragment without braces, so each case below can append its own flag and close the object.
  const char* keys = R"("AssetSecretKey": "abcdefghijklmnop", "LuaScrambleKey": "0001020304050607")";
  EXPECT_FALSE(BuildSettings::Parse(ProjectSettingsText(), "config").AllowUnsignedReleases);
  EXPECT_FALSE(
      BuildSettings::Parse(std::string("{") + keys + ", \"AllowUnsignedReleases\": false}", "t").AllowUnsignedReleases);
  EXPECT_TRUE(
      BuildSettings::Parse(std::string("{") + keys + ", \"AllowUnsignedReleases\": true}", "t").AllowUnsignedReleases);
}

TEST_F(BuildSettingsTest, MissingOverrideFileIsAnErrorNotTheDefault) {
  setenv("SKIFF_BUILD_SETTINGS", "/nonexistent/skiff-settings.json", 1);
  try {
    // Get must throw here. Falling back to the default would hide a mistyped path, so the message
    // is also required to name the file.
    BuildSettings::Get();
    FAIL() << "a missing settings file was accepted";
  } catch (const BuildSettingsError& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/skiff-settings.json"), std::string::npos);
  }
}

TEST_F(BuildSettingsTest, LoadReadsAFile) {
  test::TempDir dir;
  const std::string file = dir.Write(
      "s.json",
      R"({"AssetSecretKey": "0123456789ABCDEF", "LuaScrambleKey": "ffffffffffffffff", "ReleasePublicKey": "PEM"})");
  // Load takes the path directly and does not need the environment variable.
  const BuildSettings settings = BuildSettings::Load(file);
  EXPECT_EQ(settings.AssetSecretKey, "0123456789ABCDEF");
  EXPECT_EQ(settings.LuaScrambleKey[7], 0xff);
  EXPECT_EQ(settings.ReleasePublicKey, "PEM");
}

TEST_F(BuildSettingsTest, LayerNamesAndSortingLayersAreAppliedToTheEngine) {
  // Layer keys are numbers written as strings, since JSON object keys cannot be numbers. Sorting
  // layers are a plain list, and their order is what gives them values.
  const BuildSettings settings = BuildSettings::Parse(
      R"({"AssetSecretKey": "abcdefghijklmnop", "LuaScrambleKey": "0001020304050607",
          "Layers": {"8": "Enemies", "2": "Offscreen"}, "SortingLayers": ["Back", "Default", "Front"]})",
      "layers.json");
  settings.ApplyLayers();
  EXPECT_EQ(8, engine::LayerMask::NameToLayer("Enemies"));
  EXPECT_EQ(2, engine::LayerMask::NameToLayer("Offscreen"));  // a default renamed
  // Layer 2 was called Hidden by default; renaming it removes the old name, and an unknown name
  // gives -1.
  EXPECT_EQ(-1, engine::LayerMask::NameToLayer("Hidden"));
  // Layer 1 is not mentioned in the settings and keeps its default name, so the given layers are
  // laid over the defaults.
  EXPECT_EQ(1, engine::LayerMask::NameToLayer("UI"));
  // Front is third in the list and gets 2, counted from the first entry and not from Default.
  EXPECT_EQ(2, engine::SortingLayer::GetLayerValueFromName("Front"));

  // Without the members the engine's defaults are back.
  BuildSettings::Parse(R"({"AssetSecretKey": "abcdefghijklmnop", "LuaScrambleKey": "0001020304050607"})", "plain")
      .ApplyLayers();
  // A second ApplyLayers starts again from the defaults and does not add to the first, so layer 8
  // loses its name and layer 2 is Hidden again.
  EXPECT_EQ(-1, engine::LayerMask::NameToLayer("Enemies"));
  EXPECT_EQ(2, engine::LayerMask::NameToLayer("Hidden"));
  EXPECT_EQ(1u, engine::SortingLayer::layers().size());
}

// A settings text that must be refused, with the words its error has to contain.
struct BadSettings {
  const char* text;
  const char* mentions;  // part of the message that says what is wrong
};

class BuildSettingsRefused : public ::testing::TestWithParam<BadSettings> {};

TEST_P(BuildSettingsRefused, WithAMessageThatSaysWhy) {
  try {
    // The label passed here must turn up in the message together with the row's own words, so that
    // a reader learns both which source is wrong and why. An exception of another type is not
    // caught here and fails the test.
    BuildSettings::Parse(GetParam().text, "test.json");
    FAIL() << "accepted: " << GetParam().text;
  } catch (const BuildSettingsError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("test.json"), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().mentions), std::string::npos) << message;
  }
}

// Each row breaks one rule: the syntax, the root type, a required member, a type, a length or a
// range. "00010203" has eight digits where sixteen are needed; the "zz" key has the right length
// but the wrong characters. Giving "UI" to layer 9 clashes although the text names it once,
// because layer 1 already holds that name by default.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildSettingsRefused,
    ::testing::Values(
        BadSettings{"{", "not valid JSON"}, BadSettings{"[]", "object"},
        BadSettings{R"({"LuaScrambleKey": "0001020304050607"})", "AssetSecretKey"},
        BadSettings{R"({"AssetSecretKey": "short", "LuaScrambleKey": "0001020304050607"})", "16 characters"},
        BadSettings{R"({"AssetSecretKey": 12, "LuaScrambleKey": "0001020304050607"})", "string"},
        BadSettings{R"({"AssetSecretKey": "abcdefghijklmnop"})", "LuaScrambleKey"},
        BadSettings{R"({"AssetSecretKey": "abcdefghijklmnop", "LuaScrambleKey": "00010203"})", "LuaScrambleKey"},
        BadSettings{R"({"AssetSecretKey": "abcdefghijklmnop", "LuaScrambleKey": "zz01020304050607"})", "hexadecimal"},
        BadSettings{
            R"({"AssetSecretKey": "abcdefghijklmnop", "LuaScrambleKey": "0001020304050607", "ReleasePublicKey": 3})",
            "ReleasePublicKey"},
        BadSettings{
            R"({"AssetSecretKey": "abcdefghijklmnop", "LuaScrambleKey": "0001020304050607", "AllowUnsignedReleases": "yes"})",
            "AllowUnsignedReleases"},
        BadSettings{R"({"AssetSecretKey": "abcdefghijklmnop", "LuaScrambleKey": "0001020304050607", "Layers": ["A"]})",
                    "\"Layers\" must be an object"},
        BadSettings{
            R"({"AssetSecretKey": "abcdefghijklmnop", "LuaScrambleKey": "0001020304050607", "Layers": {"x": "A"}})",
            "\"x\" is not a layer number"},
        BadSettings{
            R"({"AssetSecretKey": "abcdefghijklmnop", "LuaScrambleKey": "0001020304050607", "Layers": {"40": "A"}})",
            "out of range"},
        BadSettings{
            R"({"AssetSecretKey": "abcdefghijklmnop", "LuaScrambleKey": "0001020304050607", "Layers": {"9": "UI"}})",
            "\"UI\" is given to both layer 1 and layer 9"},
        BadSettings{
            R"({"AssetSecretKey": "abcdefghijklmnop", "LuaScrambleKey": "0001020304050607", "SortingLayers": ["A", "A"]})",
            "\"A\" is listed twice"}));

}  // namespace
}  // namespace skiff::test
