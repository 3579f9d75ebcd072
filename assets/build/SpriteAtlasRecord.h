// SpriteAtlasRecord: the build-time record of which atlas holds which sprite, written into the
// project as a JSON text for the build tools (the content build rewrites it on every build; it
// is never collected back into content):
//
//   {"SpriteAtlasDict": {sprite: atlas, ...}, "AtlasSpriteDict": {atlas: [sprite, ...], ...}}
//
// Members of both objects keep the order they were added in. Sprite names are the names the
// engine gives the sprites (the file name without its extension, "Frame" for "Frame.png").
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace skiff::content {

class SpriteAtlasRecord {
 public:
  // Sprite name -> atlas name, in order of addition.
  std::vector<std::pair<std::string, std::string>> SpriteAtlasDict;
  // Atlas name -> its sprites' names, in order of addition, without repeats.
  std::vector<std::pair<std::string, std::vector<std::string>>> AtlasSpriteDict;
  static inline const std::string recordPath = "Assets/AssetsBundleRes/Config/SpriteAtlasRecord.txt";

  // Makes sure the atlas has a list and appends each name the list does not hold yet.
  void Add(const std::string& atlas, const std::vector<std::string>& textures);
  // Rebuilds SpriteAtlasDict from AtlasSpriteDict; a sprite already mapped keeps its first atlas
  // ("精灵重名：{0}, 上一个包含这个名称的Atlas为：{1}" to the engine's error log).
  void Serialized();
  void Clear() { SpriteAtlasDict.clear(); }
  // Every sprite name of SpriteAtlasDict to RuntimeDebug.LogError, one call each.
  void Print() const;

  std::string Text() const;
  // Writes the record's text to recordPath below `projectRoot` (the current folder when empty),
  // replacing any earlier file whole.
  static void ToJson(const SpriteAtlasRecord& spriteAtlas, const std::filesystem::path& projectRoot = {});
};

}  // namespace skiff::content
