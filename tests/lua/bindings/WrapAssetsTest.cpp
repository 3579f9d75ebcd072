// Sound clips and sprites through ResourcesMgr from Lua: the clip reaches the script's callback
// (with its length) and its bundle reference is given back; a sprite lands on an engine UI image
// and stays held beside it; misses are logged and treated as the facade treats them.
#include "tests/assets/AssetsFixture.h"

#include "engine/SceneObject.h"
#include "engine/lua/Lua.h"
#include "engine/ui/Graphic.h"
#include "lua/bindings/Bindings.h"
#include "lua/bindings/ImageSpriteSlot.h"
#include "tests/engine/bundle/BundleFixtures.h"

namespace skiff::test {
namespace {

using engine::AssetType;
using engine::BundleWriter;

class WrapAssets : public AssetsFixture {
 protected:
  void SetUp() override {
    AssetsFixture::SetUp();
    BundleWriter sound;
    sound.Add("Click.wav", AssetType::AudioClip, MakeWav(2, 8000, 16, 2000));  // 0.25 s
    AddBundle("snd_1.u", sound);
    BundleWriter icons;
    for (const char* name : {"Sword", "Shield"}) {
      const auto texture = icons.Add(std::string(name) + ".png", AssetType::Texture, MakeTga(2, 2, 0xFF0000FFu));
      icons.AddJson(name, AssetType::Sprite, engine::Sprite::Payload({0, 0, 2, 2}), texture);
    }
    AddBundle("icons_2.u", icons);
    Start();
    lua::BindFramework(lua_);
    lua_.DoString("calls = {}; function record(what) calls[#calls + 1] = what end", "test");
  }
  std::string Calls() { return lua_.DoString("return table.concat(calls, ',')", "test").front().As<std::string>(); }
  // Steps frames until the script has recorded `count` calls (bounded).
  void StepUntilCalls(int count) {
    for (int frame = 0; frame < 200 && CallCount() < count; ++frame) Step();
  }
  int CallCount() { return lua_.DoString("return #calls", "test").front().As<int>(); }

  engine::lua::LuaState lua_;
};

TEST_F(WrapAssets, LoadAudioHandsTheClipToTheCallbackAndGivesTheReferenceBack) {
  lua_.DoString(R"(
ResourcesMgr.LoadAudio("Click", function(clip)
  record(string.format("%s %.3f %d %d", clip.name, clip.length, clip.channels, clip.frequency))
end))",
                "test");
  StepUntilCalls(1);
  EXPECT_EQ(Calls(), "Click 0.250 2 8000");
  EXPECT_EQ(RefCount("snd_1.u"), 0);
}

TEST_F(WrapAssets, LoadAudioOfANameWithoutRecordLogsAndCallsNothing) {
  lua_.DoString(R"(ResourcesMgr.LoadAudio("Missing", function(clip) record("called") end))", "test");
  for (int frame = 0; frame < 5; ++frame) Step();
  EXPECT_EQ(Calls(), "");
  EXPECT_TRUE(Logged("Config: Missing has not found"));
}

class WrapAssetsImage : public WrapAssets {
 protected:
  void SetUp() override {
    WrapAssets::SetUp();
    object_ = engine::SceneObject::Create("Badge");
    image_ = object_->AddComponent<engine::Image>();
    lua_.SetGlobal("image", image_);
  }
  engine::SceneObject* object_ = nullptr;
  engine::Image* image_ = nullptr;
};

TEST_F(WrapAssetsImage, SetSpriteShowsTheSpriteOnTheImageAndHoldsIt) {
  lua_.DoString(R"(ResourcesMgr.SetSprite(image, "Sword", function() record("shown " .. image.sprite) end))", "test");
  StepUntilCalls(1);
  EXPECT_EQ(Calls(), "shown Sword");
  EXPECT_EQ(image_->sprite, "Sword");
  auto* slot = object_->GetComponent<lua::ImageSpriteSlot>();
  ASSERT_NE(slot, nullptr);
  ASSERT_TRUE(slot->sprite());
  EXPECT_EQ(slot->sprite()->name(), "Sword");
  EXPECT_EQ(RefCount("icons_2.u"), 1);  // sprites keep their reference

  // The same sprite again: the callback at once, nothing loaded.
  lua_.DoString(R"(ResourcesMgr.SetSprite(image, "Sword", function() record("again") end))", "test");
  EXPECT_EQ(Calls(), "shown Sword,again");
  EXPECT_EQ(RefCount("icons_2.u"), 1);

  // Another one replaces it, through the same slot.
  lua_.DoString(R"(ResourcesMgr.SetSprite(image, "Shield", function() record("then " .. image.sprite) end))", "test");
  StepUntilCalls(3);
  EXPECT_EQ(Calls(), "shown Sword,again,then Shield");
  EXPECT_EQ(object_->GetComponents<lua::ImageSpriteSlot>().size(), 1u);
}

TEST_F(WrapAssetsImage, SetSpriteOfAnUnknownNameLogsWithTheImagesNameAndLeavesItAlone) {
  image_->sprite = "";
  lua_.DoString(R"(ResourcesMgr.SetSprite(image, "Axe", function() record("done") end))", "test");
  StepUntilCalls(1);
  EXPECT_EQ(Calls(), "done");
  EXPECT_EQ(image_->sprite, "");
  EXPECT_TRUE(Logged("Badge找不到对应名称的Sprite：Axe"));
}

TEST_F(WrapAssetsImage, AnImageDestroyedBeforeItsSpriteArrivesIsLeftAlone) {
  lua_.DoString(R"(ResourcesMgr.SetSprite(image, "Shield", function() record("done") end))", "test");
  engine::DestroyImmediate(object_);
  StepUntilCalls(1);
  EXPECT_EQ(Calls(), "done");
}

TEST_F(WrapAssets, SetSpriteOnNilDoesNothing) {
  lua_.DoString(R"(ResourcesMgr.SetSprite(nil, "Sword", function() record("called") end))", "test");
  for (int frame = 0; frame < 5; ++frame) Step();
  EXPECT_EQ(Calls(), "");
}

}  // namespace
}  // namespace skiff::test
