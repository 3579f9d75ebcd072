// The rest of RuntimeDebug in Lua: Log with its engine-log switch, the object error line, the
// three format operations over any number of values, exceptions and CHECK. Lua's values keep
// their kind through formatting: an integer takes "{0:D2}", a float "{0:F1}", text stays text,
// and anything else prints as Lua's tostring. Raising operations become Lua errors carrying the
// message, which a script catches with pcall.
#include <stdexcept>

#include "engine/Object.h"
#include "engine/lua/Lua.h"
#include "lua/bindings/Bindings.h"
#include "util/RuntimeDebug.h"

namespace skiff::lua {

using namespace engine::lua;

namespace {

// Held in a vector; the operations take it as a span (an exact match, so the variadic
// templates of RuntimeDebug are not chosen).
std::vector<FormatArg> FormatArgsOf(const LuaValues& values) {
  std::vector<FormatArg> args;
  args.reserve(values.size());
  for (const LuaValue& v : values) {
    switch (v.kind()) {
      case LuaValue::Kind::Nil: args.emplace_back(nullptr); break;
      case LuaValue::Kind::Boolean: args.emplace_back(v.As<bool>()); break;
      case LuaValue::Kind::Integer: args.emplace_back(v.As<std::int64_t>()); break;
      case LuaValue::Kind::Number: args.emplace_back(v.As<double>()); break;
      default: args.emplace_back(v); break;  // Lua's tostring, owned by the argument
    }
  }
  return args;
}

// What a script logs: text as it is, anything else as Lua's tostring.
std::string TextOf(const LuaValue& value) {
  return value.kind() == LuaValue::Kind::String ? value.As<std::string>() : value.ToString();
}
}  // namespace

void BindDebug(LuaState& s) {
  BindClass<RuntimeDebug>(s, "RuntimeDebug")
      .Static("Log", [](LuaValue log, bool writeToSystemDebug) { RuntimeDebug::Log(TextOf(log), writeToSystemDebug); },
              Params{"log", "writeToSystemDebug"})
      .Static("LogErrorObj", [](const engine::Object* obj) { RuntimeDebug::LogErrorObj(obj); }, Params{"obj"})
      .Static("LogException", [](LuaValue ex) { RuntimeDebug::LogException(std::runtime_error(TextOf(ex))); }, Params{"ex"})
      .Static("ThrowNewException", [](std::string strException) { RuntimeDebug::ThrowNewException(strException); },
              Params{"strException"})
      .Static("CHECK", [](bool bCheck, std::string strErro) { return RuntimeDebug::CHECK(bCheck, strErro); },
              Params{"bCheck", "strErro"})
      .Static("LogFormat", [](std::string format, VarArgs args) {
                if (RuntimeDebug::IsEnable) RuntimeDebug::LogFormat(format, std::span<const FormatArg>(FormatArgsOf(args.values)));
              },
              Params{"format", "args"})
      .Static("LogWarningFormat",
              [](std::string format, VarArgs args) {
                if (RuntimeDebug::IsEnable) RuntimeDebug::LogWarningFormat(format, std::span<const FormatArg>(FormatArgsOf(args.values)));
              },
              Params{"format", "args"})
      .Static("LogErrorFormat",
              [](std::string format, VarArgs args) {
                if (RuntimeDebug::IsEnable) RuntimeDebug::LogErrorFormat(format, std::span<const FormatArg>(FormatArgsOf(args.values)));
              },
              Params{"format", "args"});
}

}  // namespace skiff::lua
