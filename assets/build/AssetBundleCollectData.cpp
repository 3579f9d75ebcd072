// The collection rules and the finishing of the packaged data folder. Folder walks return
// project paths in byte order; every rule funnels into AddAssetRecordInfo.
#include "assets/build/AssetBundleCollectData.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "files/FileUtility.h"
#include "hotupdate/formats/ContentPath.h"
#include "hotupdate/formats/VersionInfo.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/GameConfig.h"

namespace skiff {

namespace fs = std::filesystem;

namespace {

// Turns the folder rules of a JSON configuration into a table from record key to bundle, and later
// brings a built data folder into line with the files the build produced. PackCollect clears the
// static tables, gets the rules from Config and sends each usable rule to a With method, which
// lists files, names the bundle and ends in AddAssetRecordInfo. ProjectRoot must be set first,
// since folder lookups and the configuration file resolve against it. GenerateAssetBundleRecords
// works from the files on disk, not from those tables. The state is static and has no lock, so
// calls must not overlap.
const std::array<const char*, 3> kSoundPatterns{"*.mp3", "*.wav", "*.ogg"};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which the
// bytes of a non-ASCII name can be where char is signed.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Forward(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The patterns a selection stands for: "sound" is three of them.
std::vector<std::string> Patterns(const std::string& ext) {
  if (ext == "sound") return {kSoundPatterns.begin(), kSoundPatterns.end()};
  return {ext};
}

// "*.*" takes every file; "*.png" every file whose name ends in ".png", case aside.
bool Matches(const std::string& fileName, const std::string& pattern) {
  if (pattern == "*.*") return true;
  // The suffix is whatever follows the star: "*.png" gives ".png", which "Icon.PNG" matches once
  // both sides are lowered. "*.*" has to return earlier, because its suffix ".*" would be compared
  // as plain text.
  const std::string suffix = Lower(pattern.substr(pattern.find('*') + 1));
  const std::string name = Lower(fileName);
  // The length test must come first: for the name "a" and the suffix ".png" the subtraction would
  // wrap around and compare would throw.
  return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Join can throw ContentPathError; CollectedFolder turns that into a CollectConfigError for
// folders that come from a rule.
fs::path Absolute(const std::string& projectPath) {
  return content_path::Join(AssetBundleCollectData::ProjectRoot, projectPath);
}

// The error code form makes a folder that does not exist answer false instead of throwing, so
// callers can skip rules whose folder is absent.
bool IsFolder(const std::string& projectPath) {
  std::error_code ec;
  return !projectPath.empty() && fs::is_directory(Absolute(projectPath), ec);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : (folder.back() == '/' ? folder + name : folder + "/" + name);
}

// Project paths of the files below a folder at any depth, byte order.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  const fs::path root = Absolute(folder);
  std::error_code ec;
  // A root that cannot be opened gives the end iterator at once, so the result is an empty list
  // and not an exception.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec))
      files.push_back(Join(folder, Forward(fs::relative(it->path(), root).generic_string())));
  }
  // Directory iteration has no defined order. The sort makes the list repeatable, and with it the
  // choice of which file wins a duplicate key.
  std::sort(files.begin(), files.end());
  return files;
}

// Names of what a folder directly holds, byte order.
std::vector<std::string> Children(const std::string& folder, bool folders) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(Absolute(folder), ec), end; !ec && it != end; it.increment(ec)) {
    // The flag picks one kind of entry, folders or regular files. Names come back without their
    // parent, so callers join them to the folder again.
    if (folders ? it->is_directory(ec) : it->is_regular_file(ec)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool HoldsFileDirectly(const std::string& folder) { return !Children(folder, false).empty(); }

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is the name.
std::string FileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// A rule's folder is a name from the collection configuration: it must stay below the
// bundle-resource folder. An empty one is skipped by the callers.
std::string CollectedFolder(const AssetBundleCollect& entry) {
  // The check is made on a path that is then thrown away; the call is there for its exception. The
  // value returned is a project path, which callers resolve through Absolute again.
  const std::string resources = "Assets/" + AppDefine::LOCAL_ABR_PATH();
  if (!entry.folder.empty()) {
    try {
      (void)content_path::Join(AssetBundleCollectData::ProjectRoot / resources, entry.folder);
    } catch (const content_path::ContentPathError& e) {
      throw CollectConfigError(AssetBundleCollectData::AssetBundleCollectConfigPath + ": \"folder\": " + e.what());
    }
  }
  // An empty folder yields the resource folder itself with a trailing slash. Callers must test
  // entry.folder before they use the result, or the rule would take in everything below that
  // folder.
  return resources + "/" + entry.folder;
}

// Accepts either the position in the name table or the exact, case-sensitive name. With the type
// table, 2 and "PackCurDirectory" give the same value, while 4, -1 and "packcurdirectory" all end
// in the exception.
template <class Enum, std::size_t N>
Enum ReadEnum(const nlohmann::json& value, const std::array<const char*, N>& names, const char* member,
              std::string_view origin) {
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= 0 && number < static_cast<std::int64_t>(N)) return static_cast<Enum>(number);
  } else if (value.is_string()) {
    for (std::size_t i = 0; i < N; ++i)
      if (value.get<std::string>() == names[i]) return static_cast<Enum>(i);
  }
  throw CollectConfigError(std::string(origin) + ": \"" + member + "\" is not a known value: " + value.dump());
}

// The position in each table is the enumeration's number, so the order must follow PackageType and
// PackageExt. A new value has to be added at the same place in both.
constexpr std::array<const char*, 4> kTypeNames{"PackNone", "PackTopDirectory", "PackCurDirectory",
                                                "PackAllFileWithExt"};
constexpr std::array<const char*, 8> kExtNames{"Png", "Prefab", "Asset", "ShaderVariants",
                                               "All", "Lua",    "None",  "Sound"};

// The member must be present, since a const lookup of a missing key is undefined in the JSON
// library; callers test contains first. The range is checked on 64 bits before narrowing to int,
// so a large number is refused, not cut down to one that fits.
int ReadWholeNumber(const nlohmann::json& item, const char* member, int least, int most, std::string_view origin) {
  const auto& value = item[member];
  if (!value.is_number_integer() || value.get<std::int64_t>() < least || value.get<std::int64_t>() > most)
    throw CollectConfigError(std::string(origin) + ": \"" + member + "\" is a whole number from " +
                             std::to_string(least) + " to " + std::to_string(most) + ", not " + value.dump());
  return value.get<int>();
}

// Has to run after type and folder are read: the last check depends on the type and its message
// names the folder. Absent members leave the defaults of the entry alone.
void ReadAtlasFields(const nlohmann::json& item, AssetBundleCollect& entry, std::string_view origin) {
  if (item.contains("atlas")) {
    if (!item["atlas"].is_boolean()) throw CollectConfigError(std::string(origin) + ": \"atlas\" is not true or false");
    entry.atlas = item["atlas"].get<bool>();
  }
  if (item.contains("atlasPageSize")) {
    entry.atlasPageSize = ReadWholeNumber(item, "atlasPageSize", 32, 8192, origin);
    // A power of two has a single bit set, so clearing the lowest set bit leaves 0: 2048 & 2047 is
    // 0, but 48 & 47 is 32 and is refused.
    if ((entry.atlasPageSize & (entry.atlasPageSize - 1)) != 0)
      throw CollectConfigError(std::string(origin) + ": \"atlasPageSize\" " + std::to_string(entry.atlasPageSize) +
                               " is not a power of two");
  }
  if (item.contains("atlasPadding")) entry.atlasPadding = ReadWholeNumber(item, "atlasPadding", 0, 64, origin);
  // The default type is PackAllFileWithExt, so a rule that sets atlas without naming a type is
  // refused here too.
  if (entry.atlas && entry.type != PackageType::PackCurDirectory && entry.type != PackageType::PackTopDirectory)
    throw CollectConfigError(std::string(origin) + ": folder \"" + entry.folder +
                             "\" is an atlas, which needs the type PackCurDirectory or PackTopDirectory");
}

}  // namespace

// Builds the whole configuration or throws; no partly read one reaches the caller. Unknown members
// are ignored, and the order of the rules is kept because it decides which file is recorded first.
AssetBundleCollectConfig AssetBundleCollectConfig::FromJson(std::string_view text, std::string_view origin) {
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw CollectConfigError(std::string(origin) + ": not JSON: " + e.what());
  }
  if (!root.is_object()) throw CollectConfigError(std::string(origin) + ": not a JSON object");
  AssetBundleCollectConfig config;
  // An object without "collect" is a valid configuration with no rules.
  if (!root.contains("collect")) return config;
  if (!root["collect"].is_array()) throw CollectConfigError(std::string(origin) + ": \"collect\" is not a list");
  for (const auto& item : root["collect"]) {
    if (!item.is_object()) throw CollectConfigError(std::string(origin) + ": an entry of \"collect\" is not an object");
    // Starts from the defaults, so an entry that leaves out "ext" has PackageExt::None and
    // PackCollect skips it.
    AssetBundleCollect entry;
    if (item.contains("folder")) {
      if (!item["folder"].is_string()) throw CollectConfigError(std::string(origin) + ": \"folder\" is not text");
      entry.folder = item["folder"].get<std::string>();
    }
    if (item.contains("locked")) {
      if (!item["locked"].is_boolean())
        throw CollectConfigError(std::string(origin) + ": \"locked\" is not true or false");
      entry.locked = item["locked"].get<bool>();
    }
    if (item.contains("type")) entry.type = ReadEnum<PackageType>(item["type"], kTypeNames, "type", origin);
    if (item.contains("ext")) entry.ext = ReadEnum<PackageExt>(item["ext"], kExtNames, "ext", origin);
    ReadAtlasFields(item, entry, origin);
    config.collect.push_back(std::move(entry));
  }
  return config;
}

// The pointer refers to the static cache and stays usable until Reset or another assignment to
// config. A missing file is not remembered, so the next call looks for it again.
const AssetBundleCollectConfig* AssetBundleCollectData::Config() {
  if (config) return &*config;
  const fs::path file = Absolute(AssetBundleCollectConfigPath);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    engine::Log::Error("资源打包配置不存在");
    return nullptr;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) throw CollectConfigError(AssetBundleCollectConfigPath + ": cannot be read");
  // The cache is filled only after parsing succeeds. If FromJson throws, config stays empty and a
  // later call reads the file afresh.
  config = AssetBundleCollectConfig::FromJson(text.str(), AssetBundleCollectConfigPath);
  return &*config;
}

// Compares the text as written in the rule, with case and slashes as they stand: "UI" matches
// neither "ui" nor "UI/".
bool AssetBundleCollectData::CheckFolderPath(std::string_view path) {
  const auto* current = Config();
  if (current == nullptr) return false;
  return std::any_of(current->collect.begin(), current->collect.end(),
                     [&](const AssetBundleCollect& entry) { return entry.folder == path; });
}

// Appends to the caller's list without clearing it. The extension counts only for
// PackAllFileWithExt; the folder types list a folder as soon as it directly holds a file of
// whatever kind.
void AssetBundleCollectData::CollectAbPath(std::vector<std::string>& abPath) {
  const auto* current = Config();
  if (current == nullptr) return;
  for (const auto& entry : current->collect) {
    const std::string folder = CollectedFolder(entry);
    // CollectedFolder has run by now, so a folder name it refuses throws even if the rule would be
    // skipped here.
    if (entry.folder.empty() || !IsFolder(folder)) continue;
    switch (entry.type) {
      case PackageType::PackCurDirectory:
        if (HoldsFileDirectly(folder)) abPath.push_back(folder);
        break;
      case PackageType::PackTopDirectory:
        for (const auto& sub : Children(folder, true))
          if (HoldsFileDirectly(Join(folder, sub))) abPath.push_back(Join(folder, sub));
        break;
      case PackageType::PackAllFileWithExt: {
        const auto patterns = Patterns(extStr[static_cast<std::size_t>(entry.ext)]);
        for (const auto& pattern : patterns)
          for (const auto& file : FilesBelow(folder))
            if (Matches(FileName(file), pattern) && FileUtility::GetExtension(file) != ".meta") abPath.push_back(file);
        break;
      }
      case PackageType::PackNone:
        break;
    }
  }
}

// Rebuilds the tables from nothing. They are cleared before the configuration is asked for, so a
// missing file leaves empty tables instead of those of the previous run.
void AssetBundleCollectData::PackCollect(bool pack) {
  // Must be set before any rule runs: WithSingleDirectoryLua picks its pattern by it and
  // AddAssetRecordInfo decides by it whether RP is kept.
  isPacking = pack;
  assetRecordInfoDict.clear();
  assetSourceDict.clear();
  duplicateKeys.clear();
  atlasBundles.clear();
  const auto* current = Config();
  if (current == nullptr) return;
  for (const auto& entry : current->collect) {
    const std::string folder = CollectedFolder(entry);
    if (entry.folder.empty() || entry.ext == PackageExt::None || !IsFolder(folder)) continue;
    const std::string& ext = extStr[static_cast<std::size_t>(entry.ext)];
    if (entry.atlas) {
      // The atlas folders must be the same ones the rule below turns into bundles: the folder
      // itself, or each direct subfolder for PackTopDirectory.
      std::vector<std::string> folders{folder};
      if (entry.type == PackageType::PackTopDirectory) {
        folders.clear();
        for (const auto& sub : Children(folder, true)) folders.push_back(Join(folder, sub));
      }
      // The key comes from the same PathToAssetBundleName call that WithSingleDirectory makes, so
      // a bundle name in the record table finds its atlas here. A later rule for the same folder
      // replaces the page size and padding.
      for (const auto& atlasFolder : folders)
        atlasBundles[PathToAssetBundleName(atlasFolder, false)] =
            CollectedAtlas{FileName(atlasFolder), atlasFolder, entry.atlasPageSize, entry.atlasPadding};
    }
    switch (entry.type) {
      case PackageType::PackCurDirectory:
        // Lua is a case of its own because its pattern depends on isPacking, while the pattern in
        // extStr is fixed.
        if (entry.ext == PackageExt::Lua) WithSingleDirectoryLua(folder);
        else WithSingleDirectory(folder, ext, "");
        break;
      case PackageType::PackTopDirectory:
        WithTopDirectory(folder, ext);
        break;
      case PackageType::PackAllFileWithExt:
        WithSingleFile(folder, ext);
        break;
      case PackageType::PackNone:
        break;
    }
  }
}

// Makes one bundle for each direct subfolder. Files lying directly in the directory belong to no
// bundle of this rule.
void AssetBundleCollectData::WithTopDirectory(const std::string& directory, const std::string& ext) {
  for (const auto& sub : Children(directory, true)) WithSingleDirectory(Join(directory, sub), ext, "");
}

// Puts every matching file, at any depth, into one bundle: under "UI/Lobby", both "a.png" and
// "Icons/b.png" go to the bundle of Lobby. An empty target name means the bundle is named after
// the directory.
void AssetBundleCollectData::WithSingleDirectory(const std::string& directory, const std::string& ext,
                                                 const std::string& targetAssetBundleName) {
  const std::string bundle =
      targetAssetBundleName.empty() ? PathToAssetBundleName(directory, false) : targetAssetBundleName;
  const auto files = FilesBelow(directory);
  // Patterns are the outer loop, so for "sound" all mp3 files are recorded before the wav files,
  // and those before the ogg files.
  for (const auto& pattern : Patterns(ext))
    for (const auto& file : files)
      if (Matches(FileName(file), pattern) && file.find(".meta") == std::string::npos) AddAssetRecordInfo(file, bundle);
}

void AssetBundleCollectData::WithSingleDirectoryLua(const std::string& directory) {
  WithSingleDirectory(directory, isPacking ? "*.bytes" : "*.lua", "");
}

// Gives each file a bundle named after its path without the extension, so "Hero.prefab" and
// "Hero.png" in one folder share "hero.u".
void AssetBundleCollectData::WithSingleFile(const std::string& directory, const std::string& ext) {
  const auto files = FilesBelow(directory);
  for (const auto& pattern : Patterns(ext))
    for (const auto& file : files)
      if (Matches(FileName(file), pattern) && file.find(".meta") == std::string::npos)
        AddAssetRecordInfo(file, PathToAssetBundleName(file, true));
}

std::string AssetBundleCollectData::PathToAssetBundleName(std::string path, bool isFile) {
  path = Forward(std::move(path));
  const std::string assetFolder = Forward((ProjectRoot / "Assets").generic_string());
  // An absolute path below the project is cut back to start with "Assets". This must precede the
  // lowering, because ProjectRoot is compared in its own case.
  if (!ProjectRoot.empty() && path.starts_with(assetFolder)) path = "Assets" + path.substr(assetFolder.size());
  path = Lower(std::move(path));
  if (isFile) {
    const auto slash = path.find_last_of('/');
    const std::string name = path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // Only the last dot of the file name counts: "Hero.v2.prefab" becomes "hero.v2", and a dot in
    // a folder name is left alone.
    if (dot != std::string::npos) path = path.substr(0, slash + 1) + name.substr(0, dot);
  }
  return path + ".u";
}

// The first file to claim a key keeps it; a later one is logged and listed in duplicateKeys but
// not stored. A file that two rules both select meets its own key and is reported the same way.
void AssetBundleCollectData::AddAssetRecordInfo(const std::string& assetPath, const std::string& bundle) {
  std::string projectPath = Forward(assetPath);
  const std::string assetFolder = Forward((ProjectRoot / "Assets").generic_string());
  if (!ProjectRoot.empty() && projectPath.starts_with(assetFolder))
    projectPath = "Assets" + projectPath.substr(assetFolder.size());
  AssetRecord record(bundle, projectPath);
  // The key is derived from RP, so it has to be taken before a packed build empties that field.
  const std::string key = AssetRecord::ToAssetRecordKey(record.RP);
  if (isPacking) record.RP.clear();
  const auto found = assetRecordInfoDict.find(key);
  if (found == assetRecordInfoDict.end()) {
    assetRecordInfoDict.emplace(key, std::move(record));
    assetSourceDict.emplace(key, projectPath);
    return;
  }
  // The second file's project path, even in a packed build where its RP is already empty:
  // the message is the only place that tells which file lost.
  engine::Log::Error("Some asset with the same assetrecordkey[" + key +
                     "], please check and fix it! in assetBundleName:\n" + found->second.ABN + "\n" + projectPath);
  duplicateKeys.push_back(key);
}

void AssetBundleCollectData::GenerateAssetBundleRecords() {
  const auto gameConfig = AppDefine::GameConfig();
  // Without a game configuration, the version of a default-constructed GameConfig is used.
  GenerateAssetBundleRecords(AppDefine::LOCAL_INIT_DATA_PATH(),
                             gameConfig ? gameConfig->GameVersion : GameConfig().GameVersion);
}

void AssetBundleCollectData::GenerateAssetBundleRecords(const fs::path& packagedDataFolder,
                                                        const std::string& gameVersion) {
  // 1. manifest and meta files go.
  std::error_code ec;
  // Paths are gathered first and deleted after the walk, since what a directory iterator does with
  // entries removed under it is unspecified.
  std::vector<fs::path> doomed;
  for (fs::recursive_directory_iterator it(packagedDataFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file(ec) && (name.ends_with(".meta") || name.ends_with(".manifest")))
      doomed.push_back(it->path());
  }
  // This form of remove throws when a file cannot be deleted, which stops the method before
  // records, list or version are written.
  for (const auto& file : doomed) fs::remove(file);
  engine::Log::Info("<color=#00ee00ff>Success to clear manifest files.</color>");

  // 2. bundle names -> the files produced. The suffix is looked for in the file name only: an
  // underscore in a folder name must not make a stem of its own.
  const fs::path recordsFile = packagedDataFolder / AppDefine::AssetRecordsFileName();
  const fs::path assets = packagedDataFolder / "assets";
  // Without a records file the renaming is skipped, and the list and version are still written.
  if (auto text = FileUtility::ReadFileTextByFullName(recordsFile.string())) {
    std::map<std::string, std::string> producedNames;
    for (fs::recursive_directory_iterator it(assets, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      const std::string name = "assets/" + fs::relative(it->path(), assets).generic_string();
      const auto slash = name.find_last_of('/');
      const auto underscore = name.find_last_of('_');
      // Names always hold a slash because of the "assets/" prefix, so this test drops files whose
      // own name has no underscore.
      if (underscore == std::string::npos || underscore < slash) continue;
      // "assets/ui/icons_ab12.u" is stored under "assets/ui/icons.u", the form
      // PathToAssetBundleName gives. The match is exact, so case matters.
      producedNames[name.substr(0, underscore) + ".u"] = name;
    }
    auto records = nlohmann::json::parse(*text);
    for (auto& [key, record] : records.items()) {
      if (!record.is_object() || !record.contains("ABN") || !record["ABN"].is_string()) continue;
      const auto produced = producedNames.find(record["ABN"].get<std::string>());
      // A record whose bundle has no renamed file keeps the name it had.
      if (produced != producedNames.end()) record["ABN"] = produced->second;
    }
    FileUtility::WriteTextToFile(recordsFile.string(), records.dump(2) + "\n");
  }

  // 3. the file list of the bundles, without the configured extensions. (The lister's own
  // exclusions, ".meta" and ".manifest", were deleted in step 1.)
  std::vector<std::string> duplicates;
  const FileRecordTable listed = BuildFileList(assets.string(), &duplicates);
  FileRecordTable table;
  for (const FileRecord& record : listed.records()) {
    const std::string extension = FileUtility::GetExtension(record.F);
    // Extensions are compared as written, with the dot, so entries of IgnoreFileExtensions need
    // the form ".meta".
    if (std::find(IgnoreFileExtensions.begin(), IgnoreFileExtensions.end(), extension) == IgnoreFileExtensions.end())
      table.Add(record);
  }
  // Duplicates are only logged here; the list is stored all the same.
  for (const auto& path : duplicates) engine::Log::Error("Have the same file[" + path + "] in asset, please check it!");
  FileUtility::StoreFileRecords((packagedDataFolder / AppDefine::FileListName()).string(), table);
  engine::Log::Info("<color=#00ee00ff>Success to generate file records!</color>");

  // 4. the version file.
  VersionInfo version;
  version.Version = gameVersion;
  FileUtility::StoreGameConfig((packagedDataFolder / AppDefine::VersionFilename()).string(), version);
}

// Fills the existing table object in place, creating one only if there is none, so the pointer
// others got from AssetRecordMgr stays the same.
void AssetBundleCollectData::GetAssetRecordInfoDict() {
  auto* table = AssetRecordMgr::AssetRecordInfoDict();
  if (table == nullptr) {
    AssetRecordMgr::SetAssetRecordInfoDict(std::make_unique<AssetRecordTable>());
    table = AssetRecordMgr::AssetRecordInfoDict();
  }
  // Cleared before the read, so a missing or empty file leaves an empty table and not the old
  // records.
  table->clear();
  const auto text =
      FileUtility::ReadFileTextByFullName(FileUtility::GetDataFileFullPath(AppDefine::AssetRecordsFileName()));
  if (!text || text->empty()) {
    engine::Log::Error("Load AssetRecords Error");
    return;
  }
  *table = AssetRecordMgr::ParseAssetRecords(*text);
}

// ProjectRoot and IgnoreFileExtensions keep their values; a caller that changed them has to set
// them back itself.
void AssetBundleCollectData::Reset() {
  config.reset();
  isPacking = false;
  assetRecordInfoDict.clear();
  assetSourceDict.clear();
  duplicateKeys.clear();
  atlasBundles.clear();
}

}  // namespace skiff
