// GameConfig: the configuration asset of a game, stored as a JSON data asset
// ("GameConfig.json" in the packaged data folder) and, inside a scene file, as the same JSON
// object in a component field (the FieldCodec in GameConfigField.h). Members missing from the
// JSON keep their defaults; a member of the wrong type or a text that is not a JSON object is
// an error, so a damaged configuration is reported rather than silently replaced by defaults.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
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
  // The file a packaged data folder carries it in.
  static constexpr std::string_view kJsonFileName = "GameConfig.json";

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
  static GameConfig FromJsonValue(const nlohmann::json& root);
  std::string ToJson() const;
  nlohmann::json ToJsonValue() const;

  // Reads a GameConfig.json; throws GameConfigError naming the file when it cannot be read
  // or is not valid.
  static GameConfig LoadFile(const std::filesystem::path& file);
  // The configuration of a packaged data folder: its GameConfig.json when present, else the
  // defaults. A present but invalid file throws as LoadFile does.
  static GameConfig LoadFromFolder(const std::filesystem::path& packagedDataFolder);

  bool operator==(const GameConfig&) const = default;
};

}  // namespace skiff
