// RuntimeDebug, TimeTask and TreeNode in Lua. Timer tokens are opaque objects handed back to
// StopInvoke. Tree nodes cross as shared handles only (Lua keeps the nodes it holds alive, so a
// removed node is never a dangling one); their Data holds any Lua value.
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
      .Static("Log", [](std::string text) { RuntimeDebug::Log(text); }, Params{"text"})
      .Static("LogError", [](std::string text) { RuntimeDebug::LogError(text); }, Params{"log"})
      .Static("LogWarning", [](std::string text) { RuntimeDebug::LogWarning(text); }, Params{"log"})
      .Static("LogErrorWithColor", [](std::string color, std::string text) { RuntimeDebug::LogErrorWithColor(color, text); }, Params{"color", "log"})
      .Static("LogLuaException", [](std::string text) { RuntimeDebug::LogLuaException(text); }, Params{"log"});

  BindClass<engine::CancellationTokenSource>(s, "CancellationTokenSource")
      .Method("Cancel", &engine::CancellationTokenSource::Cancel);
  BindClass<TimeTask>(s, "TimeTask")
      .Static("StartCountDown", &TimeTask::StartCountDown, Params{"keyName", "countDown", "updateCallBack", "endCallBack", "notifyInterval", "realTime", "delayTime"})
      .Static("StopTask", &TimeTask::StopTask, Params{"keyName"})
      .Static("InvokeRepeating", &TimeTask::InvokeRepeating, Params{"keyName", "repeatAction", "repeatTime", "realTime", "delayTime"})
      .Static("DelayInvoke", [](float delay, Action callBack, std::optional<bool> realTime) {
        return TimeTask::DelayInvoke(delay, std::move(callBack), realTime.value_or(false));
      }, Params{"delayTime", "callBack", "realTime"})
      .Static("DelayFrameInvoke", &TimeTask::DelayFrameInvoke, Params{"frame", "callBack"})
      .Static("WaitInvoke", &TimeTask::WaitInvoke, Params{"wait", "callBack"})
      .Static("StopInvoke", &TimeTask::StopInvoke, Params{"token"})
      .Static("StopAllTask", &TimeTask::StopAllTask)
      .Static("IsKeyRunning", &TimeTask::IsKeyRunning, Params{"keyName"});

  BindClass<TreeNode>(s, "TreeNode")
      .Static("New", [](std::optional<std::string> name, std::optional<LuaValue> data) {
        return name ? std::make_shared<TreeNode>(*name, std::any(data.value_or(LuaValue()))) : std::make_shared<TreeNode>();
      }, Params{"name", "data"})
      .Static("HashName", [](std::string name) { return TreeNode::HashName(name); }, Params{"name"})
      .Property("Name", [](const TreeNode& n) { return n.Name(); })
      .Property("NameHashCode", &TreeNode::NameHashCode)
      .Property("Data", &DataOf, [](TreeNode& n, LuaValue v) { n.Data = std::move(v); })
      .Property("ChildCount", [](const TreeNode& n) { return static_cast<int>(n.Children().size()); })
      .Property("Children", [](const TreeNode& n) { return n.Children(); })
      .Method("GetChild", [](const TreeNode& n, std::string name) { return n.GetChildPtr(name); }, Params{"name"})
      .Method("GetChildWithIndex", [](const TreeNode& n, int index) { return n.GetChildPtrWithIndex(index); }, Params{"index"})
      // A match on the node itself hands back the script's own handle of it.
      .Method("GetNode", [](lua_State* L, const TreeNode& n, std::string name) -> NodePtr {
        const auto code = TreeNode::HashName(name);
        return n.NameHashCode() == code ? Stack<NodePtr>::Get(L, 1) : n.FindBelow(code);
      }, Params{"name"})
      .Method("AddChild", [](TreeNode& n, NodePtr child, Action callback) {
        if (child) n.AddChild(std::move(child), callback);
      }, Params{"treeNode", "callback"})
      .Method("AddChild", [](TreeNode& n, std::string name, LuaValue data, Action callback) {
        n.AddChild(std::move(name), std::any(std::move(data)), callback);
      }, Params{"n", "data", "callback"})
      .Method("RemoveChild", [](TreeNode& n, std::string name) { return n.RemoveChild(name); }, Params{"name"});
}

}  // namespace skiff::lua
