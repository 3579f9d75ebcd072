// A control's event list in Lua, reached as a field (button.onClick, toggle.onValueChanged):
// AddListener(f) / RemoveListener(f) by identity, RemoveAllListeners(), Contains(f), Count,
// Invoke(...). Shared by the UI wrap files.
#pragma once

#include <string>
#include <utility>

#include "engine/Callback.h"
#include "engine/lua/Lua.h"

namespace skiff::lua {

// invokeParams names Invoke's parameters (one "value" unless the event carries more).
template <class... Args>
void BindEvent(engine::lua::LuaState& s, const std::string& name,
               engine::lua::Params invokeParams = engine::lua::Params{"value"}) {
  using namespace engine::lua;
  using Event = EventList<Args...>;
  using Listener = typename Event::Listener;
  BindClass<Event>(s, name)
      .Method(
          "AddListener", [](Event& e, Listener f) { e.Add(f); }, Params{"call"})
      .Method(
          "RemoveListener", [](Event& e, Listener f) { return e.Remove(f); }, Params{"call"})
      .Method("RemoveAllListeners", &Event::Clear)
      .Method(
          "Contains", [](const Event& e, Listener f) { return e.Contains(f); }, Params{"call"})
      .Property("Count", &Event::Count)
      .Method(
          "Invoke", [](const Event& e, Args... args) { e.Invoke(args...); }, std::move(invokeParams));
}

}  // namespace skiff::lua
