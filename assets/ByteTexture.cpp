#include "assets/ByteTexture.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RawImage.h"

namespace skiff {

namespace {

// The creation step must not let bad bytes escape into the engine's component call: the
// graphic stays as it was and the log names the asset.
template <class T>
void SetSpriteLogged(T& component, const char* typeName) {
  try {
    component.SetSprite();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string(typeName) + " on " + component.sceneObject().name() + ": cannot show " +
                       component.asset->name() + ": " + e.what());
  }
}

std::shared_ptr<engine::Texture> Decode(const engine::TextAsset& asset) {
  return std::make_shared<engine::Texture>(engine::DecodeImage(asset.bytes(), asset.name()));
}

}  // namespace

void BytesRawImage::Awake() { SetSpriteLogged(*this, "BytesRawImage"); }

std::shared_ptr<engine::Sprite> BytesRawImage::SetSprite() {
  if (!asset) return nullptr;
  auto texture = Decode(*asset);  // a throw here leaves the previous texture and sprite shown
  texture_ = std::move(texture);
  sprite_ =
      engine::Sprite::Create(texture_, engine::Rect{0, 0, float(width), float(height)}, {0.5f, 0.5f}, asset->name());
  if (auto* raw = sceneObject().GetComponent<engine::RawImage>()) raw->SetTexture(texture_);
  return sprite_;
}

void BytesSprite::Awake() { SetSpriteLogged(*this, "BytesSprite"); }

std::shared_ptr<engine::Sprite> BytesSprite::SetSprite() {
  if (!asset) return nullptr;
  auto texture = Decode(*asset);
  texture_ = std::move(texture);
  sprite_ = engine::Sprite::Create(texture_, engine::Rect{0, 0, float(texture_->width()), float(texture_->height())},
                                   {0.5f, 0.5f}, asset->name());
  if (auto* image = sceneObject().GetComponent<engine::Image>()) image->sprite = sprite_->name();
  return sprite_;
}

}  // namespace skiff
