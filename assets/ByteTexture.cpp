#include "assets/ByteTexture.h"

namespace skiff {

std::shared_ptr<engine::Sprite> BytesRawImage::SetSprite() {
  if (!asset) return nullptr;
  texture_ = std::make_shared<engine::Texture>(engine::DecodeImage(asset->bytes(), asset->name()));
  sprite_ = engine::Sprite::Create(texture_, engine::Rect{0, 0, float(width), float(height)}, {0.5f, 0.5f},
                                   asset->name());
  return sprite_;
}

std::shared_ptr<engine::Sprite> BytesSprite::SetSprite() {
  if (!asset) return nullptr;
  texture_ = std::make_shared<engine::Texture>(engine::DecodeImage(asset->bytes(), asset->name()));
  sprite_ = engine::Sprite::Create(texture_,
                                   engine::Rect{0, 0, float(texture_->width()), float(texture_->height())},
                                   {0.5f, 0.5f}, asset->name());
  return sprite_;
}

}  // namespace skiff
