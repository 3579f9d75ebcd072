/*
 * Writes out the binding registry of the host's current Lua state, as annotations or as Markdown;
 * both functions throw std::runtime_error when there is no state, before anything is written.
 */
#include "lua/LuaApi.h"

#include "lua/LuaManager.h"

namespace skiff::lua {

std::vector<std::filesystem::path> WriteLuaApi(const std::filesystem::path& dir) {
  auto* state = LuaManager::LuaState();
  if (state == nullptr) throw std::runtime_error("WriteLuaApi: the Lua host is shut down");
  return state->registry().WriteAnnotations(dir);
}

std::vector<std::filesystem::path> WriteLuaApiDoc(const std::filesystem::path& dir) {
  auto* state = LuaManager::LuaState();
  if (state == nullptr) throw std::runtime_error("WriteLuaApiDoc: the Lua host is shut down");
  return state->registry().WriteMarkdown(dir);
}

}  // namespace skiff::lua
