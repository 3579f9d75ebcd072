// AtlasMgr: sprites by name from one data asset, "AtlasConfig", that lists every sprite the game
// wants to reach by name (the content build writes it from the atlas folders: each entry is a
// sprite's record key, resolved like any sprite reference, so each sprite counts one reference
// on its atlas bundle while the table holds it). Init fills the table from the list, keyed by
// the sprites' names ("Frame" for "Frame.png"); on a second Init the earlier configuration's
// data-asset reference is given back. The width cache survives initialisation, so a width asked
// for before a sprite existed stays 0 (the cache's documented rule). Of two sprites with one
// name the first is kept and the second logged. Main thread only.
//
// ResConfig (the curve names) and ImageAtlas (a component holding one sprite) are data holders
// kept alongside.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/ResourcesMgr.h"
#include "engine/Component.h"
#include "engine/Record.h"
#include "engine/Task.h"
#include "engine/bundle/SpriteReference.h"

namespace skiff {

// Data asset {"type": "AtlasConfig", "data": {"spriteList": [record key, ...]}}.
struct AtlasConfig {
  std::vector<std::shared_ptr<engine::Sprite>> spriteList;
  static void Fields(engine::RecordFields<AtlasConfig>& f) { f.Field("spriteList", &AtlasConfig::spriteList); }
};

// Data asset {"type": "ResConfig", "data": {"curveList": [name, ...]}}.
struct ResConfig {
  std::vector<std::string> curveList;
  static void Fields(engine::RecordFields<ResConfig>& f) { f.Field("curveList", &ResConfig::curveList); }
};

class AtlasMgr {
 public:
  static inline std::unordered_map<std::string, std::shared_ptr<engine::Sprite>> _spriteDict;
  static inline std::map<std::string, float> floatNmuWidth;
  static inline std::shared_ptr<AtlasConfig> config;

  static void Init();
  static engine::Task<> InitAsync();
  // The sprite of that name; nullptr and "Can not Load Sprite: {0}" on the engine's error log.
  static std::shared_ptr<engine::Sprite> LoadSprite(const std::string& spriteName);
  // Shows the named sprite on an image or a sprite renderer; a name not in the table leaves it.
  template <SpriteTarget T>
  static void SetAtlasSprite(T* target, const std::string& spriteName) {
    if (target == nullptr) return;
    if (auto sprite = LoadSprite(spriteName)) ShowSprite(*target, std::move(sprite));
  }
  // Width in world units (rectangle width / pixels per unit), cached by name; 0 for a name not
  // in the table, cached as well.
  static float GetSpriteWidth(const std::string& name);

  // Forgets the table, the cache and the configuration, giving their references back (tests).
  static void Reset();

 private:
  static void Install(std::shared_ptr<engine::DataAsset> asset);
};

class ImageAtlas : public engine::Component {
 public:
  std::shared_ptr<engine::Sprite> spriteData;
};

}  // namespace skiff
