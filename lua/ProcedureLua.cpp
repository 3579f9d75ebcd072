/*
 * Forwards a procedure's operations to functions found in a Lua script. OnInit builds the
 * environment and fills the hook members; the other operations then call their member, and do
 * nothing if the script lacks that function.
 */
#include "lua/ProcedureLua.h"

#include "lua/LuaManager.h"
#include "lua/ScriptFunctions.h"
#include "startup/definitions/ProcedureMgr.h"

namespace skiff {

using lua::CallIfPresent;

namespace {
// ReadHooks looks these strings up exactly, so a script must spell OnDestory as here.
constexpr lua::ScriptHook<ProcedureLua> kHooks[] = {
    {"OnInit", &ProcedureLua::luaInit},
    {"OnUpdate", &ProcedureLua::luaUpdate},
    {"OnFixedUpdate", &ProcedureLua::luaFixedUpdate},
    {"OnDestory", &ProcedureLua::luaDestory},
    {"OnInitOther", &ProcedureLua::luaInitOther},
};
}  // namespace

ProcedureLua::ProcedureLua(std::string name) : ProcedureBase(std::move(name)) {}
ProcedureLua::ProcedureLua(std::string name, std::string sname)
    : ProcedureBase(std::move(name)), scriptName(std::move(sname)) {}

void ProcedureLua::OnInit() {
  luaState = LuaManager::LuaState();
  // A missing script gives empty bytes here; the DoString below is what throws.
  luaContent = LuaManager::Instance().LoadCustomLuaFile(scriptName).value_or(LuaLoader::Bytes{});
  scriptEnv.Reset();
  scriptEnv = LuaManager::DoString(scriptName, {LuaParameter::Anchored("this", this, anchor_)});
  lua::ReadHooks(*this, scriptEnv, kHooks);
  CallIfPresent(luaInit);
}

void ProcedureLua::OnInitOther() { CallIfPresent(luaInitOther); }
void ProcedureLua::OnUpdate() { CallIfPresent(luaUpdate); }
void ProcedureLua::OnFixedUpdate() { CallIfPresent(luaFixedUpdate); }
void ProcedureLua::OnDestory() { CallIfPresent(luaDestory); }

ProcedureLua* ProcedureLua::CreateProcedureLua(const std::string& name, const std::string& sname) {
  ProcedureLua* procedure = ProcedureMgr::CreateProcedure<ProcedureLua>(name);
  // OnInit reads scriptName, so it has to be set before the first entry.
  procedure->scriptName = sname;
  return procedure;
}

}  // namespace skiff
