// GameConfig's JSON form and its loaders; see GameConfig.h.
#include "startup/definitions/GameConfig.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <type_traits>

namespace skiff {

// Splits between 1 and 2: Dev and Debug give 0, Release and final give 1. The value is not
// range-checked, so a negative one gives 0 and 7 gives 1.
int GameConfig::GetGameToken() const { return gameToken > 1 ? 1 : 0; }

// For integers this is the same boundary as in GetGameToken; change both together.
std::string GameConfig::GetGameTokenString() const { return gameToken < 2 ? "Debug" : "Release"; }

namespace {

bool FitsInt(const nlohmann::json& value) {
  // The unsigned test must come first, because is_number_integer is also true for unsigned values:
  // 18446744073709551615 read as int64 would become -1 and pass. Here it is refused, as is
  // 3000000000.
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
  }
  return false;
}

// Leaves the field alone when the member is absent. The last branch treats any T other than bool
// and int as text, so a field of another type needs its own branch.
template <class T>
void ReadMember(const nlohmann::json& root, const char* name, T& field) {
  const auto it = root.find(name);
  if (it == root.end()) return;
  bool fits;
  if constexpr (std::is_same_v<T, bool>) {
    fits = it->is_boolean();
  } else if constexpr (std::is_same_v<T, int>) {
    fits = FitsInt(*it);
  } else {
    fits = it->is_string();
  }
  // Tested before get, which would otherwise quietly turn 1.5 or true into an int.
  if (!fits) {
    throw GameConfigError(std::string("GameConfig: member \"") + name + "\" has the wrong type");
  }
  field = it->template get<T>();
}

}  // namespace

GameConfig GameConfig::FromJsonValue(const nlohmann::json& root) {
  if (!root.is_object()) throw GameConfigError("GameConfig: must be a JSON object");
  GameConfig config;
  // Members not named here are ignored, so extra entries in the file do no harm to reading.
  ReadMember(root, "GameVersion", config.GameVersion);
  ReadMember(root, "gameToken", config.gameToken);
  ReadMember(root, "Language", config.Language);
  ReadMember(root, "versionCode", config.versionCode);
  ReadMember(root, "isForceDownloadLTTaskConfig", config.isForceDownloadLTTaskConfig);
  return config;
}

GameConfig GameConfig::FromJson(std::string_view text) {
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    throw GameConfigError(std::string("GameConfig: not valid JSON: ") + error.what());
  }
  return FromJsonValue(root);
}

// Writes the same five names FromJsonValue reads; a new field must be added in both places to
// survive a round trip.
nlohmann::json GameConfig::ToJsonValue() const {
  nlohmann::json root = nlohmann::json::object();
  root["GameVersion"] = GameVersion;
  root["gameToken"] = gameToken;
  root["Language"] = Language;
  root["versionCode"] = versionCode;
  root["isForceDownloadLTTaskConfig"] = isForceDownloadLTTaskConfig;
  return root;
}

std::string GameConfig::ToJson() const { return ToJsonValue().dump(2); }

GameConfig GameConfig::LoadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw GameConfigError("GameConfig: cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  // FromJson knows only the text, so the file name is put in front here. An empty file also ends
  // up here, since empty text is not valid JSON.
  try {
    return FromJson(text.str());
  } catch (const GameConfigError& error) {
    throw GameConfigError(file.string() + ": " + error.what());
  }
}

GameConfig GameConfig::LoadFromFolder(const std::filesystem::path& packagedDataFolder) {
  const std::filesystem::path file = packagedDataFolder / kJsonFileName;
  std::error_code error;
  // With an error_code, exists does not throw, so a missing folder gives the defaults just as a
  // missing file does.
  if (!std::filesystem::exists(file, error)) return GameConfig{};
  return LoadFile(file);
}

}  // namespace skiff
