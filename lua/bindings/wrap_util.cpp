// RuntimeDebug and TimeTask in Lua. Timer tokens are opaque objects handed back to StopInvoke.
#include "engine/lua/Lua.h"
#include "lua/bindings/Bindings.h"
#include "util/RuntimeDebug.h"
#include "util/TimeTask.h"

namespace skiff::lua {

using namespace engine::lua;

void BindUtil(LuaState& s) {
  BindClass<RuntimeDebug>(s, "RuntimeDebug")
      .Base<engine::Component>()
      .StaticField("IsEnable", &RuntimeDebug::IsEnable)
      .Static("Log", [](std::string text) { RuntimeDebug::Log(text); })
      .Static("LogError", [](std::string text) { RuntimeDebug::LogError(text); })
      .Static("LogWarning", [](std::string text) { RuntimeDebug::LogWarning(text); })
      .Static("LogErrorWithColor", [](std::string color, std::string text) { RuntimeDebug::LogErrorWithColor(color, text); })
      .Static("LogLuaException", [](std::string text) { RuntimeDebug::LogLuaException(text); });

  BindClass<engine::CancellationTokenSource>(s, "CancellationTokenSource")
      .Method("Cancel", &engine::CancellationTokenSource::Cancel);
  BindClass<TimeTask>(s, "TimeTask")
      .Static("StartCountDown", &TimeTask::StartCountDown)
      .Static("StopTask", &TimeTask::StopTask)
      .Static("InvokeRepeating", &TimeTask::InvokeRepeating)
      .Static("DelayInvoke", [](float delay, Action callBack, std::optional<bool> realTime) {
        return TimeTask::DelayInvoke(delay, std::move(callBack), realTime.value_or(false));
      })
      .Static("DelayFrameInvoke", &TimeTask::DelayFrameInvoke)
      .Static("WaitInvoke", &TimeTask::WaitInvoke)
      .Static("StopInvoke", &TimeTask::StopInvoke)
      .Static("StopAllTask", &TimeTask::StopAllTask)
      .Static("IsKeyRunning", &TimeTask::IsKeyRunning);
}

}  // namespace skiff::lua
