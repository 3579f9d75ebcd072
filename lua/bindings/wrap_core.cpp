// StringExtensions in Lua: Format takes any number of values after the pattern.
#include "core/StringExtensions.h"
#include "engine/lua/Lua.h"
#include "lua/bindings/Bindings.h"

namespace skiff::lua {

using namespace engine::lua;

void BindCore(LuaState& s) {
  struct StringExtensionsTag {};
  BindClass<StringExtensionsTag>(s, "StringExtensions").Static("Format", [](std::string pattern, VarArgs args) {
    // Lua values arrive as text; the pattern's format specifiers then apply to text.
    std::vector<std::string> texts;
    for (const auto& v : args.values) texts.push_back(v.luaType() == LUA_TSTRING ? v.As<std::string>() : v.ToString());
    switch (texts.size()) {
      case 0: return StringExtensions::Format(pattern);
      case 1: return StringExtensions::Format(pattern, texts[0]);
      case 2: return StringExtensions::Format(pattern, texts[0], texts[1]);
      case 3: return StringExtensions::Format(pattern, texts[0], texts[1], texts[2]);
      default: return StringExtensions::Format(pattern, texts[0], texts[1], texts[2], texts[3]);
    }
  });
}

}  // namespace skiff::lua
