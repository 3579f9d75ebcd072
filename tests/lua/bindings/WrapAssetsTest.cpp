// Sound clips and sprites through ResourcesMgr from Lua: the clip reaches the script's callback
// (with its length) and its bundle reference is given back; a sprite lands on an engine UI image,
// which holds it and shows its members to scripts; misses are logged and treated as the facade
// treats them.
#include "tests/assets/AssetsFixture.h"

#include "engine/SceneObject.h"
#include "engine/lua/Lua.h"
#include "engine/ui/Graphic.h"
#include "lua/bindings/Bindings.h"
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

// The record lookup's out parameter comes back as a second result: the key found, or the key
// built with the last extension tried; a starting value handed in is not what comes back.
TEST_F(WrapAssets, CheckAssetNameGivesItsFoundFlagAndTheKeyAsTwoResults) {
  const struct {
    const char* call;
    const char* expected;
  } cases[] = {
      {R"(AssetRecordMgr.CheckAssetName("Sword", ".png"))", "true Sword.png"},
      {R"(AssetRecordMgr.CheckAssetName("Sword", ".tga"))", "false Sword.tga"},
      {R"(AssetRecordMgr.CheckAssetName("Shield", {".tga", ".png", ".jpg"}))", "true Shield.png"},
      {R"(AssetRecordMgr.CheckAssetName("Axe", {".png", ".tga"}, "start"))", "false Axe.tga"},
      {R"(AssetRecordMgr.CheckAssetName("Click", {}))", "false "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    const auto results =
        lua_.DoString(std::string("local found, key = ") + c.call + "; return tostring(found) .. ' ' .. key", "test");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().As<std::string>(), c.expected);
  }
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
  const std::size_t components = object_->components().size();
  lua_.DoString(R"(ResourcesMgr.SetSprite(image, "Sword", function() record("shown " .. image.sprite.name) end))",
                "test");
  StepUntilCalls(1);
  EXPECT_EQ(Calls(), "shown Sword");
  ASSERT_TRUE(image_->sprite);
  EXPECT_EQ(image_->sprite->name(), "Sword");
  EXPECT_EQ(object_->components().size(), components) << "the image holds its sprite, nothing sits beside it";
  EXPECT_EQ(RefCount("icons_2.u"), 1);  // sprites keep their reference

  // The same sprite again: the callback at once, nothing loaded.
  lua_.DoString(R"(ResourcesMgr.SetSprite(image, "Sword", function() record("again") end))", "test");
  EXPECT_EQ(Calls(), "shown Sword,again");
  EXPECT_EQ(RefCount("icons_2.u"), 1);

  // Another one replaces it.
  lua_.DoString(R"(ResourcesMgr.SetSprite(image, "Shield", function() record("then " .. image.sprite.name) end))",
                "test");
  StepUntilCalls(3);
  EXPECT_EQ(Calls(), "shown Sword,again,then Shield");
  EXPECT_EQ(image_->sprite->name(), "Shield");
}

// A 2x2 texture cut whole, bordered 1 on the left, padded 3 on top: what a script reads of the
// sprite, and the sprite handed from one image to another and taken away again.
TEST_F(WrapAssetsImage, ScriptsReadTheSpriteAndHandItBetweenImages) {
  auto texture = std::make_shared<engine::Texture>(2, 2, std::vector<std::uint8_t>(16, 0xFF), "Sheet");
  image_->sprite = std::make_shared<engine::Sprite>("Gem.png", texture, engine::Rect{0, 0, 2, 2}, engine::Vector2{0, 1},
                                                    engine::Vector4{1, 0, 0, 0}, 50.0f, engine::Vector4{0, 0, 0, 3});
  auto* other = engine::SceneObject::Create("Other")->AddComponent<engine::Image>();
  lua_.SetGlobal("other", other);
  const auto read = lua_.DoString(R"(
local s = image.sprite
local function v4(v) return string.format("%g %g %g %g", v.x, v.y, v.z, v.w) end
return string.format("%s %s %dx%d rect %g %g %g %g pivot %g %g ppu %g border %s padding %s outer %s inner %s",
  s.name, s.texture.name, s.texture.width, s.texture.height, s.rect.x, s.rect.y, s.rect.width, s.rect.height,
  s.pivot.x, s.pivot.y, s.pixelsPerUnit, v4(s.border), v4(s.padding), v4(s.outerUV), v4(s.innerUV)))",
                                  "test");
  EXPECT_EQ(read.front().As<std::string>(),
            "Gem Sheet 2x2 rect 0 0 2 2 pivot 0 1 ppu 50 border 1 0 0 0 padding 0 0 0 3 outer 0 0 1 1 inner 0.5 0 1 1");

  lua_.DoString("other.sprite = image.sprite; image.sprite = nil", "test");
  EXPECT_EQ(image_->sprite, nullptr);
  ASSERT_TRUE(other->sprite);
  EXPECT_EQ(other->sprite->name(), "Gem");
  EXPECT_EQ(other->sprite->texture(), texture);
}

TEST_F(WrapAssetsImage, SetSpriteOfAnUnknownNameLogsWithTheImagesNameAndLeavesItAlone) {
  lua_.DoString(R"(ResourcesMgr.SetSprite(image, "Axe", function() record("done") end))", "test");
  StepUntilCalls(1);
  EXPECT_EQ(Calls(), "done");
  EXPECT_EQ(image_->sprite, nullptr);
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
