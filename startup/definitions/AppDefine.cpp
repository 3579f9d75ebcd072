// AppDefine: constants, folder composition and process-wide settings.
#include "startup/definitions/AppDefine.h"

#include "core/ProfilerSample.h"
#include "startup/definitions/BuildSettings.h"
#include "startup/definitions/GameConfig.h"
#include "startup/definitions/SDKInfo.h"

namespace skiff {

namespace {

// Keeps the process-wide settings in one object, so assigning a fresh State restores their
// defaults together.
struct State {
  AppHostSettings host;
  bool enableProfiler = false;
  bool isEncrypted = false;
  std::optional<std::string> assetSecretKey;  // read from the build settings on first use
  bool isNativeLaunch = false;
  std::shared_ptr<skiff::GameConfig> gameConfig;
};

// Built on the first call, so it is ready even for another file's static initialiser. Nothing here
// locks: threads that read and write settings must order their access themselves.
State& Settings() {
  static State state;
  return state;
}

const std::string kAssetRecordsFileName = "AssetRecords.json";
const std::string kAssetPackFileName = "assets.upk";
const std::string kVersionFilename = "Version.txt";
const std::string kMd5Filename = "md5.txt";
const std::string kFileListName = "FileList.json";
const std::string kArtRecordsFileName = "ArtRecords.xml";
const std::string kScriptRecordsFileName = "ScriptRecords.xml";
const std::string kConfigFileName = "GameConfig.asset";
const std::string kLocalAbrPath = "AssetsBundleRes";

}  // namespace

const std::string& AppDefine::AssetRecordsFileName() { return kAssetRecordsFileName; }
const std::string& AppDefine::AssetPackFileName() { return kAssetPackFileName; }
const std::string& AppDefine::VersionFilename() { return kVersionFilename; }
const std::string& AppDefine::Md5Filename() { return kMd5Filename; }
const std::string& AppDefine::FileListName() { return kFileListName; }
const std::string& AppDefine::ArtRecordsFileName() { return kArtRecordsFileName; }
const std::string& AppDefine::ScriptRecordsFileName() { return kScriptRecordsFileName; }
const std::string& AppDefine::ConfigFileName() { return kConfigFileName; }
const std::string& AppDefine::LOCAL_ABR_PATH() { return kLocalAbrPath; }

// Replaces the host settings as a whole. No folder is cached, so the next path call already uses
// the new values.
void AppDefine::Configure(const AppHostSettings& settings) { Settings().host = settings; }
const AppHostSettings& AppDefine::HostSettings() { return Settings().host; }

bool AppDefine::isEditor() { return Settings().host.isEditor; }

int AppDefine::PlatformID() {
  // The editor test comes first, so platform "iOS" with isEditor set gives 0, not 1.
  if (Settings().host.isEditor) return 0;
  const std::string& platform = Settings().host.platform;
  if (platform == "iOS") return 1;
  if (platform == "WebGL") return 2;
  return 0;
}

std::optional<std::string> AppDefine::PlatformPath() {
  if (Settings().host.isEditor) return "Windows";
  const std::string& platform = Settings().host.platform;
  if (platform == "Windows" || platform == "Android" || platform == "iOS" || platform == "WebGL") {
    return platform;
  }
  return std::nullopt;
}

std::string AppDefine::PlatformPathOrEmpty() { return PlatformPath().value_or(""); }

std::string AppDefine::REMOTE_DATA_PATH() {
  std::string base = SDKInfo::HotFixUrl();
  // Without a hot-fix address the packaged folder stands in: "/game/data" on Windows gives
  // "/game/data/Windows".
  if (base.empty()) base = LOCAL_INIT_DATA_PATH();
  return base + "/" + PlatformPathOrEmpty();
}

std::string AppDefine::LOCAL_INIT_DATA_PATH() { return Settings().host.packagedDataFolder.string(); }

// Joined as text, not as paths: an absent platform leaves an empty segment ("DIR//Cache").
std::string AppDefine::LOCAL_DATA_PATH() {
  return Settings().host.persistentDataFolder.string() + "/" + PlatformPathOrEmpty() + "/Cache/Data";
}

std::string AppDefine::LOCAL_TEMP_PATH() {
  return Settings().host.persistentDataFolder.string() + "/" + PlatformPathOrEmpty() + "/Cache/Temp";
}

std::string AppDefine::BaseFolder(PathType type) {
  switch (type) {
    // Sounds share the Local folder, so both kinds resolve to the same path.
    case PathType::Local:
    case PathType::SoundData:
      return LOCAL_DATA_PATH();
    case PathType::Cache:
      return LOCAL_TEMP_PATH();
    case PathType::Remote:
      return REMOTE_DATA_PATH();
    case PathType::InitData:
      return LOCAL_INIT_DATA_PATH();
  }
  // Reached only by a value outside the enumeration, such as a cast integer.
  return LOCAL_DATA_PATH();
}

// Decided when compiling, whatever the host settings say: a macOS build configured as "Windows"
// still returns true.
bool AppDefine::IsLinux() {
#if defined(__unix__) || defined(__APPLE__)
  return true;
#else
  return false;
#endif
}

bool AppDefine::ENABLE_PROFILER() { return Settings().enableProfiler; }

void AppDefine::SetENABLE_PROFILER(bool enable) {
  Settings().enableProfiler = enable;
  // ProfilerSample has its own switch; setting the field alone would leave the samples as they
  // were.
  ProfilerSample::SetEnabled(enable);
}

bool AppDefine::IsEncrypted() { return Settings().isEncrypted; }
void AppDefine::SetIsEncrypted(bool encrypted) { Settings().isEncrypted = encrypted; }

const std::string& AppDefine::AssetSecretKey() {
  State& state = Settings();
  // A key given earlier through SetAssetSecretKey wins, and the build settings are then not read.
  // If Get() throws, the key stays unset and the next call tries again.
  if (!state.assetSecretKey) state.assetSecretKey = BuildSettings::Get().AssetSecretKey;
  // The reference points into the shared State, so a later SetAssetSecretKey or ResetForTests
  // changes or ends what it refers to. Copy the key to keep it.
  return *state.assetSecretKey;
}

void AppDefine::SetAssetSecretKey(std::string key) { Settings().assetSecretKey = std::move(key); }

bool AppDefine::isNativeLaunch() { return Settings().isNativeLaunch; }
void AppDefine::SetIsNativeLaunch(bool native) { Settings().isNativeLaunch = native; }

// Null until SetGameConfig is called. The returned pointer shares ownership, so a caller's
// configuration outlives its replacement here.
std::shared_ptr<skiff::GameConfig> AppDefine::GameConfig() { return Settings().gameConfig; }
void AppDefine::SetGameConfig(std::shared_ptr<skiff::GameConfig> config) { Settings().gameConfig = std::move(config); }

void AppDefine::ResetForTests() {
  // Also drops the held asset key; the next read asks BuildSettings again, which has a cache and a
  // reset of its own.
  Settings() = State{};
  ProfilerSample::SetEnabled(false);
}

}  // namespace skiff
