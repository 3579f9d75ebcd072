// AppDefine: the names and places every subsystem agrees on. File names are constants;
// folders are computed anew on each read from the host settings the client configures at
// start (platform, packaged and persistent data folders) and, for the remote folder, from
// the information block held by SDKInfo at that moment. The settings (profiler switch,
// asset key, configuration asset...) are process-wide and filled at boot.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/Task.h"

namespace skiff {

class GameConfig;

// Storage kinds; each names a base folder (see AppDefine::BaseFolder).
enum class PathType : int { Local = 0, Cache = 1, Remote = 2, InitData = 3, SoundData = 4 };

// Build channel: Dev and Debug form the debug family, Release and final the release family.
enum class GameToken : int { Dev = 0, Debug = 1, Release = 2, final = 3 };

enum class GameLanguage : int { 简体 = 0, 繁体 = 1, 英文 = 2, 日文 = 3, 韩文 = 4, 泰文 = 5, END = 6 };

// What the host tells the framework about where it runs. The desktop client behaves as the
// Windows desktop player unless told otherwise. platform is one of "Windows", "Android",
// "iOS", "WebGL", or any other name for a platform without a folder of its own (PlatformPath
// is then absent). In the editor the folders are the Windows ones whatever the platform.
struct AppHostSettings {
  std::string platform = "Windows";
  bool isEditor = false;
  std::filesystem::path packagedDataFolder;
  std::filesystem::path persistentDataFolder;
};

struct AppDefine {
  // ---- file names
  static const std::string& AssetRecordsFileName();   // "AssetRecords.json"
  static const std::string& AssetPackFileName();      // "assets.upk"
  static const std::string& VersionFilename();        // "Version.txt"
  static const std::string& Md5Filename();            // "md5.txt"
  static const std::string& FileListName();           // "FileList.json"
  static const std::string& ArtRecordsFileName();     // "ArtRecords.xml"
  static const std::string& ScriptRecordsFileName();  // "ScriptRecords.xml"
  static const std::string& ConfigFileName();         // "GameConfig.asset"

  // ---- platform and folders
  static void Configure(const AppHostSettings& settings);
  static const AppHostSettings& HostSettings();

  static bool isEditor();
  // 1 on iOS devices, 2 in the web build, 0 everywhere else (the editor included).
  static int PlatformID();
  // "Windows" in the editor and the Windows player, else "Android", "iOS", "WebGL";
  // nullopt on any other platform.
  static std::optional<std::string> PlatformPath();
  // PlatformPath or "" where it is absent (the empty folder segment).
  static std::string PlatformPathOrEmpty();

  static std::string REMOTE_DATA_PATH();
  static std::string LOCAL_INIT_DATA_PATH();
  static std::string LOCAL_DATA_PATH();
  static std::string LOCAL_TEMP_PATH();
  static const std::string& LOCAL_ABR_PATH();  // "AssetsBundleRes"
  // The base folder of a storage kind.
  static std::string BaseFolder(PathType type);

  // True on Unix-like operating systems (Linux, macOS).
  static bool IsLinux();
  static bool IS_ENABLE_CRASH_REPORT() { return true; }

  // ---- settings
  // An end-of-frame wait for Lua (the framework itself awaits engine::EndOfFrame directly).
  static engine::detail::WaitAwaiter mWaitForEndOfFrame() { return engine::EndOfFrame(); }

  static bool ENABLE_PROFILER();
  // Also switches the profiler samples on or off.
  static void SetENABLE_PROFILER(bool enable);

  static bool IsEncrypted();
  static void SetIsEncrypted(bool encrypted);

  // Initially the build setting of the same name (BuildSettings).
  static const std::string& AssetSecretKey();
  static void SetAssetSecretKey(std::string key);

  static bool isNativeLaunch();
  static void SetIsNativeLaunch(bool native);

  static std::shared_ptr<skiff::GameConfig> GameConfig();
  static void SetGameConfig(std::shared_ptr<skiff::GameConfig> config);

  // Back to the initial state (host settings and all settings); for tests.
  static void ResetForTests();
};

}  // namespace skiff
