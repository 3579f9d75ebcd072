/*
 * Carries calls both ways between the game and its native shell. An outgoing call goes to the
 * current shell activity by method name. Incoming text is cut at each bar into fields that choose
 * the target and give its argument: CallLuaFunc turns the argument into a typed Lua value, while
 * CallComponentFunc passes the raw text on.
 */
#include "net/PlatformBridge.h"

#include <exception>
#include <string_view>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "lua/LuaManager.h"
#include "net/NativeShell.h"
#include "util/RuntimeDebug.h"

namespace skiff {
namespace {

// Empty fields are kept, so "a||b" gives "a", "" and "b", and empty content still gives one empty
// field.
std::vector<std::string> SplitFields(std::string_view content) {
  std::vector<std::string> fields;
  for (;;) {
    auto bar = content.find('|');
    fields.emplace_back(content.substr(0, bar));
    if (bar == std::string_view::npos) return fields;
    content.remove_prefix(bar + 1);
  }
}

engine::lua::LuaValue ToLua(const ShellValue& value) {
  switch (value.kind()) {
    case ShellValue::Kind::Integer:
      return engine::lua::LuaValue(*value.AsInteger());
    case ShellValue::Kind::Number:
      return engine::lua::LuaValue(*value.AsNumber());
    case ShellValue::Kind::Boolean:
      return engine::lua::LuaValue(*value.AsBoolean());
    case ShellValue::Kind::Text:
      break;
  }
  return engine::lua::LuaValue(*value.AsText());
}

}  // namespace

void PlatformBridge::CallPlatformFunc(const std::string& funcName, const std::vector<ShellValue>& args) {
  if (!args.empty()) RuntimeDebug::LogError("CallJavaFunc content is:" + args.front().Text());
  else RuntimeDebug::LogError("CallJavaFunc args is null");
  NativeShell* activity = NativeShell::Current();
  if (activity == nullptr) {
    RuntimeDebug::LogError("No JavaObject");
    return;
  }
  // Every std::exception ends here with the same log line, whatever its cause, so the caller gets
  // no sign that the call failed.
  try {
    activity->Call(funcName, args);
  } catch (const std::exception&) {
    RuntimeDebug::LogError("No SuchMethod:" + funcName);
  }
}

void PlatformBridge::CallLuaFunc(const std::string& content) {
  RuntimeDebug::LogError("CallLuaFunc: " + content);
  auto fields = SplitFields(content);
  if (fields.size() < 2) {
    RuntimeDebug::LogError("contents error");
    return;
  }
  engine::lua::LuaValue argument;  // nil without a third field
  if (fields.size() > 2) argument = ToLua(ShellValue::Decode(fields[2]));
  const engine::lua::LuaValue args[] = {argument};
  LuaManager::CallMethod(fields[0], fields[1], args);
}

void PlatformBridge::CallComponentFunc(const std::string& content) {
  engine::Log::Error("CallComponent:" + content);
  auto fields = SplitFields(content);
  // fields[0] needs no size check because SplitFields returns at least one field. A missing
  // argument becomes empty text, so "Hide" and "Hide|" arrive alike.
  const std::string argument = fields.size() > 1 ? fields[1] : std::string();
  // A method that no component has is ignored, as the platform's named-method call does.
  sceneObject().SendMessage(fields[0], argument);
}

}  // namespace skiff
