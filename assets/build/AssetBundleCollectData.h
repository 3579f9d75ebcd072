// AssetBundleCollectData: the build-side half of the asset system. From the collection
// configuration it decides which files of the project's bundle-resource folder go into which
// bundle, names the bundles and fills the record table that becomes AssetRecords.json; after the
// bundles are built it finishes the packaged data folder (bundle names rewritten to the files
// produced, FileList.json, Version.txt).
//
// Every path here is relative to ProjectRoot and uses forward slashes ("Assets/AssetsBundleRes/UI").
// Folders are walked in byte order of their paths, so "the first record is kept" means the same
// file on every machine and the same inputs give the same table. Patterns are matched on the end
// of the file name without regard to ASCII case, as the authoring hosts' folder searches do.
// Static state, as the tool runs one collection at a time.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "assets/formats/AssetRecord.h"

namespace skiff {

enum class PackageType : std::int32_t {
  PackNone = 0,
  PackTopDirectory = 1,
  PackCurDirectory = 2,
  PackAllFileWithExt = 3,
};

enum class PackageExt : std::int32_t {
  Png = 0,
  Prefab = 1,
  Asset = 2,
  ShaderVariants = 3,
  All = 4,
  Lua = 5,
  None = 6,
  Sound = 7,
};

// A configuration file that cannot be read as one (bad JSON, unknown enumeration name or number).
class CollectConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct AssetBundleCollect {
  std::string folder;
  bool locked = false;  // editing lock of the authoring tool; no rule reads it
  PackageType type = PackageType::PackAllFileWithExt;
  PackageExt ext = PackageExt::None;
  // The images of each bundle the rule makes are packed into atlas pages instead of being stored
  // one texture each (assets/build/AtlasPacker.h); each such bundle is one atlas, named after its
  // folder ("UI/Lobby" gives "Lobby"). Only with PackCurDirectory or PackTopDirectory, whose
  // bundles are folders. Each sprite keeps its record key.
  bool atlas = false;
  int atlasPageSize = 2048;  // side of a full page in pixels, a power of two from 32 to 8192
  int atlasPadding = 2;      // pixels kept free between two sprites, 0 to 64
};

// One bundle a rule packs as an atlas.
struct CollectedAtlas {
  std::string name;    // the folder's own name
  std::string folder;  // its project path
  int pageSize = 2048;
  int padding = 2;
};

struct AssetBundleCollectConfig {
  std::vector<AssetBundleCollect> collect;
  // {"collect":[{"folder":"UI","locked":false,"type":"PackTopDirectory","ext":"Png"}, ...]};
  // each enumeration by its name or its number; "atlas" (true/false), "atlasPageSize" and
  // "atlasPadding" (numbers) are optional. Throws CollectConfigError naming `origin`.
  static AssetBundleCollectConfig FromJson(std::string_view text, std::string_view origin);
};

class AssetBundleCollectData {
 public:
  static inline std::vector<std::string> IgnoreFileExtensions{".meta", ".manifest"};
  static inline const std::string AssetBundleCollectConfigPath = "Assets/GameCore/Config/AssetBundleCollectConfig.json";
  static inline std::optional<AssetBundleCollectConfig> config;
  static inline bool isPacking = false;
  // Record key -> record; ordered so that the written table lists keys in byte order.
  static inline std::map<std::string, AssetRecord> assetRecordInfoDict;
  static inline const std::array<std::string, 8> extStr{"*.png", "*.prefab", "*.asset", "*.shadervariants",
                                                        "*.*",   "*.bytes",  "*.*",     "sound"};

  // The folder every relative path is taken from (the tool points it at its staging copy).
  static inline std::filesystem::path ProjectRoot;
  // Record key -> project path of the file it came from, kept even when isPacking empties RP:
  // the bundle build reads the files through it.
  static inline std::map<std::string, std::string> assetSourceDict;
  // Keys met a second time during the last PackCollect; the tool fails the build on any.
  static inline std::vector<std::string> duplicateKeys;
  // Bundle name -> the atlas it is, for the bundles of rules marked "atlas" (last PackCollect).
  static inline std::map<std::string, CollectedAtlas> atlasBundles;

  // The configuration, read on first use; logs "资源打包配置不存在" and gives nullptr when the
  // file is missing. Throws CollectConfigError when it is present but unreadable.
  static const AssetBundleCollectConfig* Config();
  static bool CheckFolderPath(std::string_view path);
  static void CollectAbPath(std::vector<std::string>& abPath);
  static void PackCollect(bool pack);

  // Finishes AppDefine's packaged data folder with the version of AppDefine's game configuration.
  static void GenerateAssetBundleRecords();
  // The same on a given folder and version (the tool's form).
  static void GenerateAssetBundleRecords(const std::filesystem::path& packagedDataFolder,
                                         const std::string& gameVersion);

  static void WithTopDirectory(const std::string& directory, const std::string& ext);
  static void WithSingleDirectory(const std::string& directory, const std::string& ext,
                                  const std::string& targetAssetBundleName);
  static void WithSingleDirectoryLua(const std::string& directory);
  static void WithSingleFile(const std::string& directory, const std::string& ext);

  // Reloads the run-time record table from the data folder's AssetRecords.json.
  static void GetAssetRecordInfoDict();

  // "Assets/AssetsBundleRes/UI/Icons" -> "assets/assetsbundleres/ui/icons.u";
  // "Assets/AssetsBundleRes/Role/Hero.prefab" (a file) -> "assets/assetsbundleres/role/hero.u".
  static std::string PathToAssetBundleName(std::string path, bool isFile);
  static void AddAssetRecordInfo(const std::string& assetPath, const std::string& bundle);

  // Back to the initial state (configuration forgotten, tables empty).
  static void Reset();
};

}  // namespace skiff
