/*
 * Runs a script for its component and forwards engine events to the functions found in it. Awake
 * adds the parameters, then LuaInit runs the script; later events go through the hook members,
 * while CallFunc finds other functions by path and caches them. OnDestroy lets go of the hooks and
 * the environment.
 */
#include "lua/LuaBehaviour.h"

#include "core/StringExtensions.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "lua/ScriptFunctions.h"

namespace skiff {

using engine::lua::LuaFunction;
using engine::lua::LuaValue;
using engine::lua::LuaValues;
using lua::CallIfPresent;

namespace {
// The behaviour's own hooks, besides the life cycle.
constexpr lua::ScriptHook<LuaBehaviour> kOwnHooks[] = {
    {"RefreshData", &LuaBehaviour::luaRefreshData},
    {"OnPointerClick", &LuaBehaviour::luaPointerClick},
};
}  // namespace

// Appends without looking for the name, so setting a parameter twice leaves two entries.
void LuaBehaviour::SetParameter(const std::string& name, LuaValue parameter) {
  parameters.emplace_back(name, std::move(parameter));
}

void LuaBehaviour::Awake() {
  parameters.emplace_back("this", this);
  parameters.emplace_back("InjectionList", &InjectionList);
  LuaInit();
}

void LuaBehaviour::LuaInit() {
  // A valid environment means the script has run, so repeated calls do nothing.
  if (scriptEnv.valid()) return;
  if (scriptName.empty()) {
    engine::Log::Error(StringExtensions::Format("对象：{0},挂载的Lua脚本名称为空。", sceneObject().name()));
    return;
  }
  RunScript(*this, scriptName, kOwnHooks);
  if (LuaStateInitFinishCallbacl) LuaStateInitFinishCallbacl();
}

void LuaBehaviour::RefreshData(const LuaValue& Data) { CallIfPresent(luaRefreshData, Data); }

std::optional<LuaValues> LuaBehaviour::CallFunc(const std::string& funcName, const LuaValues& args) {
  auto it = dictLuaFunction.find(funcName);
  if (it == dictLuaFunction.end()) {
    // A miss is cached too, as an invalid function: a name asked for before the script defines it
    // stays absent for this component.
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

void LuaBehaviour::Start() { CallIfPresent(luaStart); }
void LuaBehaviour::Update() { CallIfPresent(luaUpdate); }
void LuaBehaviour::OnPointerClick(engine::PointerEventData& eventData) { CallIfPresent(luaPointerClick, eventData); }

void LuaBehaviour::OnDestroy() {
  // The copy keeps the function callable after the member is reset below.
  LuaFunction onDestroy = luaOnDestroy;
  // Only these go; the enable, disable, refresh and click hooks stay.
  luaOnDestroy.Reset();
  luaStart.Reset();
  luaUpdate.Reset();
  luaLateUpdate.Reset();
  luaFixedUpdate.Reset();
  lua::CallLastHook(onDestroy, [this] {
    scriptEnv.Reset();
    InjectionList.clear();
  });
}

}  // namespace skiff
