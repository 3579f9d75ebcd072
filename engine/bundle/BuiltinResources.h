// BuiltinResources: assets that ship with the client instead of in a game's bundles (the engine's
// own templates and textures), loaded by path ("Template/WebViewHost", "Material/MaskLayer").
//
// The folder is loose files, one asset each, its kind told by the extension from the table the
// content tool packs by (AssetFileTypes: .prefab template, .png/.jpg/.jpeg/.tga texture and the
// sprite over the whole image, .asset data asset, .mat material, .wav/.ogg/.mp3 audio clip,
// .txt/.json/.bytes/.csv/.xml text) and decoded as a bundle's entries are. A path names a file
// without its extension; asking for a kind picks that kind's extensions, asking for none takes the
// first file of any kind. Where the folder is: SetFolder, else the environment variable
// SKIFF_BUILTIN_RESOURCES, else "builtin" beside the executable (the build copies it there).
//
// The game wins: an override installed by a higher layer (the asset records and bundles) is asked
// first and what it gives is returned as it is; only when it gives nothing is the folder read.
// Files read here are decoded once and kept, so two loads of one path give the same object. A
// missing path, a refused path or a damaged file logs one error naming the path and gives null.
// Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/bundle/Assets.h"

namespace skiff::engine {

class BuiltinResources {
 public:
  static constexpr const char* kFolderVariable = "SKIFF_BUILTIN_RESOURCES";
  static constexpr const char* kFolderName = "builtin";

  // Gives the game's own asset for a path, or null to fall back to the built-in file.
  using Override = std::function<std::shared_ptr<Asset>(std::string_view path, std::optional<AssetType> kind)>;

  // An empty folder goes back to the default search. Drops what was kept.
  static void SetFolder(std::filesystem::path folder);
  // The folder loads read from now (it need not exist).
  static std::filesystem::path Folder();
  static void SetOverride(Override lookup);

  static std::shared_ptr<Asset> Load(std::string_view path, std::optional<AssetType> kind = std::nullopt);
  template <class T>
  static std::shared_ptr<T> Load(std::string_view path) {
    return std::dynamic_pointer_cast<T>(Load(path, KindOf<T>()));
  }

  // Forgets the kept assets (holders keep theirs).
  static void Clear();

  template <class T>
  static constexpr std::optional<AssetType> KindOf() {
    if constexpr (std::is_same_v<T, TextAsset>) return AssetType::Text;
    else if constexpr (std::is_same_v<T, TextureAsset>) return AssetType::Texture;
    else if constexpr (std::is_same_v<T, Sprite>) return AssetType::Sprite;
    else if constexpr (std::is_same_v<T, AudioClip>) return AssetType::AudioClip;
    else if constexpr (std::is_same_v<T, SceneObjectTemplate>) return AssetType::SceneObjectTemplate;
    else if constexpr (std::is_same_v<T, DataAsset>) return AssetType::DataAsset;
    else if constexpr (std::is_same_v<T, Material>) return AssetType::Material;
    else if constexpr (std::is_same_v<T, FontAsset>) return AssetType::Font;
    else return std::nullopt;
  }
};

}  // namespace skiff::engine
