// The framework's classes in Lua, one wrap file per module (the logic lives in the module; a wrap
// file only says how Lua reaches it). BindFramework binds them all, with the engine's value types
// and kernel classes, into a state; LuaManager does this for every state it makes.
#pragma once

#include <string>

#include "engine/lua/Lua.h"

namespace skiff::lua {

void BindCore(engine::lua::LuaState& state);         // wrap_core.cpp: StringExtensions
void BindUtil(engine::lua::LuaState& state);         // wrap_util.cpp: RuntimeDebug, TimeTask, TreeNode
void BindDefinitions(engine::lua::LuaState& state);  // wrap_definitions.cpp: AppDefine, GameConfig, SDKInfo, ProcedureMgr
void BindHotupdate(engine::lua::LuaState& state);    // wrap_hotupdate.cpp: FileUtility, WebRequestMgr
void BindAssets(engine::lua::LuaState& state);       // wrap_assets.cpp: ResourcesMgr, AssetBundleManager
void BindUi(engine::lua::LuaState& state);           // wrap_ui.cpp: the engine's UI classes
void BindLibrary(engine::lua::LuaState& state);      // wrap_library.cpp: LocalPrefs, PrefsUtility
void BindApplication(engine::lua::LuaState& state);  // wrap_application.cpp: Application
void BindLuaHost(engine::lua::LuaState& state);      // ../wrap_lua.cpp: this folder's own classes
// Members added to the classes above (each reopens what the file before it bound).
void BindSdkInfo(engine::lua::LuaState& state);     // wrap_sdkinfo.cpp: AppDefine's names, SDKInfo, Version
void BindProcedures(engine::lua::LuaState& state);  // wrap_procedures.cpp: ProcedureMgr, ProcedureLua
void BindDebug(engine::lua::LuaState& state);       // wrap_debug.cpp: RuntimeDebug's format and checks
void BindFiles(engine::lua::LuaState& state);       // wrap_files.cpp: FileUtility, Utility archives, GetTexture
void BindBundles(engine::lua::LuaState& state);     // wrap_bundles.cpp: AssetBundleManager, ResourcesMgr
void BindLuaManager(engine::lua::LuaState& state);  // wrap_luamanager.cpp: LuaManager, LuaParameter

// A shared table is one global that several targets add members to, each from its own wrap
// file: Utility is one. JoinSharedTable is the one way to add to it. A target binds its members
// on a tag class of its own under the shared name, and they join whatever the name holds already,
// in any order of binding:
//
//   struct UtilityNetMembers {};  // the registry's entry for this target's members
//   JoinSharedTable<UtilityNetMembers>(state, "Utility", [](auto& utility) {
//     utility.Static("GetIP", &Utility::GetIP, Params{"ip"});
//   });
//
// Members join as functions (Static); a static field or property would stay behind on the tag
// class, so binding one is refused with an error naming it.
template <class Tag, class Bind>
void JoinSharedTable(engine::lua::LuaState& state, const std::string& name, Bind&& bind);

namespace detail {
// Moves the functions bound on `mine` into the table that was under `name` (`existing`, when it
// is a table) and puts that table back under the name.
void JoinMembers(engine::lua::LuaState& state, const std::string& name, const engine::lua::LuaValue& existing,
                 const engine::lua::LuaTable& mine);
}  // namespace detail

template <class Tag, class Bind>
void JoinSharedTable(engine::lua::LuaState& state, const std::string& name, Bind&& bind) {
  engine::lua::LuaValue existing = state.GetGlobal(name);
  auto members = engine::lua::BindClass<Tag>(state, name);
  bind(members);
  detail::JoinMembers(state, name, existing, members.classTable());
}

void BindFramework(engine::lua::LuaState& state);

}  // namespace skiff::lua
