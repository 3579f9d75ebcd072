// Sprites loaded through ResourcesMgr on an engine UI image. The engine's Image only names its
// sprite, while the facade's setter works on a component that holds the sprite itself; this slot
// sits beside the image, holds the sprite the facade loaded (so it lives while it is shown) and
// writes its name into the image. It reports a sprite as shown only while the image still names
// the one it put there, so a name changed behind its back counts as a different picture.
#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/SceneObject.h"
#include "engine/bundle/Assets.h"
#include "engine/ui/Graphic.h"

namespace skiff::lua {

class ImageSpriteSlot : public engine::Component {
 public:
  // A UI image: no sprite shown reads as the default white, and misses name the image.
  static constexpr bool kUsesDefaultWhite = true;

  // The slot of the image's object, added on first use.
  static ImageSpriteSlot* Of(engine::Image& image) {
    engine::SceneObject& owner = image.sceneObject();
    if (auto* slot = owner.GetComponent<ImageSpriteSlot>()) return slot;
    return owner.AddComponent<ImageSpriteSlot>();
  }

  std::shared_ptr<engine::Sprite> sprite() const {
    const engine::Image* image = Image();
    return sprite_ && image != nullptr && image->sprite == sprite_->name() ? sprite_ : nullptr;
  }

  void SetSprite(std::shared_ptr<engine::Sprite> sprite) {
    sprite_ = std::move(sprite);
    if (engine::Image* image = Image()) image->sprite = sprite_ ? sprite_->name() : std::string();
  }

 private:
  engine::Image* Image() const { return sceneObject().GetComponent<engine::Image>(); }

  std::shared_ptr<engine::Sprite> sprite_;
};

}  // namespace skiff::lua
