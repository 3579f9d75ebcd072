/*
 * Keeps a two-way record of which atlas holds which sprite and writes it as JSON into a project.
 * Add collects sprites under their atlas, and Serialized derives the reverse lookup from that, so
 * it must run after the last Add and before Text or ToJson. Both directions are lists of pairs,
 * which keep insertion order.
 */
#include "assets/build/SpriteAtlasRecord.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "files/FileUtility.h"
#include "util/RuntimeDebug.h"

namespace skiff::content {

namespace {

// A linear search that returns end() when the name is absent. The template serves both
// dictionaries.
template <class Pairs>
auto FindName(Pairs& pairs, const std::string& name) {
  return std::find_if(pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.first == name; });
}

}  // namespace

void SpriteAtlasRecord::Add(const std::string& atlas, const std::vector<std::string>& textures) {
  auto found = FindName(AtlasSpriteDict, atlas);
  if (found == AtlasSpriteDict.end()) found = AtlasSpriteDict.insert(AtlasSpriteDict.end(), {atlas, {}});
  auto& names = found->second;
  // Repeated calls for one atlas merge, and a name already listed is skipped.
  for (const auto& texture : textures)
    if (std::find(names.begin(), names.end(), texture) == names.end()) names.push_back(texture);
}

void SpriteAtlasRecord::Serialized() {
  SpriteAtlasDict.clear();
  for (const auto& [atlas, sprites] : AtlasSpriteDict) {
    for (const auto& sprite : sprites) {
      const auto mapped = FindName(SpriteAtlasDict, sprite);
      // The first atlas keeps the sprite; a later one is logged and left out of this lookup,
      // though its own list still has the name.
      if (mapped != SpriteAtlasDict.end()) {
        engine::Log::Error("精灵重名：" + sprite + ", 上一个包含这个名称的Atlas为：" + mapped->second);
        continue;
      }
      SpriteAtlasDict.emplace_back(sprite, atlas);
    }
  }
}

void SpriteAtlasRecord::Print() const {
  for (const auto& [sprite, atlas] : SpriteAtlasDict) RuntimeDebug::LogError(sprite);
}

std::string SpriteAtlasRecord::Text() const {
  // The ordered type keeps insertion order, where the plain one would sort the keys.
  nlohmann::ordered_json spriteAtlas = nlohmann::ordered_json::object();
  for (const auto& [sprite, atlas] : SpriteAtlasDict) spriteAtlas[sprite] = atlas;
  nlohmann::ordered_json atlasSprites = nlohmann::ordered_json::object();
  for (const auto& [atlas, sprites] : AtlasSpriteDict) atlasSprites[atlas] = sprites;
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  root["SpriteAtlasDict"] = std::move(spriteAtlas);
  root["AtlasSpriteDict"] = std::move(atlasSprites);
  return root.dump(2) + "\n";
}

void SpriteAtlasRecord::ToJson(const SpriteAtlasRecord& spriteAtlas, const std::filesystem::path& projectRoot) {
  // The write replaces the file by rename, so there is no moment without one to delete it first.
  FileUtility::WriteTextToFile((projectRoot / recordPath).string(), spriteAtlas.Text());
}

}  // namespace skiff::content
