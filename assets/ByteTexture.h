// Sprites built from plain image bytes kept in a text asset (nothing here is scrambled).
//
// ByteTexture is the data asset listing such images. BytesRawImage and BytesSprite are the two
// components that show them: each decodes its asset's bytes and makes a sprite with its pivot at
// the centre — BytesRawImage over its configured width and height, handing the texture to the
// RawImage on its object; BytesSprite over the decoded size, naming the sprite on the Image on its
// object (an Image refers to its sprite by name, so the component keeps the sprite alive). Both do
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

class BytesRawImage : public engine::Component {
 public:
  std::shared_ptr<engine::TextAsset> asset;
  int width = 0;
  int height = 0;

  void Awake() override;
  // Decodes `asset`, makes the sprite over (0, 0, width, height) and shows the texture on this
  // object's RawImage (when it has one); nullptr without an asset.
  std::shared_ptr<engine::Sprite> SetSprite();
  const std::shared_ptr<engine::Sprite>& sprite() const { return sprite_; }

 private:
  std::shared_ptr<engine::Texture> texture_;
  std::shared_ptr<engine::Sprite> sprite_;
};

class BytesSprite : public engine::Component {
 public:
  std::shared_ptr<engine::TextAsset> asset;

  void Awake() override;
  // Decodes `asset`, makes the sprite over the decoded size and names it on this object's Image
  // (when it has one); nullptr without an asset.
  std::shared_ptr<engine::Sprite> SetSprite();
  const std::shared_ptr<engine::Sprite>& sprite() const { return sprite_; }

 private:
  std::shared_ptr<engine::Texture> texture_;
  std::shared_ptr<engine::Sprite> sprite_;
};

}  // namespace skiff
