// The preference helpers of the utility library in Lua: LocalPrefs (the store as the game sees
// it) and PrefsUtility (typed access plus the developer's local table, PrefsDic).
#include "engine/lua/Lua.h"
#include "lua/bindings/Bindings.h"
#include "util/library/LocalPrefs.h"
#include "util/library/PrefsUtility.h"

namespace skiff::lua {

using namespace engine::lua;

namespace {
// The typed getters (with an optional default) and setters both classes share.
template <class Prefs>
ClassBuilder<Prefs> BindTyped(LuaState& s, const std::string& name) {
  auto b = BindClass<Prefs>(s, name);
  b.Static("SetInt", &Prefs::SetInt, Params{"key", "value"})
      .Static(
          "GetInt",
          [](std::string key, std::optional<int> fallback) { return Prefs::GetInt(key, fallback.value_or(0)); },
          Params{"key", "defaultValue"})
      .Static("SetFloat", &Prefs::SetFloat, Params{"key", "value"})
      .Static(
          "GetFloat",
          [](std::string key, std::optional<float> fallback) { return Prefs::GetFloat(key, fallback.value_or(0.0f)); },
          Params{"key", "defaultValue"})
      .Static("SetString", &Prefs::SetString, Params{"key", "value"})
      .Static(
          "GetString",
          [](std::string key, std::optional<std::string> fallback) {
            return Prefs::GetString(key, fallback.value_or(""));
          },
          Params{"key", "defaultValue"})
      .Static("DeleteKey", &Prefs::DeleteKey, Params{"key"});
  return b;
}
}  // namespace

void BindLibrary(LuaState& s) {
  BindTyped<LocalPrefs>(s, "LocalPrefs")
      .Static("HasKey", &LocalPrefs::HasKey, Params{"key"})
      .Static("DeleteAll", &LocalPrefs::DeleteAll)
      .Static("Save", &LocalPrefs::Save);
  BindTyped<PrefsUtility>(s, "PrefsUtility")
      .Static("Init", &PrefsUtility::Init)
      // The local table's value as JSON text ("" when the key is not there).
      .Static(
          "GetPrefsDicValue",
          [](std::string key) {
            auto it = PrefsUtility::PrefsDic.find(key);
            return it == PrefsUtility::PrefsDic.end() ? std::string() : it->second.dump();
          },
          Params{"key"});
}

}  // namespace skiff::lua
