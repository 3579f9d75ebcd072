// The key travels in the pointer's deleter: both the counted reference and the textureless
// stand-in are owned through HeldSpriteReference, so std::get_deleter finds the key on any copy
// of the pointer, while sprites made any other way carry none.
#include "engine/bundle/SpriteReference.h"

#include <utility>

namespace skiff::engine {
namespace {

struct HeldSpriteReference {
  std::string key;
  template <class Owned>
  void operator()(Owned* owned) const {
    delete owned;
  }
};

}  // namespace

std::shared_ptr<Sprite> HeldSprite(AssetRef<Sprite> reference) {
  if (!reference) return nullptr;
  Sprite* sprite = reference.get();
  std::string key = reference.key();
  std::shared_ptr<AssetRef<Sprite>> owner(new AssetRef<Sprite>(std::move(reference)),
                                          HeldSpriteReference{std::move(key)});
  return std::shared_ptr<Sprite>(std::move(owner), sprite);  // lives as long as the reference
}

std::string SpriteKey(const std::shared_ptr<Sprite>& sprite) {
  const auto* held = std::get_deleter<HeldSpriteReference>(sprite);
  return held ? held->key : std::string();
}

nlohmann::json FieldCodec<std::shared_ptr<Sprite>>::ToJson(const std::shared_ptr<Sprite>& sprite) {
  std::string key = SpriteKey(sprite);
  if (key.empty()) return nullptr;
  return key;
}

std::shared_ptr<Sprite> FieldCodec<std::shared_ptr<Sprite>>::FromJson(const nlohmann::json& j) {
  if (j.is_null()) return nullptr;
  if (AssetResolver::Installed()) return HeldSprite(FieldCodec<AssetRef<Sprite>>::FromJson(j));
  std::string key = FieldCodec<std::string>::FromJson(j);
  if (key.empty()) return nullptr;
  auto* standIn = new Sprite(key, nullptr, Rect{}, Vector2{0.5f, 0.5f});
  return std::shared_ptr<Sprite>(standIn, HeldSpriteReference{std::move(key)});
}

}  // namespace skiff::engine
