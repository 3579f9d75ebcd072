// GameConfig: the configuration asset of a game, stored as a JSON data asset
// ("GameConfig.json" in the packaged data folder). Members missing from the JSON keep their
// defaults; a member of the wrong type or a text that is not a JSON object is an error, so a
// damaged configuration is reported rather than silently replaced by defaults.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace skiff {

class GameConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GameConfig {
 public:
  std::string GameVersion = "1.0.0.0";
  int gameToken = 0;  // a GameToken value
  int Language = 0;   // a GameLanguage value
  int versionCode = 0;
  bool isForceDownloadLTTaskConfig = true;

  // 1 for the release family (gameToken > 1), else 0.
  int GetGameToken() const;
  // "Debug" below 2, else "Release".
  std::string GetGameTokenString() const;

  // Throws GameConfigError on invalid JSON or a member of the wrong type.
  static GameConfig FromJson(std::string_view text);
  std::string ToJson() const;
};

}  // namespace skiff
