// The procedure members Lua drives besides jumping: registering a procedure under a name, the
// fixed step, a procedure's callback (set by every jump into it), and ProcedureLua's
// constructors and five hooks. A ProcedureLua made from Lua registers itself like any procedure
// and is kept by the manager, so it stays reachable by name when the script drops its handle.
#include "engine/lua/Lua.h"
#include "lua/ProcedureLua.h"
#include "lua/bindings/Bindings.h"
#include "startup/definitions/ProcedureMgr.h"

namespace skiff::lua {

using namespace engine::lua;

void BindProcedures(LuaState& s) {
  BindClass<ProcedureBase>(s, "ProcedureBase").Field("callback", &ProcedureBase::callback);
  BindClass<ProcedureMgr>(s, "ProcedureMgr")
      .Static("AddProcedureToQueue", &ProcedureMgr::AddProcedureToQueue, Params{"name", "procedure"})
      .Static("FixedUpdate", &ProcedureMgr::FixedUpdate);

  BindClass<ProcedureLua>(s, "ProcedureLua")
      .Static("New", [](std::string name) { return ProcedureMgr::CreateProcedure<ProcedureLua>(name); }, Params{"name"})
      .Static("New", [](std::string name, std::string sname) { return ProcedureLua::CreateProcedureLua(name, sname); },
              Params{"name", "sname"})
      .Method("OnInit", &ProcedureLua::OnInit)
      .Method("OnUpdate", &ProcedureLua::OnUpdate)
      .Method("OnFixedUpdate", &ProcedureLua::OnFixedUpdate)
      .Method("OnInitOther", &ProcedureLua::OnInitOther)
      .Method("OnDestory", &ProcedureLua::OnDestory);
}

}  // namespace skiff::lua
