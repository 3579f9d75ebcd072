// The resources facade: what each operation does with the bundle reference it takes, instance
// bookkeeping, the scrambled-and-gzipped Lua round trip, and the sprite and texture setters.
#include "tests/assets/AssetsFixture.h"

#include "assets/AssetRecordLoader.h"
#include "assets/formats/CryptoStream.h"
#include "engine/Component.h"
#include "engine/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "files/Utility_Archive.h"
#include "tests/engine/bundle/BundleFixtures.h"

namespace skiff::test {
namespace {

using engine::AssetType;
using engine::BundleWriter;

// Stand-ins for the UI layer's sprite renderer, image and raw image.
class FakeSpriteRenderer : public engine::Component {
 public:
  std::shared_ptr<engine::Sprite> sprite() const { return sprite_; }
  void SetSprite(std::shared_ptr<engine::Sprite> sprite) {
    sprite_ = std::move(sprite);
    ++sets;
  }
  int sets = 0;

 private:
  std::shared_ptr<engine::Sprite> sprite_;
};
class FakeImage : public FakeSpriteRenderer {
 public:
  static constexpr bool kUsesDefaultWhite = true;
};
class FakeRawImage : public engine::Component {
 public:
  std::shared_ptr<engine::Texture> texture() const { return texture_; }
  void SetTexture(std::shared_ptr<engine::Texture> texture) { texture_ = std::move(texture); }

 private:
  std::shared_ptr<engine::Texture> texture_;
};

class Resources : public AssetsFixture {
 protected:
  void SetUp() override {
    AssetsFixture::SetUp();
    AddHeroBundle("role_1.u");
    BundleWriter config;
    config.AddText("Level.csv", "csv");
    config.AddText("Level.json", "json");
    config.AddJson("Curves.asset", AssetType::DataAsset, engine::DataAsset::Payload("Curves", {{"n", 2}}));
    AddBundle("cfg_2.u", config);
    BundleWriter lua;
    lua.Add("StartUp.bytes", AssetType::Text, ScrambledScript("return { Main = function() end }"));
    AddBundle("lua_3.u", lua);
    AddClickBundle("snd_4.u");
    AddSpriteBundle("icons_5.u", {"Sword", "Shield"});
    Start();
  }
};

TEST_F(Resources, InstancesAreNamedRecordedAndGiveTheirReferenceBackOnDestroy) {
  auto first = Run(ResourcesMgr::InstantiateSceneObjectAsyncTask("Hero"));
  engine::SceneObject* second = nullptr;
  ResourcesMgr::InstantiateSceneObject(
      "Hero", ResourcesMgr::SceneObjectCallback::FromFunction([&](engine::SceneObject* made) { second = made; }));
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->name(), "Hero");
  EXPECT_EQ(second->name(), "Hero");
  EXPECT_EQ(ResourcesMgr::LoadSceneObject("Hero")->name(), "Hero");  // the template keeps its own name
  EXPECT_EQ(ResourcesMgr::InstantiateSceneObjectResNameDict.at(first->InstanceId()), "Hero.prefab");
  EXPECT_EQ(ResourcesMgr::InstantiateSceneObjectResNameDict.at(second->InstanceId()), "Hero.prefab");
  EXPECT_EQ(RefCount("role_1.u"), 3);

  const int secondId = second->InstanceId();
  ResourcesMgr::Destroy(first);
  EXPECT_EQ(RefCount("role_1.u"), 2);
  EXPECT_EQ(ResourcesMgr::DestoryResName, "Hero.prefab");
  ResourcesMgr::Destroy(secondId);
  EXPECT_EQ(RefCount("role_1.u"), 1);
  Step();  // deferred destroys take effect at the frame's end
  EXPECT_FALSE(ResourcesMgr::InstantiateSceneObjectDict.at(secondId).alive());
  EXPECT_TRUE(ResourcesMgr::InstantiateSceneObjectResNameDict.contains(secondId));  // entries stay

  // An object not made here is only destroyed.
  auto* stranger = engine::SceneObject::Create("Stranger");
  ResourcesMgr::DestroyImmediate(stranger);
  EXPECT_EQ(RefCount("role_1.u"), 1);
}

TEST_F(Resources, AsyncInstantiateCallsBackOrLogs) {
  engine::SceneObject* made = nullptr;
  ResourcesMgr::InstantiateSceneObjectAsync(
      "Hero", ResourcesMgr::SceneObjectCallback::FromFunction([&](engine::SceneObject* object) { made = object; }));
  for (int i = 0; i < 50 && !made; ++i) Step();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name(), "Hero");
  AddRecord("Lost.prefab", "missing_9.u");
  WriteContent();
  Run(AssetRecordLoader::LoadAssetRecord());
  ResourcesMgr::InstantiateSceneObjectAsync("Lost", {});
  for (int i = 0; i < 50 && !Logged("LoadAssetAsync: Lost Fail"); ++i) Step();
  EXPECT_TRUE(Logged("LoadAssetAsync: Lost Fail"));
  EXPECT_FALSE(Run(ResourcesMgr::InstantiateSceneObjectAsyncTask("Nobody")));
  EXPECT_TRUE(Logged("SceneObject: Nobody has not found"));
}

TEST_F(Resources, LuaRoundTripAndReferenceGivenBack) {
  auto script = ResourcesMgr::LoadLua("StartUp.bytes");
  ASSERT_TRUE(script);
  EXPECT_EQ(std::string(script->begin(), script->end()), "return { Main = function() end }");
  EXPECT_EQ(RefCount("lua_3.u"), 0);
  // The asset itself stays scrambled: a second load descrambles the same bytes again.
  EXPECT_EQ(ResourcesMgr::LoadLua("StartUp.bytes"), script);
  EXPECT_FALSE(ResourcesMgr::LoadLua("Missing.bytes"));
}

TEST_F(Resources, CountingRulePerOperation) {
  struct Case {
    const char* name;
    std::function<bool(Resources&)> load;  // true when it gave something
    const char* bundle;
    int countAfter;
  };
  const std::vector<Case> cases = {
      {"config gives back", [](Resources& t) { return t.Run(ResourcesMgr::LoadConfigAsync("Level")) != nullptr; },
       "cfg_2.u", 0},
      {"audio gives back", [](Resources& t) { return t.Run(ResourcesMgr::LoadAudio("Click")) != nullptr; }, "snd_4.u",
       0},
      {"data asset keeps",
       [](Resources&) { return ResourcesMgr::LoadDataAsset<engine::DataAsset>("Curves") != nullptr; }, "cfg_2.u", 1},
      {"async data asset keeps",
       [](Resources& t) { return t.Run(ResourcesMgr::LoadDataAssetAsync<engine::DataAsset>("Curves")) != nullptr; },
       "cfg_2.u", 2},
      {"template keeps", [](Resources& t) { return t.Run(ResourcesMgr::LoadSceneObjectAsync("Hero")) != nullptr; },
       "role_1.u", 1},
      {"unload gives back",
       [](Resources&) {
         ResourcesMgr::UnloadAsset("Hero");
         return true;
       },
       "role_1.u", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.load(*this));
    EXPECT_EQ(RefCount(c.bundle), c.countAfter);
  }
  EXPECT_EQ(Run(ResourcesMgr::LoadConfigAsync("Level"))->text(), "csv");  // ".csv" before ".json"
  EXPECT_FALSE(Run(ResourcesMgr::LoadConfigAsync("Nothing")));
  EXPECT_TRUE(Logged("Config: Nothing has not found"));
  std::shared_ptr<engine::TextAsset> handed;
  bool called = false;
  ResourcesMgr::LoadConfigAsync(
      "Level", Callback<std::shared_ptr<engine::TextAsset>>::FromFunction([&](std::shared_ptr<engine::TextAsset> text) {
        handed = text;
        called = true;
      }));
  for (int i = 0; i < 50 && !called; ++i) Step();
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->text(), "csv");
}

TEST_F(Resources, SpriteSetterSkipsTheShownSpriteAndReportsMissingOnes) {
  auto* object = engine::SceneObject::Create("Slot");
  auto* renderer = object->AddComponent<FakeSpriteRenderer>();
  auto* image = object->AddComponent<FakeImage>();
  int callbacks = 0;
  const auto counted = Action::FromFunction([&] { ++callbacks; });

  Run(ResourcesMgr::SetSprite(renderer, "Sword", counted));
  ASSERT_TRUE(renderer->sprite());
  EXPECT_EQ(renderer->sprite()->name(), "Sword");
  EXPECT_EQ(RefCount("icons_5.u"), 1);
  Run(ResourcesMgr::SetSprite(renderer, "Sword", counted));  // already shown: nothing loaded
  EXPECT_EQ(RefCount("icons_5.u"), 1);
  EXPECT_EQ(renderer->sets, 1);
  EXPECT_EQ(callbacks, 2);

  Run(ResourcesMgr::SetSprite(renderer, "Axe", counted));
  EXPECT_TRUE(Logged("找不到对应名称的Sprite：Axe"));
  Run(ResourcesMgr::SetSprite(image, "Axe", counted));
  EXPECT_TRUE(Logged("Slot找不到对应名称的Sprite：Axe"));
  EXPECT_EQ(callbacks, 4);
  EXPECT_FALSE(image->sprite());
  // An empty UI image reports the built-in white name, so asking for that name loads nothing.
  Run(ResourcesMgr::SetSprite(image, ResourcesMgr::DefaultWhiteString, counted));
  EXPECT_EQ(ResourcesMgr::refAssetName, ResourcesMgr::DefaultWhiteString);
  EXPECT_EQ(image->sets, 0);
}

// The engine's own image holds the sprite itself. A sprite without texture (a template's key
// not loaded) is nothing shown: asking for it by name loads the real one.
TEST_F(Resources, SpriteSetterPutsTheSpriteOnAnEngineImage) {
  auto* image = engine::SceneObject::Create("Badge")->AddComponent<engine::Image>();
  image->sprite = std::make_shared<engine::Sprite>("Sword.png", nullptr, engine::Rect{}, engine::Vector2{});
  int callbacks = 0;
  const auto counted = Action::FromFunction([&] { ++callbacks; });

  Run(ResourcesMgr::SetSprite(image, "Sword", counted));
  EXPECT_EQ(ResourcesMgr::refAssetName, ResourcesMgr::DefaultWhiteString);
  ASSERT_TRUE(image->sprite);
  EXPECT_EQ(image->sprite->name(), "Sword");
  ASSERT_TRUE(image->sprite->texture());
  EXPECT_EQ(RefCount("icons_5.u"), 1);
  Run(ResourcesMgr::SetSprite(image, "Sword", counted));  // now it is shown: nothing loaded
  EXPECT_EQ(RefCount("icons_5.u"), 1);
  Run(ResourcesMgr::SetSprite(image, "Axe", counted));
  EXPECT_TRUE(Logged("Badge找不到对应名称的Sprite：Axe"));
  EXPECT_EQ(image->sprite->name(), "Sword");
  EXPECT_EQ(callbacks, 3);
}

TEST_F(Resources, TextureSetterGivesBackTheRightReference) {
  auto* object = engine::SceneObject::Create("Picture");
  auto* raw = object->AddComponent<FakeRawImage>();
  Run(ResourcesMgr::SetTexture(raw, "Sword"));  // showed nothing: the new texture's reference goes back
  ASSERT_TRUE(raw->texture());
  EXPECT_EQ(raw->texture()->name(), "Sword");
  EXPECT_EQ(RefCount("icons_5.u"), 0);
  Run(ResourcesMgr::SetTexture(raw, "Sword"));  // loads even when already shown
  EXPECT_EQ(RefCount("icons_5.u"), 0);

  // The old texture's reference goes back: move Shield to a bundle of its own to see which.
  BundleWriter shield;
  const auto texture = shield.Add("Flag.png", AssetType::Texture, MakeTga(1, 1, 0x00FF00FFu));
  (void)texture;
  AddBundle("flag_6.u", shield);
  WriteContent();
  Run(AssetRecordLoader::LoadAssetRecord());
  Run(ResourcesMgr::SetTexture(raw, "Flag"));
  EXPECT_EQ(raw->texture()->name(), "Flag");
  EXPECT_EQ(RefCount("flag_6.u"), 1);
  EXPECT_EQ(RefCount("icons_5.u"), -1);  // Sword's bundle gave back the reference of the shown one

  Run(ResourcesMgr::SetTexture(raw, "Nothing"));
  EXPECT_TRUE(Logged("找不到对应名称的Texture：Nothing"));
  EXPECT_EQ(raw->texture()->name(), "Flag");
}

}  // namespace
}  // namespace skiff::test
