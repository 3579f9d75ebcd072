// Sprites built from plain image bytes kept in a text asset (nothing here is scrambled).
//
// ByteTexture is the data asset listing such images. BytesRawImage and BytesSprite are the logic of
// the two components that show them: decode the bytes and make a sprite with its pivot at the
// centre — BytesRawImage over its configured width and height, BytesSprite over the decoded size.
// The components themselves attach to a sprite renderer, which the UI layer provides; they call
// these when created.
#pragma once

#include <memory>
#include <string>
#include <vector>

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

class BytesRawImage {
 public:
  std::shared_ptr<engine::TextAsset> asset;
  int width = 0;
  int height = 0;
  // Decodes `asset` and makes the sprite over (0, 0, width, height); nullptr without an asset.
  // Throws engine::TextureDecodeError when the bytes are not an image.
  std::shared_ptr<engine::Sprite> SetSprite();
  const std::shared_ptr<engine::Sprite>& sprite() const { return sprite_; }

 private:
  std::shared_ptr<engine::Texture> texture_;
  std::shared_ptr<engine::Sprite> sprite_;
};

class BytesSprite {
 public:
  std::shared_ptr<engine::TextAsset> asset;
  // Decodes `asset` and makes the sprite over the decoded size; nullptr without an asset.
  std::shared_ptr<engine::Sprite> SetSprite();
  const std::shared_ptr<engine::Sprite>& sprite() const { return sprite_; }

 private:
  std::shared_ptr<engine::Texture> texture_;
  std::shared_ptr<engine::Sprite> sprite_;
};

}  // namespace skiff
