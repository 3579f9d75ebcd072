#include "lua/LuaBehaviour.h"

#include "core/StringExtensions.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "lua/LuaManager.h"
#include "lua/ScriptFunctions.h"

namespace skiff {

using engine::lua::LuaFunction;
using engine::lua::LuaValue;
using engine::lua::LuaValues;
using lua::CallIfPresent;
using lua::FunctionIn;

void LuaBehaviour::SetParameter(const std::string& name, LuaValue parameter) {
  parameters.emplace_back(name, std::move(parameter));
}

void LuaBehaviour::Awake() {
  parameters.emplace_back("this", this);
  parameters.emplace_back("InjectionList", &InjectionList);
  LuaInit();
}

void LuaBehaviour::LuaInit() {
  if (scriptEnv.valid()) return;
  if (scriptName.empty()) {
    engine::Log::Error(StringExtensions::Format("对象：{0},挂载的Lua脚本名称为空。", sceneObject().name()));
    return;
  }
  scriptEnv = LuaManager::DoString(scriptName, parameters);
  LuaFunction awake = FunctionIn(scriptEnv, "Awake");
  luaOnEnable = FunctionIn(scriptEnv, "OnEnable");
  luaStart = FunctionIn(scriptEnv, "Start");
  luaUpdate = FunctionIn(scriptEnv, "Update");
  luaLateUpdate = FunctionIn(scriptEnv, "LateUpdate");
  luaFixedUpdate = FunctionIn(scriptEnv, "FixedUpdate");
  luaOnDisable = FunctionIn(scriptEnv, "OnDisable");
  luaOnDestroy = FunctionIn(scriptEnv, "OnDestroy");
  luaRefreshData = FunctionIn(scriptEnv, "RefreshData");
  luaPointerClick = FunctionIn(scriptEnv, "OnPointerClick");
  CallIfPresent(awake);
  if (LuaStateInitFinishCallbacl) LuaStateInitFinishCallbacl();
}

void LuaBehaviour::RefreshData(const LuaValue& Data) { CallIfPresent(luaRefreshData, Data); }

std::optional<LuaValues> LuaBehaviour::CallFunc(const std::string& funcName, const LuaValues& args) {
  auto it = dictLuaFunction.find(funcName);
  if (it == dictLuaFunction.end()) {
    LuaFunction found;
    if (scriptEnv.valid()) {
      LuaValue value = scriptEnv.GetPath(funcName);
      if (value.luaType() == LUA_TFUNCTION) found = value.As<LuaFunction>();
    }
    it = dictLuaFunction.emplace(funcName, std::move(found)).first;
  }
  if (!it->second.valid()) return std::nullopt;
  return it->second.Call(args);
}

void LuaBehaviour::OnEnable() { CallIfPresent(luaOnEnable); }
void LuaBehaviour::Start() { CallIfPresent(luaStart); }
void LuaBehaviour::Update() { CallIfPresent(luaUpdate); }
void LuaBehaviour::LateUpdate() { CallIfPresent(luaLateUpdate); }
void LuaBehaviour::FixedUpdate() { CallIfPresent(luaFixedUpdate); }
void LuaBehaviour::OnDisable() { CallIfPresent(luaOnDisable); }
void LuaBehaviour::OnPointerClick(engine::PointerEventData& eventData) { CallIfPresent(luaPointerClick, eventData); }

void LuaBehaviour::OnDestroy() {
  LuaFunction onDestroy = luaOnDestroy;
  luaOnDestroy.Reset();
  luaStart.Reset();
  luaUpdate.Reset();
  luaLateUpdate.Reset();
  luaFixedUpdate.Reset();
  // The environment and the list go even when the script's OnDestroy fails.
  struct EndStep {
    LuaBehaviour& self;
    ~EndStep() {
      self.scriptEnv.Reset();
      self.InjectionList.clear();
    }
  } end{*this};
  CallIfPresent(onDestroy);
}

}  // namespace skiff
