#include "assets/ByteTexture.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RawImage.h"

namespace skiff {

namespace {

std::shared_ptr<engine::Texture> Decode(const engine::TextAsset& asset) {
  return std::make_shared<engine::Texture>(engine::DecodeImage(asset.bytes(), asset.name()));
}

}  // namespace

// The creation step must not let bad bytes escape into the engine's component call: the
// graphic stays as it was and the log names the asset.
void BytesImage::Awake() {
  try {
    SetSprite();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string(typeName_) + " on " + sceneObject().name() + ": cannot show " + asset->name() +
                       ": " + e.what());
  }
}

std::shared_ptr<engine::Sprite> BytesImage::SetSprite() {
  if (!asset) return nullptr;
  auto texture = Decode(*asset);  // a throw here leaves the previous texture and sprite shown
  texture_ = std::move(texture);
  sprite_ = engine::Sprite::Create(texture_, SpriteRect(*texture_), {0.5f, 0.5f}, asset->name());
  Show(texture_, sprite_);
  return sprite_;
}

engine::Rect BytesRawImage::SpriteRect(const engine::Texture&) const {
  return engine::Rect{0, 0, float(width), float(height)};
}

void BytesRawImage::Show(const std::shared_ptr<engine::Texture>& texture, const std::shared_ptr<engine::Sprite>&) {
  if (auto* raw = sceneObject().GetComponent<engine::RawImage>()) raw->SetTexture(texture);
}

engine::Rect BytesSprite::SpriteRect(const engine::Texture& texture) const {
  return engine::Rect{0, 0, float(texture.width()), float(texture.height())};
}

void BytesSprite::Show(const std::shared_ptr<engine::Texture>&, const std::shared_ptr<engine::Sprite>& sprite) {
  if (auto* image = sceneObject().GetComponent<engine::Image>()) image->sprite = sprite;
}

}  // namespace skiff
