#include "assets/build/LuaScripts.h"

#include <memory>

#include <lua.hpp>

#include "assets/formats/CryptoStream.h"
#include "files/Utility_Archive.h"

namespace skiff::content {

std::optional<std::string> CheckLuaSyntax(std::string_view source, const std::string& chunkName) {
  std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
  if (!state) return "cannot create a Lua state";
  // "=" keeps the name as given, so the message reads "path:line: reason".
  const std::string name = "=" + chunkName;
  if (luaL_loadbufferx(state.get(), source.data(), source.size(), name.c_str(), "t") == LUA_OK) return std::nullopt;
  const char* message = lua_tostring(state.get(), -1);
  std::string text = message != nullptr ? message : "cannot be loaded";
  // Refusals that are not syntax errors (a binary chunk) carry no name of their own.
  if (!text.starts_with(chunkName + ":")) text = chunkName + ": " + text;
  return text;
}

std::vector<std::uint8_t> PackLuaScript(std::string_view source) {
  std::vector<std::uint8_t> packed = Utility::ZipString(source);
  CryptoStream::Cover(packed);
  return packed;
}

std::string UnpackLuaScript(std::vector<std::uint8_t> packed) {
  CryptoStream::Cover(packed);
  return Utility::UnzipString(packed);
}

}  // namespace skiff::content
