// BuildSettings: the project's keys, kept out of the code. The file config/build-settings.json
// is embedded at configure time as the default; the environment variable
// SKIFF_BUILD_SETTINGS may name another file of the same shape to use instead at run time:
//   {"AssetSecretKey": "<16 characters>", "LuaScrambleKey": "<16 hex digits>",
//    "ReleasePublicKey": "<PEM text or empty>", "AllowUnsignedReleases": false,
//    "Layers": {"8": "Enemies"}, "SortingLayers": ["Back", "Default", "Front"]}
// Layers (optional) names scene-object layers beyond (or instead of) the engine's defaults
// "Default", "UI" and "Hidden"; SortingLayers (optional) lists the sorting layers bottom first.
// ApplyLayers hands both to the engine when the client starts.
// Downloaded content runs as code (Lua included), so it is installed only when signed: with no
// release key the client refuses every downloaded package unless AllowUnsignedReleases is true
// (optional, false when absent). The package shipped inside the game folder is not a download.
// The settings are read and checked once, on first use; a missing or malformed file is an
// error that names the file and the member, never a silent fallback to other keys.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace skiff {

class BuildSettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BuildSettings {
  std::string AssetSecretKey;                    // exactly 16 bytes
  std::array<std::uint8_t, 8> LuaScrambleKey{};  // the 8-byte script scrambling key
  std::string ReleasePublicKey;                  // may be empty: releases are not signed
  bool AllowUnsignedReleases = false;            // without a key, install unsigned downloads anyway
  std::map<int, std::string> Layers;             // layer (0-31) to name, over the engine's defaults
  std::vector<std::string> SortingLayers;        // bottom first; empty keeps "Default" alone

  // Names the engine's layers and sorting layers after these settings.
  void ApplyLayers() const;

  // The settings in force: SKIFF_BUILD_SETTINGS's file when set, else the embedded default.
  // Throws BuildSettingsError on the first call that finds them invalid.
  static const BuildSettings& Get();

  // Checks and reads settings text; origin names where it came from in error messages.
  static BuildSettings Parse(std::string_view jsonText, std::string_view origin);
  static BuildSettings Load(const std::filesystem::path& file);
  // The text embedded at build time.
  static std::string_view EmbeddedText();

  // Forgets the cached settings so the next Get() reads them again; for tests.
  static void ResetForTests();
};

}  // namespace skiff
