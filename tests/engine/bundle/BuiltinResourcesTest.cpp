// Built-in resources: the shipped folder, each kind read from loose files, refusals, and the
// override a higher layer installs.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/DataFolder.h"
#include "engine/bundle/BuiltinResources.h"
#include "tests/engine/bundle/BundleFixtures.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

using engine::AssetType;
using engine::BuiltinResources;
using engine::DataFolder;

// Drives the static BuiltinResources loader against a temporary folder that each test fills, and
// checks both the returned assets and the exact errors logged. The fixture sets the folder before
// a test and clears folder and override afterwards, since these settings would otherwise carry
// over to the next test. The real tree is read by one test, through a path taken from
// SKIFF_SOURCE_DIR or, without it, the current directory. The remaining tests cover precedence: an
// override before the folder, and the places where the folder itself is looked for.
std::filesystem::path ShippedFolder() {
  const char* source = std::getenv("SKIFF_SOURCE_DIR");
  return std::filesystem::path(source ? source : ".") / "engine" / "builtin";
}

class BuiltinResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override { BuiltinResources::SetFolder(dir_.path()); }
  void TearDown() override {
    BuiltinResources::SetOverride(nullptr);
    BuiltinResources::SetFolder({});
  }
  // The name may contain subfolders; they are created first because writing the file needs its
  // parent to exist.
  void Put(const std::string& name, const std::string& content) {
    std::filesystem::create_directories((dir_.path() / name).parent_path());
    WriteFile(dir_.path() / name, content);
  }
  // Joins the captured error lines, each ended by a newline, so an empty string means that nothing
  // was reported and a comparison also catches extra lines.
  std::string Errors() const {
    std::string all;
    for (const auto& line : log_.LinesOf({engine::LogLevel::Error})) all += line + "\n";
    return all;
  }

  // As members, the folder and the log capture exist before SetUp and outlive TearDown, so the
  // loader does not point at a deleted folder while the fixture is active.
  TempDir dir_;
  LogCapture log_;
};

TEST_F(BuiltinResourcesTest, TheShippedFolderHoldsTheWebViewHostAndTheMaskLayer) {
  // Replaces the temporary folder that SetUp installed; TearDown clears this setting in the same
  // way.
  BuiltinResources::SetFolder(ShippedFolder());
  const auto host = BuiltinResources::Load<engine::SceneObjectTemplate>("Template/WebViewHost");
  ASSERT_NE(host, nullptr) << Errors();
  EXPECT_EQ(host->name(), "WebViewHost");
  EXPECT_EQ(host->tree().value("name", ""), "WebViewHost");
  EXPECT_EQ(host->tree()["components"][0].value("type", ""), "RectTransform");

  const auto mask = BuiltinResources::Load<engine::Sprite>("Material/MaskLayer");
  ASSERT_NE(mask, nullptr) << Errors();
  EXPECT_EQ(mask->name(), "MaskLayer");
  EXPECT_EQ(mask->rect().width, 4);
  EXPECT_EQ(mask->rect().height, 4);
  const auto texture = BuiltinResources::Load<engine::TextureAsset>("Material/MaskLayer");
  ASSERT_NE(texture, nullptr);
  // Pointers are compared, so an equal copy of the texture would not be enough.
  EXPECT_EQ(mask->texture(), texture->texture()) << "the sprite is cut from the texture read once";
  // A second load must return the very same object, which shows that the template is kept after
  // the first.
  EXPECT_EQ(BuiltinResources::Load<engine::SceneObjectTemplate>("Template/WebViewHost"), host) << "kept";
  EXPECT_EQ(Errors(), "");
}

TEST_F(BuiltinResourcesTest, EveryKindIsReadFromItsFilesAndALoadWithoutAKindTakesTheFirst) {
  Put("Config/Levels.json", R"({"levels": 3})");
  Put("Data/Curve.asset", R"({"type": "AnimationCurve", "data": {"keys": []}})");
  Put("Material/Flash.mat", R"({"shader": "UI/Flash", "properties": {"_Speed": 2}})");
  // 80 mono frames at 8000 Hz, a clip of 10 ms.
  const auto wav = MakeWav(1, 8000, 16, 80);
  Put("Sound/Click.wav", std::string(wav.begin(), wav.end()));
  const auto tga = MakeTga(2, 3, 0xFF0000FFu);
  Put("Texture/Red.tga", std::string(tga.begin(), tga.end()));
  std::string jpeg;
  // Six by four pixels with three bytes each, 72 bytes of uniform grey.
  const std::vector<std::uint8_t> grey(6 * 4 * 3, 0x80);
  // The writer may hand over the JPEG in several pieces, so the callback appends to the string. A
  // return of 0 means that encoding failed, and the loads below would then have no valid image.
  ASSERT_NE(
      stbi_write_jpg_to_func([](void* out, void* data,
                                int size) { static_cast<std::string*>(out)->append(static_cast<char*>(data), size); },
                             &jpeg, 6, 4, 3, grey.data(), 90),
      0);
  Put("Texture/Photo.jpg", jpeg);
  Put("Texture/Scan.jpeg", jpeg);
  // Images appear under both Texture and Sprite because one file can answer for either kind.
  const struct {
    const char* path;
    AssetType kind;
  } cases[] = {
      {"Config/Levels", AssetType::Text},      {"Data/Curve", AssetType::DataAsset},
      {"Material/Flash", AssetType::Material}, {"Sound/Click", AssetType::AudioClip},
      {"Texture/Red", AssetType::Texture},     {"Texture/Red", AssetType::Sprite},
      {"Texture/Photo", AssetType::Texture},   {"Texture/Scan", AssetType::Sprite},
  };
  for (const auto& c : cases) {
    const auto asked = BuiltinResources::Load(c.path, c.kind);
    ASSERT_NE(asked, nullptr) << c.path << "\n" << Errors();
    EXPECT_EQ(asked->type(), c.kind) << c.path;
    // Sprites are skipped because an image asked for without a kind comes back as its texture,
    // which is a different object from the sprite. For the other kinds the same pointer is
    // expected.
    if (c.kind != AssetType::Sprite) {
      EXPECT_EQ(BuiltinResources::Load(c.path), asked) << c.path << ": without a kind, the same file";
    }
  }
  EXPECT_EQ(BuiltinResources::Load<engine::TextAsset>("Config/Levels")->text(), R"({"levels": 3})");
  EXPECT_EQ(BuiltinResources::Load<engine::DataAsset>("Data/Curve")->typeName(), "AnimationCurve");
  EXPECT_EQ(BuiltinResources::Load<engine::Material>("Material/Flash")->shader(), "UI/Flash");
  EXPECT_EQ(BuiltinResources::Load<engine::Sprite>("Texture/Red")->rect().height, 3);
  // A plain image carries no sprite rectangle, so the sprite covers the whole picture, here 6 by
  // 4.
  EXPECT_EQ(BuiltinResources::Load<engine::Sprite>("Texture/Scan")->rect(), (engine::Rect{0, 0, 6, 4}));
  EXPECT_EQ(Errors(), "");
}

// Three outcomes are told apart by their wording: not found, refused because the path leaves the
// folder or is empty, and damaged. Each returns null instead of throwing, and the message repeats
// the path and the kind asked for.
TEST_F(BuiltinResourcesTest, MissingRefusedAndDamagedPathsGiveNullAndSayWhy) {
  Put("Template/Broken.prefab", "{ not json");
  Put("Texture/Broken.png", "not an image");
  const std::string folder = dir_.path().string();
  const struct {
    const char* path;
    AssetType kind;
    std::string error;
  } cases[] = {
      {"Template/Nope", AssetType::SceneObjectTemplate,
       "built-in resource \"Template/Nope\" (SceneObjectTemplate) not found in " + folder},
      {"Template/WebViewHost", AssetType::Text,
       "built-in resource \"Template/WebViewHost\" (Text) not found in " + folder},
      {"../outside", AssetType::Text,
       "built-in resource \"../outside\" (Text) refused: a path inside the folder of built-in resources is wanted"},
      {"/etc/hostname", AssetType::Text,
       "built-in resource \"/etc/hostname\" (Text) refused: a path inside the folder of built-in resources is wanted"},
      {"", AssetType::Text,
       "built-in resource \"\" (Text) refused: a path inside the folder of built-in resources is wanted"},
      {"Template/Broken", AssetType::SceneObjectTemplate,
       "built-in resource \"Template/Broken\" (SceneObjectTemplate) is damaged: " + folder +
           "/Template/Broken.prefab: a template is one JSON object"},
  };
  for (const auto& c : cases) {
    // Without clearing, errors of earlier cases would add up and the exact comparison below would
    // fail.
    log_.Clear();
    EXPECT_EQ(BuiltinResources::Load(c.path, c.kind), nullptr) << c.path;
    EXPECT_EQ(Errors(), c.error + "\n") << c.path;
  }
  log_.Clear();
  EXPECT_EQ(BuiltinResources::Load<engine::Sprite>("Texture/Broken"), nullptr);
  // Only the beginning is compared, up to the file's path, because the rest is the image decoder's
  // own wording.
  EXPECT_NE(
      Errors().find("built-in resource \"Texture/Broken\" (Sprite) is damaged: " + folder + "/Texture/Broken.png"),
      std::string::npos)
      << Errors();
}

TEST_F(BuiltinResourcesTest, TheOverrideIsAskedFirstAndTheFolderAnswersWhatItLeaves) {
  Put("Template/Host.prefab", R"({"name": "BuiltinHost"})");
  auto gameHost = std::make_shared<engine::SceneObjectTemplate>("Host.prefab", nlohmann::json{{"name", "GameHost"}});
  std::vector<std::string> asked;
  bool gameHasIt = false;
  // The callback holds references to locals of this test, so nothing may load a resource between
  // the end of the body and the reset in TearDown. Returning null passes the request on to the
  // folder.
  BuiltinResources::SetOverride([&](std::string_view path, std::optional<AssetType> kind) {
    asked.push_back(std::string(path) + (kind ? ":" + std::string(engine::ToString(*kind)) : ""));
    return path == "Template/Host" && gameHasIt ? gameHost : nullptr;
  });
  gameHasIt = true;
  EXPECT_EQ(BuiltinResources::Load<engine::SceneObjectTemplate>("Template/Host"), gameHost);
  // Switching the game's copy off and on again makes the loader read the built-in file in between.
  // The last load then shows that a kept file does not hide the override.
  gameHasIt = false;
  const auto builtin = BuiltinResources::Load<engine::SceneObjectTemplate>("Template/Host");
  ASSERT_NE(builtin, nullptr);
  EXPECT_EQ(builtin->tree().value("name", ""), "BuiltinHost");
  gameHasIt = true;
  EXPECT_EQ(BuiltinResources::Load("Template/Host"), gameHost) << "the game wins even once the file was kept";
  // Three loads give three entries: the override is asked each time, and the one without a kind
  // has no suffix.
  EXPECT_EQ(asked, (std::vector<std::string>{"Template/Host:SceneObjectTemplate", "Template/Host:SceneObjectTemplate",
                                             "Template/Host"}));
}

TEST_F(BuiltinResourcesTest, TheFolderComesFromTheSettingThenTheEnvironmentThenBesideTheExecutable) {
  EXPECT_EQ(BuiltinResources::Folder(), dir_.path());
  // An empty path removes the setting, so the next source in the order is consulted.
  BuiltinResources::SetFolder({});
  ::setenv(BuiltinResources::kFolderVariable, "/opt/game/builtin", 1);
  EXPECT_EQ(BuiltinResources::Folder(), std::filesystem::path("/opt/game/builtin"));
  ::unsetenv(BuiltinResources::kFolderVariable);
  // No builtin/ beside the test executable: the installed tree's place relative to it.
  const auto exeFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  // A builtin folder beside the executable would be chosen first, and the check below could not
  // reach the installed location.
  ASSERT_FALSE(std::filesystem::exists(exeFolder / "builtin"));
  // For an executable in /x/bin this is /x/share/skiff/builtin.
  EXPECT_EQ(BuiltinResources::Folder(), exeFolder.parent_path() / "share/skiff/builtin");
}

TEST_F(BuiltinResourcesTest, DataFoldersAreBesideTheExecutableWhenThereElseInTheInstalledShare) {
  const auto exeFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  // The process id keeps test processes running at the same time from sharing a folder, and makes
  // it unlikely that the name exists already.
  const std::string name = "data-folder-" + std::to_string(::getpid());
  EXPECT_EQ(DataFolder(name), exeFolder.parent_path() / "share/skiff" / name);
  std::filesystem::create_directory(exeFolder / name);
  // The same call gives another answer once the folder exists, so the location is looked up anew
  // and not remembered from the first call.
  EXPECT_EQ(DataFolder(name), exeFolder / name);
  // Removed because it lies in the executable's own folder, outside any temporary directory.
  std::filesystem::remove(exeFolder / name);
}

}  // namespace
}  // namespace skiff::test
