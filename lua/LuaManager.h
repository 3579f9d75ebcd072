// LuaManager: the host of the one Lua state of the process.
//
// StartUp installs the script loader, requires "StartUp" and calls StartUp.Main; ShutDown calls
// StartUp.ShutDown and either replaces the state with a fresh empty one (restart) or drops it for
// good. Update runs the binding's maintenance tick every GCInterval seconds of game time, the
// optional leak watch (check every 30 updates, report and re-baseline every 300), then the
// per-frame UpdateEvent subscribers. The static helpers call functions and read values by dotted
// path in the globals, and run a script file in a private environment (DoString), which is how
// every Lua-bound object gets its script.
//
// Every state is made with the same classes bound: the engine's, the framework's (lua/bindings),
// and whatever higher layers add with AddBinder. Lua errors reach the caller as
// engine::lua::LuaException with the Lua traceback; only GetParam swallows them.
//
// UpdateEvent is a list swapped whole by compare-and-swap, so a subscription made on another
// thread is never lost; it is only invoked on the main thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/SingletonObject.h"
#include "engine/Callback.h"
#include "engine/lua/Lua.h"
#include "lua/LuaLoader.h"
#include "lua/LuaParameter.h"

namespace skiff {

class LuaManager : public SingletonObject<LuaManager> {
 public:
  using Bytes = LuaLoader::Bytes;
  using LuaValues = engine::lua::LuaValues;

  static constexpr float GCInterval = 3.0f;
  static inline float lastGCTime = 0;
  static inline std::optional<engine::lua::MemorySnapshot> m_MemoryData;
  static inline bool m_MemoryCheckerFinish = true;

  // The current state; nullptr after ShutDown(true). Made when the class is first used.
  static engine::lua::LuaState* LuaState();

  // ---- life cycle (instance)
  void StartUp();
  void ReStartUp();
  void ShutDown(bool isDestory);
  // A script's ReStartUp and ShutDown: closing or replacing the state that runs the caller would
  // pull it from under the running code, so they run at the start of the next frame.
  void ReStartUpFromScript();
  void ShutDownFromScript(bool isDestory);
  void Update();
  bool IsReady() const { return isReady_; }
  int tick = 0;

  // The bytes of a script by any name the loader accepts, or nullopt.
  std::optional<Bytes> LoadCustomLuaFile(const std::string& filename);

  // ---- calls and values by dotted path (static)
  // The results of the function at `methodName`, or nullopt (nothing called) when none is there.
  static std::optional<LuaValues> CallModuleMethod(std::string_view methodName,
                                                   std::span<const engine::lua::LuaValue> args = {});
  static std::optional<LuaValues> CallMethod(std::string_view moduleName, std::string_view methodName,
                                             std::span<const engine::lua::LuaValue> args = {});
  // The value at the path converted to T; T{} on any failure.
  template <class T>
  static T GetParam(std::string_view paramPath);
  // The table at the path as a list of T; empty when the path names no table.
  template <class T>
  static std::vector<T> GetParamList(std::string_view paramPath);

  // Runs a script file in a new environment whose reads fall back to the globals, with the
  // parameters set first (a later duplicate name wins). `prepare`, when given, may set more
  // fields before the run. The caller owns the returned environment.
  static engine::lua::LuaTable DoString(const std::string& filename, const std::vector<LuaParameter>& parameters,
                                        const std::function<void(const engine::lua::LuaTable&)>& prepare = {});

  static void StartMemoryLeakCheck();

  // ---- UpdateEvent
  static void AddUpdateEvent(const Callback<float>& callback);
  static void RemoveUpdateEvent(const Callback<float>& callback);
  static int UpdateEventCount();

  // A binding applied to the current state now and to every state made later (for classes of
  // layers above this one, such as the start-up layer's GameRoot).
  static void AddBinder(std::function<void(engine::lua::LuaState&)> binder);

  // A fresh state, not ready, no watch, no subscribers, empty script cache; for tests.
  static void ResetForTests();

 private:
  friend class SingletonObject<LuaManager>;
  LuaManager() = default;

  bool isReady_ = false;
  bool starting_ = false;  // a StartUp reached again from StartUp.Main returns at once
};

// ---- templates

template <class T>
T LuaManager::GetParam(std::string_view paramPath) {
  try {
    auto* state = LuaState();
    if (state == nullptr) return T{};
    return state->Globals().GetPath(paramPath).TryAs<T>().value_or(T{});
  } catch (...) {  // any failure reads as the default, by contract
    return T{};
  }
}

template <class T>
std::vector<T> LuaManager::GetParamList(std::string_view paramPath) {
  auto* state = LuaState();
  if (state == nullptr) return {};
  auto value = state->Globals().GetPath(paramPath);
  if (value.luaType() != LUA_TTABLE) return {};
  return value.As<engine::lua::LuaTable>().ToList<T>();
}

}  // namespace skiff
