// StringExtensions in Lua: Format takes the pattern and one to seven values. Each value keeps its
// Lua kind (an integer stays an integer, so "{0:D2}" of 5 gives "05"); values with no number or
// text form of their own (tables, host objects) format as their tostring text.
#include "core/StringExtensions.h"
#include "engine/lua/Lua.h"
#include "lua/bindings/Bindings.h"

namespace skiff::lua {

using namespace engine::lua;

namespace {

constexpr size_t kMaxFormatArguments = 7;

std::string FormatLuaValues(const std::string& pattern, const VarArgs& args) {
  if (args.values.size() > kMaxFormatArguments)
    throw LuaException("StringExtensions.Format takes at most " + std::to_string(kMaxFormatArguments) +
                       " values after the pattern, got " + std::to_string(args.values.size()));
  return FormatComposite(pattern, detail::FormatArgsOf(args.values));
}

}  // namespace

void BindCore(LuaState& s) {
  struct StringExtensionsTag {};
  BindClass<StringExtensionsTag>(s, "StringExtensions").Static("Format", &FormatLuaValues, Params{"format_string"});
}

}  // namespace skiff::lua
