// PrefsUtility: typed get/set on the engine's preference store (the process-wide store, kept
// in the persistent data folder once opened), plus PrefsDic, a table of values that Init()
// loads from the local file "PrefsData/TestPrefs.text" (a path relative to the working folder)
// for a developer to try settings without touching the store. The getters and setters never
// consult PrefsDic; DeleteKey acts on PrefsDic alone.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace skiff {

class PrefsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PrefsUtility {
 public:
  // The local preference file Init() reads.
  static constexpr std::string_view kLocalPrefsFile = "PrefsData/TestPrefs.text";
  // The store's file name inside the persistent data folder.
  static constexpr std::string_view kStoreFileName = "prefs.sqlite";

  // Member name to value, as the local file holds them.
  static inline std::map<std::string, nlohmann::json> PrefsDic;

  static float GetFloat(std::string_view key, float defaultValue = 0.0f);
  static int GetInt(std::string_view key, int defaultValue = 0);
  static std::string GetString(std::string_view key, std::string_view defaultValue = "");
  static void SetFloat(std::string_view key, float value);
  static void SetInt(std::string_view key, int value);
  static void SetString(std::string_view key, std::string_view value);

  // Removes the key from PrefsDic (the store keeps it).
  static void DeleteKey(std::string_view key);

  // Reads kLocalPrefsFile; when it exists and is not empty, PrefsDic becomes the JSON object
  // it holds. A file that is not a JSON object throws PrefsFileError and leaves PrefsDic as it
  // was.
  static void Init();

  // <persistent data folder>/prefs.sqlite, from the host settings of AppDefine.
  static std::filesystem::path StoreFile();
  // Opens the engine's process-wide store on StoreFile(), creating the folder. Values set
  // before are carried into the file. Throws the store's error when it cannot be opened.
  static void OpenStore();
};

}  // namespace skiff
