// LuaLoader: finds script bytes by module or file name and keeps them for the whole process.
//
// A name is cut to its file name without extension ("ui/StartUp.lua" -> "StartUp"); that is the
// cache key. A miss loads the record key of the key cut once more plus ".bytes" through the
// resources facade, which descrambles and unzips it ("Game.UI.Main" -> key "Game.UI", record
// "Game.bytes"). Only hits are cached, so a missing script is looked up again next time. The
// cache is never cleared: restarts of the Lua state read scripts from memory.
//
// For development and tests a folder of loose scripts can be set: "<name>.lua" there (same name
// rule as the record) is read before the bundles. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace skiff {

class LuaLoader {
 public:
  using Bytes = std::vector<std::uint8_t>;

  static inline std::unordered_map<std::string, Bytes> luaMaps;

  // The file name without folder and without its last extension.
  static std::string FileNameWithoutExtension(std::string_view name);

  // Cached or freshly loaded bytes of a script, or nullopt.
  static std::optional<Bytes> GetLua(const std::string& name);
  // Loads without the cache.
  static std::optional<Bytes> LoadLuaFile(const std::string& name);

  // Loose scripts read before the bundles; an empty path switches them off.
  static void SetScriptFolder(std::filesystem::path folder);
  static const std::filesystem::path& ScriptFolder();

  // Empties the cache and the script folder; for tests.
  static void ResetForTests();
};

}  // namespace skiff
