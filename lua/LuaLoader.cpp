/*
 * Turns a script name into bytes, first from the in-memory map, then from a loose-script folder if
 * one is set, then from the bundles. The map and the folder are process-wide state without locks.
 */
#include "lua/LuaLoader.h"

#include <fstream>
#include <iterator>

#include "assets/ResourcesMgr.h"

namespace skiff {

namespace {
std::filesystem::path& Folder() {
  static std::filesystem::path folder;
  return folder;
}
}  // namespace

std::string LuaLoader::FileNameWithoutExtension(std::string_view name) {
  // The folder goes first, so a dot inside it is not taken for the extension: "a.b/Main" gives
  // "Main", not "a".
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

std::optional<LuaLoader::Bytes> LuaLoader::GetLua(const std::string& name) {
  if (auto it = luaMaps.find(name); it != luaMaps.end()) return it->second;
  auto bytes = LoadLuaFile(name);
  if (bytes) luaMaps.emplace(name, *bytes);
  return bytes;
}

std::optional<LuaLoader::Bytes> LuaLoader::LoadLuaFile(const std::string& name) {
  const std::string base = FileNameWithoutExtension(name);
  // An empty base skips the folder, and a file that does not open falls through to the bundles.
  if (!Folder().empty() && !base.empty()) {
    std::ifstream in(Folder() / (base + ".lua"), std::ios::binary);
    if (in) return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return ResourcesMgr::LoadLua(base + ".bytes");
}

void LuaLoader::SetScriptFolder(std::filesystem::path folder) { Folder() = std::move(folder); }
const std::filesystem::path& LuaLoader::ScriptFolder() { return Folder(); }

void LuaLoader::ResetForTests() {
  luaMaps.clear();
  Folder().clear();
}

}  // namespace skiff
