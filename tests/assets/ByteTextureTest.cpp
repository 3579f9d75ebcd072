// Sprites from image bytes on the UI graphics: BytesRawImage hands its decoded texture to the
// RawImage beside it and sizes the sprite as configured; BytesSprite sizes it as decoded and
// puts it on the Image beside it. Both act when created (an object that becomes active) and on
// SetSprite; bytes that are not an image leave the graphic as it was, with a logged error on
// creation and TextureDecodeError from SetSprite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/ByteTexture.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/texture/Texture.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RawImage.h"
#include "tests/engine/bundle/BundleFixtures.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
namespace {

using engine::SceneObject;

class BytesSprites : public EngineTest {
 protected:
  BytesSprites() : EngineTest(0.02) {}
  static std::shared_ptr<engine::TextAsset> Tga(const std::string& name, int width, int height) {
    return std::make_shared<engine::TextAsset>(name, test::MakeTga(width, height, 0xFF0000FFu));
  }
  static std::shared_ptr<engine::Sprite> Placeholder() {
    return engine::Sprite::Create(nullptr, engine::Rect{}, {0.5f, 0.5f}, "placeholder");
  }
  static std::shared_ptr<engine::TextAsset> NotAnImage() {
    return std::make_shared<engine::TextAsset>("Bad.bytes", std::vector<std::uint8_t>{1, 2, 3});
  }
  // Error and exception lines.
  std::vector<std::string> Errors() const {
    return log.LinesOf({engine::LogLevel::Error, engine::LogLevel::Exception});
  }
};

TEST_F(BytesSprites, RawImageShowsTheDecodedTextureUnderTheConfiguredSize) {
  SceneObject* object = SceneObject::Create("Avatar");
  auto* raw = object->AddComponent<engine::RawImage>();
  auto* bytes = object->AddComponent<BytesRawImage>();
  EXPECT_EQ(bytes->SetSprite(), nullptr) << "no asset, no sprite";
  EXPECT_EQ(raw->texture(), nullptr);

  bytes->asset = Tga("Avatar.bytes", 4, 2);
  bytes->width = 3;
  bytes->height = 1;
  const auto sprite = bytes->SetSprite();
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->rect(), (engine::Rect{0, 0, 3, 1}));
  EXPECT_EQ(sprite->pivot(), (engine::Vector2{0.5f, 0.5f}));
  ASSERT_NE(raw->texture(), nullptr);
  EXPECT_EQ(raw->texture(), sprite->texture());
  EXPECT_EQ(raw->texture()->width(), 4);
  EXPECT_EQ(raw->texture()->GetPixel(0, 0), 0xFF0000FFu);

  // Bad bytes: the call says so and the picture shown stays.
  const auto shown = raw->texture();
  bytes->asset = NotAnImage();
  EXPECT_THROW(bytes->SetSprite(), engine::TextureDecodeError);
  EXPECT_EQ(raw->texture(), shown);
  EXPECT_EQ(bytes->sprite(), sprite);
}

TEST_F(BytesSprites, SpriteTakesTheDecodedSizeAndIsShownByTheImage) {
  SceneObject* object = SceneObject::Create("Icon");
  auto* image = object->AddComponent<engine::Image>();
  image->sprite = Placeholder();
  auto* bytes = object->AddComponent<BytesSprite>();
  EXPECT_EQ(image->sprite->name(), "placeholder") << "nothing to show yet";

  bytes->asset = Tga("Icon.bytes", 5, 3);
  const auto sprite = bytes->SetSprite();
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->rect(), (engine::Rect{0, 0, 5, 3}));
  EXPECT_EQ(sprite->texture()->height(), 3);
  EXPECT_EQ(image->sprite, sprite);
  EXPECT_EQ(sprite->name(), bytes->asset->name());
}

// Set before the object becomes active, the asset is shown when the components are created;
// a bad one is logged with the object's name and changes nothing.
TEST_F(BytesSprites, CreationShowsTheAssetOrLogsWhyNot) {
  struct Case {
    std::shared_ptr<engine::TextAsset> asset;
    std::string imageSprite;  // the name of what the Image shows afterwards
    bool textureShown;        // whether the RawImage got a texture
    bool errorLogged;
  };
  const Case cases[] = {
      {Tga("Good.bytes", 2, 2), "Good", true, false},  // a text asset's name drops the extension
      {NotAnImage(), "placeholder", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asset->name());
    log.Clear();
    SceneObject* parent = SceneObject::Create("Parent");
    parent->SetActive(false);
    SceneObject* icon = SceneObject::Create("Icon", parent);
    auto* image = icon->AddComponent<engine::Image>();
    image->sprite = Placeholder();
    icon->AddComponent<BytesSprite>()->asset = c.asset;
    SceneObject* photo = SceneObject::Create("Photo", parent);
    auto* raw = photo->AddComponent<engine::RawImage>();
    auto* rawBytes = photo->AddComponent<BytesRawImage>();
    rawBytes->asset = c.asset;
    rawBytes->width = 2;
    rawBytes->height = 2;
    EXPECT_EQ(image->sprite->name(), "placeholder");

    parent->SetActive(true);  // Awake of both components
    ASSERT_NE(image->sprite, nullptr);
    EXPECT_EQ(image->sprite->name(), c.imageSprite);
    EXPECT_EQ(raw->texture() != nullptr, c.textureShown);
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), c.errorLogged ? 2u : 0u) << ::testing::PrintToString(errors);
    if (c.errorLogged) {
      EXPECT_NE(errors[0].find("BytesSprite on Icon"), std::string::npos) << errors[0];
      EXPECT_NE(errors[0].find("cannot show Bad"), std::string::npos) << errors[0];
      EXPECT_NE(errors[1].find("BytesRawImage on Photo"), std::string::npos) << errors[1];
    }
    engine::DestroyImmediate(parent);
  }
}

}  // namespace
}  // namespace skiff::test
