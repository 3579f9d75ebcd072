// ScriptedComponent: the engine life cycle that a Lua-bound component forwards to its script,
// named once for LuaBehaviour and UILuaWindowBase.
//
// Binding reads the script's "OnEnable", "Start", "Update", "LateUpdate", "FixedUpdate",
// "OnDisable" and "OnDestroy" into the members below (one the script lacks stays empty).
// Enabling, the late step, the fixed step and disabling call theirs here. Start, Update and the
// end are each component's own: a window starts its script only when Lua asks and does its own
// per-frame work first, and each lets go of its script in its own way. RunScript is how each
// starts its script: the same order for both, so a script behaves alike on either component.
#pragma once

#include "engine/Component.h"
#include "engine/lua/Lua.h"
#include "lua/LuaManager.h"
#include "lua/ScriptFunctions.h"

namespace skiff::lua {

class ScriptedComponent : public engine::Component {
 public:
  engine::lua::LuaFunction luaOnEnable, luaStart, luaUpdate, luaLateUpdate, luaFixedUpdate, luaOnDisable, luaOnDestroy;

  void OnEnable() override { CallIfPresent(luaOnEnable); }
  void LateUpdate() override { CallIfPresent(luaLateUpdate); }
  void FixedUpdate() override { CallIfPresent(luaFixedUpdate); }
  void OnDisable() override { CallIfPresent(luaOnDisable); }

 protected:
  // Reads the seven life-cycle functions of the script whose environment is `env`, and returns
  // its "Awake" (read first), which the component calls once its own hooks are read too.
  engine::lua::LuaFunction ReadLifeCycleHooks(const engine::lua::LuaTable& env) {
    engine::lua::LuaFunction awake = FunctionIn(env, "Awake");
    ReadHooks(*this, env, kLifeCycle);
    return awake;
  }
  void ForgetLifeCycleHooks() { ForgetHooks(*this, kLifeCycle); }

  // Runs the script file `name` with the owner's parameters in an environment of its own, kept
  // in the owner's scriptEnv; reads the life cycle and the owner's own hooks from it, then calls
  // its "Awake". `owner` is this component as its own class.
  template <class Owner, std::size_t N>
  void RunScript(Owner& owner, const std::string& name, const ScriptHook<Owner> (&ownHooks)[N]) {
    owner.scriptEnv = LuaManager::DoString(name, owner.parameters);
    engine::lua::LuaFunction awake = ReadLifeCycleHooks(owner.scriptEnv);
    ReadHooks(owner, owner.scriptEnv, ownHooks);
    CallIfPresent(awake);
  }

 private:
  static constexpr ScriptHook<ScriptedComponent> kLifeCycle[] = {
      {"OnEnable", &ScriptedComponent::luaOnEnable},       {"Start", &ScriptedComponent::luaStart},
      {"Update", &ScriptedComponent::luaUpdate},           {"LateUpdate", &ScriptedComponent::luaLateUpdate},
      {"FixedUpdate", &ScriptedComponent::luaFixedUpdate}, {"OnDisable", &ScriptedComponent::luaOnDisable},
      {"OnDestroy", &ScriptedComponent::luaOnDestroy},
  };
};

}  // namespace skiff::lua
