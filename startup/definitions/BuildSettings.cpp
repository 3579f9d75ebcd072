// Reads and checks the build settings; see BuildSettings.h.
#include "startup/definitions/BuildSettings.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "engine/Layer.h"
#include "engine/Sorting.h"
#include "startup/definitions/BuildSettingsDefault.h"

namespace skiff {

namespace {

// Guards gSettings, both while it is first filled and while it is reset.
std::mutex gMutex;
std::optional<BuildSettings> gSettings;

// Gives the errors raised here one shape, origin first and then the problem. Because it never
// returns, callers may use the checked value straight after the call.
[[noreturn]] void Fail(std::string_view origin, std::string_view problem) {
  throw BuildSettingsError("build settings " + std::string(origin) + ": " + std::string(problem));
}

std::string RequiredString(const nlohmann::json& root, const char* name, std::string_view origin) {
  const auto it = root.find(name);
  if (it == root.end()) Fail(origin, std::string("member \"") + name + "\" is missing");
  if (!it->is_string()) Fail(origin, std::string("member \"") + name + "\" must be a string");
  return it->get<std::string>();
}

// Returns 0 to 15, or -1 for a character that is not a hex digit; 'b' and 'B' both give 11.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

namespace {
// Reads the two optional members and checks only their JSON shape. Whether the numbers and names
// are acceptable is left to the engine's Check functions, whose invalid_argument is turned into a
// BuildSettingsError carrying the origin.
void ReadLayers(const nlohmann::json& root, std::string_view origin, BuildSettings& settings) {
  if (const auto it = root.find("Layers"); it != root.end()) {
    if (!it->is_object()) Fail(origin, "member \"Layers\" must be an object of layer numbers to names");
    for (const auto& [key, name] : it->items()) {
      int layer = -1;
      const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), layer);
      // from_chars stops at the first character it cannot use, so "8x" yields 8 without an error;
      // only the comparison with the end of the key rejects it. A number too large for int sets
      // error instead.
      if (error != std::errc() || end != key.data() + key.size())
        Fail(origin, "member \"Layers\": \"" + key + "\" is not a layer number");
      if (!name.is_string()) Fail(origin, "member \"Layers\": the name of layer " + key + " must be a string");
      settings.Layers[layer] = name.get<std::string>();
    }
    try {
      engine::LayerNames::Check(settings.Layers);
    } catch (const std::invalid_argument& e) {
      Fail(origin, std::string("member \"Layers\": ") + e.what());
    }
  }
  if (const auto it = root.find("SortingLayers"); it != root.end()) {
    if (!it->is_array()) Fail(origin, "member \"SortingLayers\" must be a list of names");
    for (const auto& name : *it) {
      if (!name.is_string()) Fail(origin, "member \"SortingLayers\": " + name.dump() + " is not a name");
      settings.SortingLayers.push_back(name.get<std::string>());
    }
    try {
      engine::SortingLayer::CheckLayers(settings.SortingLayers);
    } catch (const std::invalid_argument& e) {
      Fail(origin, std::string("member \"SortingLayers\": ") + e.what());
    }
  }
}
}  // namespace

void BuildSettings::ApplyLayers() const {
  // Reset comes first so that names from an earlier call do not linger beside the new ones.
  engine::LayerNames::Reset();
  engine::LayerNames::Apply(Layers);
  engine::SortingLayer::SetLayers(SortingLayers);
}

BuildSettings BuildSettings::Parse(std::string_view jsonText, std::string_view origin) {
  nlohmann::json root;
  // The library's exception is translated, so callers need to handle only BuildSettingsError for
  // malformed text.
  try {
    root = nlohmann::json::parse(jsonText);
  } catch (const nlohmann::json::exception& error) {
    Fail(origin, std::string("not valid JSON: ") + error.what());
  }
  if (!root.is_object()) Fail(origin, "must be a JSON object");

  BuildSettings settings;
  settings.AssetSecretKey = RequiredString(root, "AssetSecretKey", origin);
  // size() counts bytes, so a non-ASCII character in UTF-8 counts as more than one.
  if (settings.AssetSecretKey.size() != 16) {
    Fail(origin,
         "\"AssetSecretKey\" must be exactly 16 characters, not " + std::to_string(settings.AssetSecretKey.size()));
  }
  const std::string hex = RequiredString(root, "LuaScrambleKey", origin);
  if (hex.size() != 16) Fail(origin, "\"LuaScrambleKey\" must be 16 hexadecimal digits");
  // Two digits make one byte, high digit first: "3f" gives 3 * 16 + 15 = 63. The eight rounds read
  // indexes 0 to 15, which the length check above guarantees.
  for (size_t i = 0; i < settings.LuaScrambleKey.size(); ++i) {
    const int high = HexDigit(hex[2 * i]);
    const int low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) Fail(origin, "\"LuaScrambleKey\" must be 16 hexadecimal digits");
    settings.LuaScrambleKey[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  // An absent member leaves the key empty, but one that is present must be a string; null is an
  // error.
  if (root.contains("ReleasePublicKey")) {
    settings.ReleasePublicKey = RequiredString(root, "ReleasePublicKey", origin);
  }
  if (const auto it = root.find("AllowUnsignedReleases"); it != root.end()) {
    // No conversion is attempted: 1 or "true" is refused, and an absent member keeps false.
    if (!it->is_boolean()) Fail(origin, "member \"AllowUnsignedReleases\" must be true or false");
    settings.AllowUnsignedReleases = it->get<bool>();
  }
  ReadLayers(root, origin, settings);
  return settings;
}

BuildSettings BuildSettings::Load(const std::filesystem::path& file) {
  // Binary mode passes the bytes to the parser without line-end translation.
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail(file.string(), "cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str(), file.string());
}

std::string_view BuildSettings::EmbeddedText() { return generated::kBuildSettingsJson; }

const BuildSettings& BuildSettings::Get() {
  // Held while loading, so simultaneous first callers read the settings once. The mutex is not
  // recursive: nothing called from Load or Parse may call Get(). If loading throws, gSettings
  // stays empty and the next call tries again.
  std::lock_guard lock(gMutex);
  if (!gSettings) {
    const char* overridePath = std::getenv("SKIFF_BUILD_SETTINGS");
    // A variable that is set but empty counts as not set.
    if (overridePath != nullptr && *overridePath != '\0') {
      gSettings = Load(overridePath);
    } else {
      gSettings = Parse(EmbeddedText(), "(embedded config/build-settings.json)");
    }
  }
  return *gSettings;
}

void BuildSettings::ResetForTests() {
  std::lock_guard lock(gMutex);
  // Ends the life of the object Get() returned, so references obtained earlier must not be used
  // afterwards.
  gSettings.reset();
}

}  // namespace skiff
