// The asset record table: record key (file name with extension, no folder) -> the bundle that
// holds the asset, read once at start-up from AssetRecords.json (AssetRecordLoader, in assets/,
// which may fetch it over the web), and the extension rules by which a bare name becomes a record
// key. The content tool builds the same records, so nothing here links the web.
//
// The file is parsed with simdjson (the table may hold a hundred thousand records). Keys built
// from a name and an extension go through one reused buffer and are interned, so repeated lookups
// of the same key allocate nothing; the scene-object cache of AssetName spares even that.
// Main thread only; CurrentResName, resNameFormat and hasAsset are scratch values to read right
// after the call that set them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace skiff {

class AssetRecord {
 public:
  AssetRecord() = default;
  AssetRecord(std::string assetBundleName, std::string relativePath)
      : ABN(std::move(assetBundleName)), RP(std::move(relativePath)) {}
  std::string ABN;  // bundle file name, relative to the data folder
  std::string RP;   // project-relative source path; empty in packed builds
  // "Assets\\UI\\Hero.prefab" -> "Hero.prefab".
  static std::string ToAssetRecordKey(std::string_view fileName);
};

class AssetRecordInfo {
 public:
  AssetRecordInfo() = default;
  AssetRecordInfo(std::string assetName, std::string assetBundleName)
      : AssetName(std::move(assetName)), AssetBundleName(std::move(assetBundleName)) {}
  AssetRecordInfo(std::string assetName, std::string assetBundleName, std::string relativePath)
      : AssetName(std::move(assetName)),
        AssetBundleName(std::move(assetBundleName)),
        RelativePath(std::move(relativePath)) {}
  std::string AssetName;
  std::string AssetBundleName;
  std::optional<std::string> RelativePath;  // null unless given
  static std::string ToAssetRecordKey(std::string_view fileName) { return AssetRecord::ToAssetRecordKey(fileName); }
};

// Transparent hashing so lookups by string_view need no temporary string.
struct RecordKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
using AssetRecordTable = std::unordered_map<std::string, AssetRecord, RecordKeyHash, std::equal_to<>>;

// An ordered set of extensions (enumerated in insertion order).
using ExtensionList = std::vector<std::string>;

class AssetRecordMgr {
 public:
  // Parses AssetRecords.json text into a table; throws std::runtime_error when malformed.
  static AssetRecordTable ParseAssetRecords(std::string_view json);

  static const AssetRecord* GetAssetRecordInfoByAsset(std::string_view assetRecordKey);
  // name + ext, interned; also kept in resNameFormat.
  static const std::string& AssetNameFormat(std::string_view assetName, std::string_view ext);
  static bool CheckAssetName(std::string_view name, std::string_view Extension, std::string& formatResult);
  static bool CheckAssetName(std::string_view name, const ExtensionList& Extension, std::string& formatResult);
  // Clears the table and drops it: lookups then find nothing until the next load.
  static void Clean();

  // nullptr after Clean.
  static AssetRecordTable* AssetRecordInfoDict() { return m_AssetRecordInfoDict.get(); }
  static void SetAssetRecordInfoDict(std::unique_ptr<AssetRecordTable> table) {
    m_AssetRecordInfoDict = std::move(table);
  }

  static inline std::unique_ptr<AssetRecordTable> m_AssetRecordInfoDict = std::make_unique<AssetRecordTable>();
  static inline std::string resNameFormat;
  static inline bool hasAsset = false;
};

class AssetName {
 public:
  // The texture files of the engine's table of asset files, in its order (.tga last).
  static const ExtensionList TextureExtensionList;
  static inline const ExtensionList AudioClipExtensionList{".mp3", ".wav", ".ogg"};
  static inline const std::string SceneObjectExtension = ".prefab";
  static inline const std::string ComputeShaderExtension = ".compute";
  static inline const ExtensionList ConfigExtensionList{".csv", ".xml", ".bytes", ".json", ".txt"};
  static inline const ExtensionList DataAssetExtensionList{".asset", ".shadervariants", ".mesh", ".mat"};
  static inline std::string CurrentResName;
  static inline std::unordered_map<std::string, std::string, RecordKeyHash, std::equal_to<>> assetNameDict;

  // Bare scene-object name -> record key in CurrentResName; false (and logged) when not found.
  static bool RecordAssetName(std::string_view assetName);
};

}  // namespace skiff
