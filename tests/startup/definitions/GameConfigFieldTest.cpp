// GameConfig and the information dictionary as fields of components in a template: what a
// scene file carries, read back into the component and written out again.
#include "startup/definitions/GameConfigField.h"

#include <gtest/gtest.h>

#include "engine/SceneFile.h"
#include "engine/SceneObject.h"
#include "startup/definitions/Components.h"
#include "startup/definitions/SDKInfo.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
namespace {

// Scene templates are turned into components and back here, with a GameConfig held once by value
// and once through a shared pointer. The fixture registers the holder and the real definition
// components, since a template names its components by type and the registry has to know them
// first. One test goes from JSON to components, then through SaveTree into a second tree. The
// other feeds the field codecs directly with values of the wrong kind.
class ConfigHolder : public engine::Component {
 public:
  GameConfig config;
  // Starts non-null, so the template's null has to overwrite it for the later nullptr check to
  // pass.
  std::shared_ptr<GameConfig> shared = std::make_shared<GameConfig>();
};

class GameConfigField : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::ComponentRegistry::Register<ConfigHolder>("ConfigHolder")
        .Field("config", &ConfigHolder::config)
        .Field("shared", &ConfigHolder::shared);
    RegisterDefinitionComponents();
  }
};

TEST_F(GameConfigField, TemplateCarriesTheConfigurationObject) {
  const auto tree = nlohmann::json::parse(R"({"name": "Boot", "components": [
      {"type": "ConfigHolder", "fields": {
         "config": {"GameVersion": "2.1.0.0", "gameToken": 2},
         "shared": null}},
      {"type": "SDKInfo", "fields": {"SdkParameterDict": {"HotFixUrl": "http://127.0.0.1:1", "HF_Debug": "dev"}}}]})");
  engine::SceneObject* root = engine::SceneFile::Instantiate(tree);
  auto* holder = root->GetComponent<ConfigHolder>();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->config.GameVersion, "2.1.0.0");
  EXPECT_EQ(holder->config.GetGameTokenString(), "Release");
  EXPECT_TRUE(holder->config.isForceDownloadLTTaskConfig);  // absent member: default
  EXPECT_EQ(holder->shared, nullptr);
  auto* info = root->GetComponent<SDKInfo>();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->GetInfo("HF_Debug"), "dev");
  EXPECT_EQ(SDKInfo::HotFixUrl(), "http://127.0.0.1:1");

  // The pointer was null until now; filling it makes the saved tree carry an object in both
  // fields, so both codecs are covered.
  holder->shared = std::make_shared<GameConfig>(holder->config);
  const nlohmann::json saved = engine::SceneFile::SaveTree(*root);
  engine::SceneObject* copy = engine::SceneFile::Instantiate(saved);
  auto* copied = copy->GetComponent<ConfigHolder>();
  ASSERT_NE(copied->shared, nullptr);
  EXPECT_EQ(*copied->shared, holder->config);
  EXPECT_EQ(copied->config, holder->config);
}

// Text in an integer member, an array in place of the object and a number in place of the shared
// pointer all have to surface as FieldError.
TEST_F(GameConfigField, WrongValueIsAFieldError) {
  using Codec = engine::FieldCodec<GameConfig>;
  EXPECT_THROW(Codec::FromJson(nlohmann::json::parse(R"({"gameToken": "x"})")), engine::FieldError);
  EXPECT_THROW(Codec::FromJson(nlohmann::json::array()), engine::FieldError);
  EXPECT_THROW(engine::FieldCodec<std::shared_ptr<GameConfig>>::FromJson(nlohmann::json(3)), engine::FieldError);
  EXPECT_EQ(Codec::FromJson(Codec::ToJson(GameConfig{})), GameConfig{});
}

}  // namespace
}  // namespace skiff::test
