// Sections: checks | staging copy | bundles and records | the finished folder.
#include "assets/build/ContentBuild.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "assets/build/AssetBundleCollectData.h"
#include "assets/build/LuaScripts.h"
#include "assets/build/SpriteAtlasRecord.h"
#include "assets/build/WorkFolder.h"
#include "hotupdate/formats/AtomicFile.h"
#include "hotupdate/formats/ContentPath.h"
#include "hotupdate/formats/UPKFolder.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/GameConfig.h"
#include "startup/definitions/Version.h"

namespace skiff::content {

namespace fs = std::filesystem;

namespace {

// Relative to the project and to the built folder alike. A project without this file still builds,
// with a warning in the report.
const fs::path kTipsFile = "ProcedureHotFixData/tips.json";
// Files the game reads straight from its packaged folder (through the web requests, as the
// folder may only be readable that way), copied as they are: no record, no bundle.
const fs::path kShippedFolder = "Shipped";

// The label, not the full path, goes into the error, so a message names a file as the project
// knows it. An empty file gives an empty string: inserting nothing marks the string stream as
// failed, while the check looks at the input stream.
std::string ReadText(const fs::path& file, const std::string& label) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) throw ContentBuildError(label + ": cannot be read");
  return text.str();
}

// Creates missing parent folders and replaces what the file held. The flush matters: an error such
// as a full disk would otherwise surface in the stream's destructor, which reports nothing.
void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw ContentBuildError(file.string() + ": cannot be written");
}

// ---------------------------------------------------------------------------------- checks

bool IsFourPartVersion(const std::string& text) {
  // A successful parse is not enough: Build and Revision must be non-negative as well, which holds
  // the text to the full X.Y.Z.W form.
  const auto version = Version::TryParse(text);
  return version && version->Build() >= 0 && version->Revision() >= 0;
}

// Compares whole path components, not characters: "/w/out" contains "/w/out/game" but not
// "/w/output". Equal paths count as contained. The comparison is purely textual, so both paths
// must already be absolute and normalized.
bool Contains(const fs::path& outer, const fs::path& inner) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end() && i != inner.end(); ++o, ++i)
    if (*o != *i) return false;
  // An outer path that ends in a separator has an empty last component. It still matches an inner
  // path that stops just before it.
  return o == outer.end() || (std::next(o) == outer.end() && o->empty());
}

// Runs before anything is written. The project and out arguments are the resolved paths used for
// testing; the messages quote the options as the caller spelled them. The containment test goes
// one way: with the project at /w/game, an output of /w is refused, while /w/game/dist passes it.
void CheckOptions(const ContentBuildOptions& options, const fs::path& project, const fs::path& out) {
  std::error_code ec;
  if (!fs::is_directory(project, ec)) throw ContentBuildError("no such project folder: " + options.project.string());
  if (!IsContentPlatform(options.platform))
    throw ContentBuildError("unknown platform \"" + options.platform + "\" (Windows, Android, iOS or WebGL)");
  if (options.version && !IsFourPartVersion(*options.version))
    throw ContentBuildError("--version expects X.Y.Z.W, not \"" + *options.version + "\"");
  // DIR is replaced whole: it must not hold the project.
  if (Contains(out, project))
    throw ContentBuildError("the output folder " + options.out.string() + " holds the project");
  // An output that does not exist yet is fine, and so is an existing folder, which Replace moves
  // aside.
  if (fs::exists(out, ec) && !fs::is_directory(out, ec))
    throw ContentBuildError("the output " + options.out.string() + " exists and is not a folder");
}

// The project's configuration (defaults without a file) with the version override, and the
// text that goes into DIR: the project's own file unchanged when nothing overrides it.
std::pair<GameConfig, std::string> ReadGameConfig(const fs::path& project, const std::optional<std::string>& version) {
  const fs::path file = project / GameConfig::kJsonFileName;
  std::error_code ec;
  GameConfig config;
  std::string text;
  try {
    if (fs::is_regular_file(file, ec)) {
      text = ReadText(file, std::string(GameConfig::kJsonFileName));
      config = GameConfig::FromJson(text);
      if (version) {
        // The override is set in the parsed file rather than in the GameConfig, so keys that
        // GameConfig does not know still reach the output. The text is formatted anew here, with
        // its keys in sorted order.
        auto json = nlohmann::json::parse(text);
        json["GameVersion"] = *version;
        text = json.dump(2) + "\n";
      }
    } else {
      text = std::string();
    }
  } catch (const GameConfigError& e) {
    throw ContentBuildError(std::string(GameConfig::kJsonFileName) + ": " + e.what());
  }
  // The config was read from the text before the override, or holds the defaults, so it needs the
  // new version too. BuildContent passes this field on to the finishing step, and it must agree
  // with the returned text.
  if (version) config.GameVersion = *version;
  // Reached with empty text when the project has no configuration file: the defaults, with any
  // override already applied, are written out in full.
  if (text.empty()) text = nlohmann::json::parse(config.ToJson()).dump(2) + "\n";
  // The option was checked in CheckOptions, but a version that comes from the file or from the
  // defaults is checked here for the first time.
  if (!IsFourPartVersion(config.GameVersion))
    throw ContentBuildError(std::string(GameConfig::kJsonFileName) + ": GameVersion \"" + config.GameVersion +
                            "\" is not X.Y.Z.W");
  return {config, text};
}

// ---------------------------------------------------------------------------- staging copy

// The bundle-resource folder and the configuration, with every script in its packed form.
void Stage(const fs::path& project, const fs::path& staging) {
  const fs::path resources = fs::path("Assets") / AppDefine::LOCAL_ABR_PATH();
  std::vector<std::string> luaErrors;
  std::error_code ec;
  // The paths are gathered relative to the project, so the same relative path serves for reading
  // from the project, writing to the staging folder and naming the file in errors.
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(project / resources, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(fs::relative(it->path(), project));
  // Directory iteration has no fixed order. Sorting makes the Lua errors below come out in the
  // same order on each run.
  std::sort(files.begin(), files.end());
  for (const auto& relative : files) {
    const std::string label = relative.generic_string();
    if (label == SpriteAtlasRecord::recordPath) continue;  // the build's own output, not content
    if (relative.extension() != ".lua") {
      fs::create_directories((staging / relative).parent_path());
      fs::copy_file(project / relative, staging / relative, fs::copy_options::overwrite_existing, ec);
      if (ec) throw ContentBuildError(label + ": cannot be read (" + ec.message() + ")");
      continue;
    }
    fs::path packed = relative;
    packed.replace_extension(".bytes");
    // Foo.lua is staged as Foo.bytes, so a real Foo.bytes beside it would land on the same staged
    // file. The project is tested, not the staging folder, so the clash is found whichever of the
    // two is handled first.
    if (fs::exists(project / packed))
      throw ContentBuildError(label + ": " + packed.filename().string() + " beside it would take the same record key");
    const std::string source = ReadText(project / relative, label);
    if (auto error = CheckLuaSyntax(source, label)) {
      // A syntax error does not stop the loop: the remaining scripts are still checked, and one
      // failed build reports all the bad ones together. Unreadable files and name clashes do stop
      // it at once.
      luaErrors.push_back(*error);
      continue;
    }
    const auto bytes = PackLuaScript(source);
    WriteBytes(staging / packed, std::string(bytes.begin(), bytes.end()));
  }
  if (!luaErrors.empty()) {
    std::string message = "Lua syntax errors:";
    for (const auto& error : luaErrors) message += "\n  " + error;
    throw ContentBuildError(message);
  }
  // The configuration is copied on its own because the walk above covers the bundle-resource
  // folder and nothing else. Its absence is not an error here; BuildContent reports it when
  // Config() returns null.
  const fs::path config = AssetBundleCollectData::AssetBundleCollectConfigPath;
  if (fs::is_regular_file(project / config, ec)) {
    fs::create_directories((staging / config).parent_path());
    fs::copy_file(project / config, staging / config, fs::copy_options::overwrite_existing);
  }
}

// Sorted, so a failure names the same file on every run.
void CopyShippedFiles(const fs::path& project, const fs::path& built) {
  std::error_code ec;
  // The folder is optional: a project without it ships no such files.
  if (!fs::is_directory(project / kShippedFolder, ec)) return;
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(project / kShippedFolder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(fs::relative(it->path(), project));
  if (ec) throw ContentBuildError(kShippedFolder.string() + ": cannot be listed (" + ec.message() + ")");
  std::sort(files.begin(), files.end());
  for (const auto& relative : files) {
    if (relative.extension() == ".meta") continue;
    // The relative path still begins with the shipped folder's name, so Shipped/a.json in the
    // project becomes Shipped/a.json in the built folder.
    WriteBytes(built / relative, ReadText(project / relative, relative.generic_string()));
  }
}

// --------------------------------------------------------------------- bundles and records

std::map<std::string, std::vector<BundleInput>> CollectedBundles(const fs::path& staging) {
  // Groups the collected records by bundle name, and the map hands the bundles on in name order.
  // The path of each input points into the staging copy, where scripts are already packed.
  std::map<std::string, std::vector<BundleInput>> bundles;
  for (const auto& [key, record] : AssetBundleCollectData::assetRecordInfoDict) {
    // at() throws when a record has no source, so the two dictionaries must be filled together.
    const std::string& source = AssetBundleCollectData::assetSourceDict.at(key);
    bundles[record.ABN].push_back(BundleInput{key, content_path::Join(staging, source), source});
  }
  return bundles;
}

// ------------------------------------------------------------------------------- atlases

std::string AtlasConfigPath() { return "Assets/" + AppDefine::LOCAL_ABR_PATH() + "/Config/AtlasConfig.asset"; }

// Atlas names and sprite names are what the game finds sprites by: each must be unique. A
// clash is refused before anything is built, naming both files.
void CheckAtlasNames() {
  // One map spans all atlas bundles, so two folders that yield the same atlas name clash even
  // though their bundles differ. emplace keeps the first entry, which is how the message can name
  // the earlier holder.
  std::map<std::string, std::string> folderOfAtlas;
  for (const auto& [bundle, atlas] : AssetBundleCollectData::atlasBundles) {
    auto [found, added] = folderOfAtlas.emplace(atlas.name, atlas.folder);
    if (!added)
      throw ContentBuildError(atlas.folder + ": the atlas name \"" + atlas.name + "\" is taken by " + found->second);
  }
  std::map<std::string, std::string> fileOfSprite;
  for (const auto& [key, record] : AssetBundleCollectData::assetRecordInfoDict) {
    if (!AssetBundleCollectData::atlasBundles.contains(record.ABN)) continue;
    const std::string& source = AssetBundleCollectData::assetSourceDict.at(key);
    // Sprites are compared without their extension, so Icon.png and Icon.jpg clash here although
    // their record keys differ. The map is shared by all atlases, so a repeat in another atlas is
    // refused too.
    auto [found, added] = fileOfSprite.emplace(engine::Asset::StripExtension(key), source);
    if (!added)
      throw ContentBuildError(source + ": the sprite name \"" + engine::Asset::StripExtension(key) + "\" is taken by " +
                              found->second);
  }
}

// AtlasConfig.asset lists every atlas sprite by key; it goes into a bundle of its own, as a
// file of the staging copy, and is refused when the project brings one of its own.
void AddAtlasConfig(const fs::path& staging) {
  const std::string path = AtlasConfigPath();
  const std::string key = AssetRecord::ToAssetRecordKey(path);
  // Needs the sources that PackCollect has gathered, so this function must run after it.
  if (auto own = AssetBundleCollectData::assetSourceDict.find(key);
      own != AssetBundleCollectData::assetSourceDict.end())
    throw ContentBuildError(own->second + ": " + key + " is written by the content build from the atlas folders");
  nlohmann::json sprites = nlohmann::json::array();
  for (const auto& [spriteKey, record] : AssetBundleCollectData::assetRecordInfoDict)
    if (AssetBundleCollectData::atlasBundles.contains(record.ABN)) sprites.push_back(spriteKey);
  const nlohmann::json asset = {{"type", "AtlasConfig"}, {"data", {{"spriteList", sprites}}}};
  WriteBytes(staging / path, asset.dump(2) + "\n");
  // Once recorded, the file is treated like any collected asset: it gets a bundle through
  // CollectedBundles and an entry in RecordsJson. This must therefore happen before either of them
  // runs.
  AssetBundleCollectData::AddAssetRecordInfo(path, AssetBundleCollectData::PathToAssetBundleName(path, true));
}

// Takes the sprites from what the builder actually packed, not from the collection rules.
SpriteAtlasRecord AtlasRecord(const BuiltBundles& bundles) {
  SpriteAtlasRecord record;
  for (const auto& [atlas, sprites] : bundles.atlases) {
    std::vector<std::string> names;
    for (const auto& sprite : sprites) names.push_back(sprite.name);
    record.Add(atlas, names);
  }
  // Add fills just the atlas-to-sprites list. Without this call the sprite-to-atlas half of the
  // written record would stay empty.
  record.Serialized();
  return record;
}

// Keyed by bundle name, as in CollectedBundles, so the builder can match an atlas's settings to
// the inputs of its bundle.
std::map<std::string, AtlasBundle> CollectedAtlases() {
  std::map<std::string, AtlasBundle> atlases;
  for (const auto& [bundle, atlas] : AssetBundleCollectData::atlasBundles)
    atlases[bundle] = AtlasBundle{atlas.name, atlas.pageSize, atlas.padding};
  return atlases;
}

std::string RecordsJson() {
  // A JSON object of this type keeps its keys sorted, so the text does not depend on the order in
  // which assets were collected.
  nlohmann::json records = nlohmann::json::object();
  for (const auto& [key, record] : AssetBundleCollectData::assetRecordInfoDict)
    records[key] = {{"ABN", record.ABN}, {"RP", record.RP}};
  return records.dump(2) + "\n";
}

// ---------------------------------------------------------------------- the finished folder

// Renames the built folder over DIR; the previous DIR goes only once the new one is in place.
void Replace(const fs::path& built, const fs::path& out, const fs::path& work) {
  const fs::path previous = work / "previous";
  std::error_code ec;
  const bool hadOut = fs::exists(out, ec);
  // A folder cannot be renamed over one that has content, so the old output is moved aside first.
  // Both renames need source and target on the same volume, which is why the work folder is
  // created beside the output.
  if (hadOut) fs::rename(out, previous);
  try {
    fs::rename(built, out);
  } catch (...) {
    // Puts the old output back. The error code form keeps a second failure from hiding the first,
    // which is then passed on.
    if (hadOut) fs::rename(previous, out, ec);
    throw;
  }
}

}  // namespace

// An exact, case-sensitive match, because the text is used unchanged as the manifest's file name.
// PlatformOfBuild later looks for the same four names.
bool IsContentPlatform(const std::string& platform) {
  return platform == "Windows" || platform == "Android" || platform == "iOS" || platform == "WebGL";
}

// The collection results live in static members of AssetBundleCollectData, which the helpers above
// read directly instead of taking them as arguments. The order of the steps is therefore binding,
// and two builds must not overlap in one process.
ContentBuildReport BuildContent(const ContentBuildOptions& options) {
  // The weak form is used because the output may not exist yet. Resolving links and ".." first is
  // what makes the component comparison in Contains meaningful.
  const fs::path project = fs::weakly_canonical(fs::absolute(options.project));
  const fs::path out = fs::weakly_canonical(fs::absolute(options.out));
  CheckOptions(options, project, out);
  auto [config, configText] = ReadGameConfig(project, options.version);

  ContentBuildReport report;
  fs::create_directories(out.parent_path());
  const WorkFolder work = WorkFolder::Beside(out, "build");
  const fs::path staging = work.path() / "staging";
  const fs::path built = work.path() / "out";
  fs::create_directories(built / "assets");
  Stage(project, staging);

  // Drops what an earlier build in the same process has collected, so its records cannot enter
  // this one.
  AssetBundleCollectData::Reset();
  // The rules must see the staging copy: there the scripts have their ".bytes" names, which the
  // record keys are made from.
  AssetBundleCollectData::ProjectRoot = staging;
  try {
    if (AssetBundleCollectData::Config() == nullptr)
      throw ContentBuildError("no collection configuration at " + AssetBundleCollectData::AssetBundleCollectConfigPath);
  } catch (const CollectConfigError& e) {
    throw ContentBuildError(e.what());
  }
  AssetBundleCollectData::PackCollect(true);
  const bool hasAtlases = !AssetBundleCollectData::atlasBundles.empty();
  if (hasAtlases) {
    // Both calls belong between collecting and building: names are checked while nothing has been
    // packed, and the added file still gets its bundle.
    CheckAtlasNames();
    AddAtlasConfig(staging);
  }
  report.duplicateKeys = AssetBundleCollectData::duplicateKeys;
  // Counted after AddAtlasConfig, so the generated AtlasConfig record is included.
  report.records = AssetBundleCollectData::assetRecordInfoDict.size();

  const BuiltBundles bundles = BundleBuilder::Build(CollectedBundles(staging), built, CollectedAtlases());
  report.atlases = bundles.atlases.size();
  report.bundles = bundles.fileNames.size();
  BundleBuilder::WriteManifest(bundles.manifest, built / options.platform);
  WriteBytes(built / AppDefine::AssetRecordsFileName(), RecordsJson());
  // Receives the version with any override applied, so Version.txt and GameConfig.json agree.
  AssetBundleCollectData::GenerateAssetBundleRecords(built, config.GameVersion);
  try {
    UPKFolder::PackFolder((built / "assets").string(), (built / AppDefine::AssetPackFileName()).string(), nullptr);
  } catch (const UPKError& e) {
    throw ContentBuildError(std::string("assets.upk: ") + e.what());
  }

  WriteBytes(built / GameConfig::kJsonFileName, configText);
  CopyShippedFiles(project, built);
  std::error_code ec;
  if (fs::is_regular_file(project / kTipsFile, ec)) {
    WriteBytes(built / kTipsFile, ReadText(project / kTipsFile, kTipsFile.generic_string()));
  } else {
    report.warnings.push_back(kTipsFile.generic_string() +
                              " is missing: the update screens will not start an update without their texts");
  }
  // The staging folder is temporary, so the shared root must not go on pointing at it after the
  // build.
  AssetBundleCollectData::ProjectRoot.clear();
  // The record goes into the project only once the whole folder is built.
  if (hasAtlases) {
    try {
      // The one write into the project. It comes before Replace, so if the record cannot be
      // written the previous output is still in place.
      SpriteAtlasRecord::ToJson(AtlasRecord(bundles), project);
    } catch (const std::exception& e) {
      throw ContentBuildError(SpriteAtlasRecord::recordPath + ": cannot be written: " + e.what());
    }
  }
  // Nothing before this line has changed the output folder, so a failure in any earlier step
  // leaves it alone.
  Replace(built, out, work.path());
  return report;
}

}  // namespace skiff::content
