// The sprite field of images and world renderers: a std::shared_ptr<Sprite> written in templates
// as the sprite's record key ("Badge.png").
//
// Where a resolver is installed (the game's bundle manager), reading the key loads the sprite as
// any asset reference does, and the pointer keeps the counted reference (HeldSprite) until the
// last holder lets the sprite go. Without one (tools, tests of the UI alone) the key is kept as a
// sprite without texture, named after it; the resources facade counts such a sprite as nothing
// shown and loads the real one when asked. Either way the field is written back as the key. A
// sprite that was not read by key (cut at run time, or handed over without its reference) has
// no key and is written as null: its entry name is no record key, so writing it would make the
// copy fail to load.
#pragma once

#include <memory>
#include <string>

#include "engine/AssetReference.h"
#include "engine/Reflection.h"
#include "engine/bundle/Assets.h"

namespace skiff::engine {

// The sprite of a resolved reference, holding the reference (its count) and remembering its key.
std::shared_ptr<Sprite> HeldSprite(AssetRef<Sprite> reference);
// The record key a sprite pointer was read by; empty for one that was not.
std::string SpriteKey(const std::shared_ptr<Sprite>& sprite);

template <>
struct FieldCodec<std::shared_ptr<Sprite>> {
  static nlohmann::json ToJson(const std::shared_ptr<Sprite>& sprite);
  static std::shared_ptr<Sprite> FromJson(const nlohmann::json& j);
};

}  // namespace skiff::engine
