// Sprites built from plain image bytes kept in a text asset (nothing here is scrambled).
//
// ByteTexture is the data asset listing such images. BytesRawImage and BytesSprite are the two
// components that show them: each decodes its asset's bytes and makes a sprite with its pivot at
// the centre — BytesRawImage over its configured width and height, handing the texture to the
// RawImage on its object; BytesSprite over the decoded size, putting the sprite on the Image on its
// object. Both do
// it when created, and again whenever SetSprite is called (after the asset was set from code).
// Bytes that are not an image leave the graphic as it was: SetSprite throws
// engine::TextureDecodeError, and the creation step logs that error with the asset's name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/bundle/Assets.h"

namespace skiff {

class ByteTexture {
 public:
  struct BTConfig {
    std::string name;
    std::shared_ptr<engine::TextAsset> asset;
    int width = 0;
    int height = 0;
  };
  std::vector<BTConfig> configs;
};

// What the two components share: the asset, decoding it, keeping the texture and the sprite
// alive, and the creation step that logs instead of throwing. Each says only how large its
// sprite is and which graphic shows it.
class BytesImage : public engine::Component {
 public:
  std::shared_ptr<engine::TextAsset> asset;

  void Awake() override;
  // Decodes `asset`, makes the sprite and shows it; nullptr without an asset.
  std::shared_ptr<engine::Sprite> SetSprite();
  const std::shared_ptr<engine::Sprite>& sprite() const { return sprite_; }

 protected:
  explicit BytesImage(const char* typeName) : typeName_(typeName) {}
  virtual engine::Rect SpriteRect(const engine::Texture& texture) const = 0;
  virtual void Show(const std::shared_ptr<engine::Texture>& texture, const std::shared_ptr<engine::Sprite>& sprite) = 0;

 private:
  const char* typeName_;
  std::shared_ptr<engine::Texture> texture_;
  std::shared_ptr<engine::Sprite> sprite_;
};

// The sprite over (0, 0, width, height); the texture goes to this object's RawImage (when it
// has one).
class BytesRawImage : public BytesImage {
 public:
  BytesRawImage() : BytesImage("BytesRawImage") {}
  int width = 0;
  int height = 0;

 private:
  engine::Rect SpriteRect(const engine::Texture& texture) const override;
  void Show(const std::shared_ptr<engine::Texture>& texture, const std::shared_ptr<engine::Sprite>& sprite) override;
};

// The sprite over the decoded size, shown by this object's Image (when it has one).
class BytesSprite : public BytesImage {
 public:
  BytesSprite() : BytesImage("BytesSprite") {}

 private:
  engine::Rect SpriteRect(const engine::Texture& texture) const override;
  void Show(const std::shared_ptr<engine::Texture>& texture, const std::shared_ptr<engine::Sprite>& sprite) override;
};

}  // namespace skiff
