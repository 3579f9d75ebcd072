// ContentBuild: a project folder becomes a packaged data folder, the one a client starts from and
// a release is made of.
//
//   1. the bundle-resource folder and the collection configuration are copied to a staging
//      folder, each ".lua" checked and replaced there by its packed ".bytes" (the project is only
//      read);
//   2. the collection rules run on the staging copy (packed form); the records' files become
//      bundles named by content, the manifest bundle (named after the platform folder) lists them;
//      The images of rules marked "atlas" are packed into atlas pages, and AtlasConfig.asset,
//      the list of their sprites, is added in a bundle of its own;
//   3. AssetRecords.json, then the finishing step (names of the files produced, FileList.json,
//      Version.txt), then assets.upk packed from DIR/assets, GameConfig.json and the update texts.
// With atlases, the project's Assets/AssetsBundleRes/Config/SpriteAtlasRecord.txt (which atlas
// holds which sprite) is rewritten once the folder is built; it is never staged as content.
// Everything goes to a fresh folder beside DIR that replaces DIR only when the build is whole,
// so a failed build leaves the previous DIR as it was. Listings are in byte order and no time or
// host path enters an output: the same inputs give byte-identical folders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/build/BundleBuilder.h"

namespace skiff::content {

struct ContentBuildOptions {
  std::filesystem::path project;
  std::filesystem::path out;
  std::string platform = "Windows";    // Windows, Android, iOS or WebGL: names the manifest
  std::optional<std::string> version;  // X.Y.Z.W; replaces GameConfig's GameVersion
};

struct ContentBuildReport {
  std::vector<std::string> warnings;
  // Record keys met twice: the build is written but must count as failed, as the second asset
  // of each would be unreachable.
  std::vector<std::string> duplicateKeys;
  std::size_t bundles = 0;
  std::size_t records = 0;
  std::size_t atlases = 0;
};

// The platforms whose data has a folder (and a manifest) of its own.
bool IsContentPlatform(const std::string& platform);

// Throws ContentBuildError (nothing replaced) when the build cannot be made.
ContentBuildReport BuildContent(const ContentBuildOptions& options);

}  // namespace skiff::content
