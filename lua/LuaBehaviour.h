// LuaBehaviour: a component whose life cycle, per-frame calls, data refreshes and pointer clicks
// are forwarded to functions of a Lua script.
//
// At creation it appends ("this", itself) and ("InjectionList", its list) to its parameters and
// binds (LuaInit): the script named by scriptName runs once in a private environment holding the
// parameters, its functions are read, "Awake" and the finish callback run. An empty name logs an
// error with the object's name and leaves the component unbound until Lua sets the name and
// calls LuaInit again. Each engine event reaches the script only when the function exists; so
// does a pointer click, which the UI event system hands to the component as a click handler.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Callback.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Transform.h"
#include "engine/lua/Lua.h"
#include "engine/ui/EventData.h"
#include "lua/LuaParameter.h"
#include "lua/ScriptedComponent.h"

namespace skiff {

// The life-cycle hooks (luaOnEnable ... luaOnDestroy) come from ScriptedComponent.
class LuaBehaviour : public lua::ScriptedComponent, public engine::IPointerClickHandler {
 public:
  std::string scriptName;
  std::vector<engine::Ref<engine::Transform>> InjectionList;

  engine::lua::LuaFunction luaRefreshData, luaPointerClick;
  engine::lua::LuaTable scriptEnv;
  Action LuaStateInitFinishCallbacl;
  std::map<std::string, engine::lua::LuaFunction> dictLuaFunction;
  std::vector<LuaParameter> parameters;

  // Reaches the script only while it has not run yet.
  void SetParameter(const std::string& name, engine::lua::LuaValue parameter);
  void SetLuaStateFinishCallbacl(Action call) { LuaStateInitFinishCallbacl = std::move(call); }
  void LuaInit();
  engine::lua::LuaTable GetLuaTable() const { return scriptEnv; }
  void RefreshData(const engine::lua::LuaValue& Data);
  // Calls a function of the script by dotted path; nullopt when there is none (remembered).
  std::optional<engine::lua::LuaValues> CallFunc(const std::string& funcName, const engine::lua::LuaValues& args = {});
  // A click the event system delivers to this object (or one below it without a click handler
  // of its own): the script's "OnPointerClick" gets a copy of the event record, safe to keep.
  void OnPointerClick(engine::PointerEventData& eventData) override;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
};

// Data for Lua list code; the framework never reads it.
class LuaCell : public engine::Component {
 public:
  bool isLoopCell = true;
  bool isLayout = false;
  std::vector<engine::Ref<engine::Component>> ComponentList;
};

}  // namespace skiff
