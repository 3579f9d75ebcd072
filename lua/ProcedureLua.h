// ProcedureLua: a procedure whose five operations are functions of a Lua script.
//
// Each entry (OnInit) runs the script again in a fresh environment with "this" set to the
// procedure, then reads "OnInit", "OnUpdate", "OnFixedUpdate", "OnDestory" and "OnInitOther" and
// calls "OnInit". It never sets Inited itself: a script entered with initOther sets this.Inited.
#pragma once

#include <string>

#include "engine/lua/Lua.h"
#include "lua/LuaLoader.h"
#include "startup/definitions/ProcedureBase.h"

namespace skiff {

class ProcedureLua : public ProcedureBase {
 public:
  explicit ProcedureLua(std::string name);
  ProcedureLua(std::string name, std::string sname);

  std::string scriptName;
  engine::lua::LuaState* luaState = nullptr;  // the state current at the last entry
  LuaLoader::Bytes luaContent;
  engine::lua::LuaTable scriptEnv;
  engine::lua::LuaFunction luaInit, luaUpdate, luaFixedUpdate, luaDestory, luaInitOther;

  void OnInit() override;
  void OnInitOther() override;
  void OnUpdate() override;
  void OnFixedUpdate() override;
  void OnDestory() override;
  engine::lua::LuaTable GetLuaTable() const { return scriptEnv; }

  // ProcedureMgr.CreateProcedureLua: a Lua procedure kept by the manager under `name`.
  static ProcedureLua* CreateProcedureLua(const std::string& name, const std::string& sname);

 private:
  // "this" in the script is a weak view: a closure that outlives the procedure sees it gone.
  engine::lua::WeakAnchor anchor_;
};

}  // namespace skiff
