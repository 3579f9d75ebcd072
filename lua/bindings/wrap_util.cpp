// RuntimeDebug, TimeTask and TreeNode in Lua. Timer tokens are opaque objects handed back to
// StopInvoke. Tree nodes cross as shared handles only (Lua keeps the nodes it holds alive, so a
// removed node is never a dangling one); their Data holds any Lua value.
//
// RuntimeDebug's logging takes any Lua value: Log with its engine-log switch, the object error
// line, the three format operations over any number of values, exceptions and CHECK. Lua's
// values keep their kind through formatting: an integer takes "{0:D2}", a float "{0:F1}", text
// stays text, and anything else prints as Lua's tostring. Raising operations become Lua errors
// carrying the message, which a script catches with pcall.
#include <stdexcept>

#include "engine/Object.h"
#include "engine/lua/Lua.h"
#include "lua/bindings/Bindings.h"
#include "util/RuntimeDebug.h"
#include "util/TimeTask.h"
#include "util/TreeNode.h"

namespace skiff::lua {

using namespace engine::lua;

namespace {
using NodePtr = TreeNode::Ptr;

LuaValue DataOf(const TreeNode& node) {
  if (const auto* value = std::any_cast<LuaValue>(&node.Data)) return *value;
  return {};
}
}  // namespace

void BindUtil(LuaState& s) {
  BindClass<RuntimeDebug>(s, "RuntimeDebug")
      .Base<engine::Component>()
      .StaticField("IsEnable", &RuntimeDebug::IsEnable)
      .Static(
          "Log", [](std::string text) { RuntimeDebug::Log(text); }, Params{"text"})
      .Static(
          "LogError", [](std::string text) { RuntimeDebug::LogError(text); }, Params{"log"})
      .Static(
          "LogWarning", [](std::string text) { RuntimeDebug::LogWarning(text); }, Params{"log"})
      .Static(
          "LogErrorWithColor",
          [](std::string color, std::string text) { RuntimeDebug::LogErrorWithColor(color, text); },
          Params{"color", "log"})
      .Static(
          "LogLuaException", [](std::string text) { RuntimeDebug::LogLuaException(text); }, Params{"log"});

  BindClass<engine::CancellationTokenSource>(s, "CancellationTokenSource")
      .Method("Cancel", &engine::CancellationTokenSource::Cancel);
  BindClass<TimeTask>(s, "TimeTask")
      .Static(
          "StartCountDown", &TimeTask::StartCountDown,
          Params{"keyName", "countDown", "updateCallBack", "endCallBack", "notifyInterval", "realTime", "delayTime"})
      .Static("StopTask", &TimeTask::StopTask, Params{"keyName"})
      .Static("InvokeRepeating", &TimeTask::InvokeRepeating,
              Params{"keyName", "repeatAction", "repeatTime", "realTime", "delayTime"})
      .Static(
          "DelayInvoke",
          [](float delay, Action callBack, std::optional<bool> realTime) {
            return TimeTask::DelayInvoke(delay, std::move(callBack), realTime.value_or(false));
          },
          Params{"delayTime", "callBack", "realTime"})
      .Static("DelayFrameInvoke", &TimeTask::DelayFrameInvoke, Params{"frame", "callBack"})
      .Static("WaitInvoke", &TimeTask::WaitInvoke, Params{"wait", "callBack"})
      .Static("StopInvoke", &TimeTask::StopInvoke, Params{"token"})
      .Static("StopAllTask", &TimeTask::StopAllTask)
      .Static("IsKeyRunning", &TimeTask::IsKeyRunning, Params{"keyName"});

  BindClass<TreeNode>(s, "TreeNode")
      .Static(
          "New",
          [](std::optional<std::string> name, std::optional<LuaValue> data) {
            return name ? std::make_shared<TreeNode>(*name, std::any(data.value_or(LuaValue())))
                        : std::make_shared<TreeNode>();
          },
          Params{"name", "data"})
      .Static(
          "HashName", [](std::string name) { return TreeNode::HashName(name); }, Params{"name"})
      .Property("Name", [](const TreeNode& n) { return n.Name(); })
      .Property("NameHashCode", &TreeNode::NameHashCode)
      .Property("Data", &DataOf, [](TreeNode& n, LuaValue v) { n.Data = std::move(v); })
      .Property("ChildCount", [](const TreeNode& n) { return static_cast<int>(n.Children().size()); })
      .Property("Children", [](const TreeNode& n) { return n.Children(); })
      .Method(
          "GetChild", [](const TreeNode& n, std::string name) { return n.GetChildPtr(name); }, Params{"name"})
      .Method(
          "GetChildWithIndex", [](const TreeNode& n, int index) { return n.GetChildPtrWithIndex(index); },
          Params{"index"})
      // A match on the node itself hands back the script's own handle of it.
      .Method(
          "GetNode",
          [](lua_State* L, const TreeNode& n, std::string name) -> NodePtr {
            const auto code = TreeNode::HashName(name);
            return n.NameHashCode() == code ? Stack<NodePtr>::Get(L, 1) : n.FindBelow(code);
          },
          Params{"name"})
      .Method(
          "AddChild",
          [](TreeNode& n, NodePtr child, Action callback) {
            if (child) n.AddChild(std::move(child), callback);
          },
          Params{"treeNode", "callback"})
      .Method(
          "AddChild",
          [](TreeNode& n, std::string name, LuaValue data, Action callback) {
            n.AddChild(std::move(name), std::any(std::move(data)), callback);
          },
          Params{"n", "data", "callback"})
      .Method(
          "RemoveChild", [](TreeNode& n, std::string name) { return n.RemoveChild(name); }, Params{"name"});
}

namespace {

// What a script logs: text as it is, anything else as Lua's tostring.
std::string TextOf(const LuaValue& value) {
  return value.kind() == LuaValue::Kind::String ? value.As<std::string>() : value.ToString();
}

// A script's format log: the list form of `Log` over the script's arguments, which are not even
// converted while the log is off.
template <void (*Log)(std::string_view, std::span<const FormatArg>)>
auto ScriptFormatLog() {
  return [](std::string format, VarArgs args) {
    if (RuntimeDebug::IsEnable) Log(format, std::span<const FormatArg>(detail::FormatArgsOf(args.values)));
  };
}
}  // namespace

void BindDebug(LuaState& s) {
  BindClass<RuntimeDebug>(s, "RuntimeDebug")
      .Static(
          "Log", [](LuaValue log, bool writeToSystemDebug) { RuntimeDebug::Log(TextOf(log), writeToSystemDebug); },
          Params{"log", "writeToSystemDebug"})
      .Static(
          "LogErrorObj", [](const engine::Object* obj) { RuntimeDebug::LogErrorObj(obj); }, Params{"obj"})
      .Static(
          "LogException", [](LuaValue ex) { RuntimeDebug::LogException(std::runtime_error(TextOf(ex))); }, Params{"ex"})
      .Static(
          "ThrowNewException", [](std::string strException) { RuntimeDebug::ThrowNewException(strException); },
          Params{"strException"})
      .Static(
          "CHECK", [](bool bCheck, std::string strErro) { return RuntimeDebug::CHECK(bCheck, strErro); },
          Params{"bCheck", "strErro"})
      .Static("LogFormat", ScriptFormatLog<&RuntimeDebug::LogFormat>(), Params{"format", "args"})
      .Static("LogWarningFormat", ScriptFormatLog<&RuntimeDebug::LogWarningFormat>(), Params{"format", "args"})
      .Static("LogErrorFormat", ScriptFormatLog<&RuntimeDebug::LogErrorFormat>(), Params{"format", "args"});
}

}  // namespace skiff::lua
