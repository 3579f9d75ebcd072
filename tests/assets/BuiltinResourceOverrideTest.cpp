// The game's recorded assets override the built-in resources of the same path, through the
// bundle manager and its reference counts; what the game lacks comes from the shipped folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/bundle/BuiltinResources.h"
#include "tests/assets/AssetsFixture.h"

namespace skiff::test {
namespace {

using engine::BuiltinResources;

// Checks which source answers a built-in resource path: the game's own record, once the bundle
// manager has started, or the shipped folder. The fixture points BuiltinResources at the shipped
// folder, and each test writes game bundles under chosen paths, loads by path without extension,
// and tells the two sources apart by object name or sprite width.
class BuiltinResourceOverrideTest : public AssetsFixture {
 protected:
  void SetUp() override {
    AssetsFixture::SetUp();
    const char* source = std::getenv("SKIFF_SOURCE_DIR");
    BuiltinResources::SetFolder(std::filesystem::path(source ? source : ".") / "engine" / "builtin");
  }
  // Override and folder are static, so they are cleared here, or they would carry over into later
  // tests.
  void TearDown() override {
    BuiltinResources::SetOverride(nullptr);
    BuiltinResources::SetFolder({});
    AssetsFixture::TearDown();
  }
  // "(null)" marks a template that was not found, an empty string one without a name.
  std::string HostName() {
    const auto host = BuiltinResources::Load<engine::SceneObjectTemplate>("Template/WebViewHost");
    return host ? host->tree().value("name", "") : "(null)";
  }
};

TEST_F(BuiltinResourceOverrideTest, TheGamesRecordOfTheSamePathWinsAndCountsItsBundle) {
  engine::BundleWriter host;
  host.AddJson("Template/WebViewHost.prefab", engine::AssetType::SceneObjectTemplate,
               {{"name", "GameWebViewHost"}, {"active", true}});
  AddBundle("ui.u", host);
  AddSpriteBundle("icons.u", {"Other/Icon"});
  Start();

  EXPECT_EQ(HostName(), "GameWebViewHost");
  // HostName has already dropped its own handle, so the remaining count shows that the loaded
  // template is still held after the call.
  EXPECT_EQ(RefCount("ui.u"), 1) << "the override is loaded through the bundle manager";
  const auto first = BuiltinResources::Load<engine::SceneObjectTemplate>("Template/WebViewHost");
  EXPECT_EQ(first, BuiltinResources::Load<engine::SceneObjectTemplate>("Template/WebViewHost"));
  EXPECT_EQ(BuiltinResources::Load("Template/WebViewHost"), first) << "asked without a kind: the same record";
  EXPECT_EQ(RefCount("ui.u"), 1) << "loading the same path again counts nothing more";
  const auto mask = BuiltinResources::Load<engine::Sprite>("Material/MaskLayer");
  ASSERT_NE(mask, nullptr) << "the game has none: the shipped one";
  EXPECT_EQ(mask->rect().width, 4);
  // -1000 is what RefCount gives for a bundle absent from the manager's cache.
  EXPECT_EQ(RefCount("icons.u"), -1000) << "no bundle of the game is opened for a path it lacks";
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(BuiltinResourceOverrideTest, AGameSpriteReplacesTheShippedMaskLayer) {
  AddSpriteBundle("masks.u", {"Material/MaskLayer"});
  Start();
  const auto mask = BuiltinResources::Load<engine::Sprite>("Material/MaskLayer");
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->rect().width, 2) << "the game's 2x2 sprite, not the shipped 4x4 one";
  EXPECT_EQ(RefCount("masks.u"), 1);
}

TEST_F(BuiltinResourceOverrideTest, BeforeTheBundleManagerStartsTheShippedFolderAnswers) {
  engine::BundleWriter host;
  host.AddJson("Template/WebViewHost.prefab", engine::AssetType::SceneObjectTemplate, {{"name", "GameWebViewHost"}});
  AddBundle("ui.u", host);
  // Puts the bundles and records on disk without starting the manager.
  WriteContent();
  EXPECT_EQ(HostName(), "WebViewHost");
  Run(AssetBundleManager::Instance().StartUp());
  // The shipped template was loaded first, yet it does not stick once the game's record can be
  // reached.
  EXPECT_EQ(HostName(), "GameWebViewHost");
}

}  // namespace
}  // namespace skiff::test
