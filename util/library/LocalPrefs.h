// LocalPrefs: the engine's preference store as the Lua code sees it; each call is passed on
// unchanged to the process-wide store (PrefsUtility::OpenStore puts it in the persistent data
// folder).
#pragma once

#include <string>
#include <string_view>

namespace skiff {

class LocalPrefs {
 public:
  static void SetInt(std::string_view key, int value);
  static int GetInt(std::string_view key, int defaultValue = 0);
  static void SetString(std::string_view key, std::string_view value);
  static std::string GetString(std::string_view key, std::string_view defaultValue = "");
  static void SetFloat(std::string_view key, float value);
  static float GetFloat(std::string_view key, float defaultValue = 0.0f);
  static void DeleteAll();
  static void DeleteKey(std::string_view key);
  static bool HasKey(std::string_view key);
  static void Save();
};

}  // namespace skiff
