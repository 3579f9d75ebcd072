// The framework's classes in Lua. BindFramework binds them all, with the engine's value types and
// kernel classes, into a state; LuaManager does this for every state it makes.
//
// Where a binding goes: a class is bound in the wrap file of its own module, wrap_<module>.cpp,
// kept in the lowest target that sees both the class and the binding code:
//   - engine/lua/wrap_engine.cpp and wrap_math.cpp: the engine's kernel classes and value types;
//   - lua/bindings/wrap_<module>.cpp (this folder): each module of the layers below lua/;
//   - lua/wrap_lua.cpp: the Lua host's own classes;
//   - <folder>/wrap_<folder>.cpp in a layer above lua/ (net/, startup/): that layer's classes,
//     added to every state through LuaManager::AddBinder.
// A wrap file only says how Lua reaches a class: a search, merge or any other logic the binding
// needs is a member of the class, beside it. Members of a table several targets share (Utility)
// are added with JoinSharedTable.
#pragma once

#include <string>
#include <vector>

#include "core/StringExtensions.h"
#include "engine/lua/Lua.h"

namespace skiff::lua {

void BindCore(engine::lua::LuaState& state);  // wrap_core.cpp: StringExtensions
void BindUtil(engine::lua::LuaState& state);  // wrap_util.cpp: RuntimeDebug, TimeTask, TreeNode
void BindDefinitions(
    engine::lua::LuaState& state);                 // wrap_definitions.cpp: AppDefine, GameConfig, SDKInfo, ProcedureMgr
void BindHotupdate(engine::lua::LuaState& state);  // wrap_hotupdate.cpp: FileUtility, WebRequestMgr
void BindAssets(engine::lua::LuaState& state);     // wrap_assets.cpp: ResourcesMgr, AssetBundleManager
void BindUi(engine::lua::LuaState& state);         // wrap_ui.cpp: the engine's UI classes
void BindUiWidgets(engine::lua::LuaState& state);  // wrap_ui_widgets.cpp: toggles, scroll rects, layout, triggers
void BindPhysics(engine::lua::LuaState& state);    // wrap_physics.cpp: colliders and ray casts
void BindAudio(engine::lua::LuaState& state);      // wrap_audio.cpp: AudioSource, AudioListener
void BindLibrary(engine::lua::LuaState& state);    // wrap_library.cpp: LocalPrefs, PrefsUtility
void BindApplication(engine::lua::LuaState& state);  // wrap_application.cpp: Application
void BindTween(engine::lua::LuaState& state);        // wrap_tween.cpp: Tweens, Tween, Sequence, Ease, curves
void BindLuaHost(engine::lua::LuaState& state);      // ../wrap_lua.cpp: the Lua host's own classes
// More members of the classes above, in the same files; BindFramework runs them after the rest.
void BindSdkInfo(engine::lua::LuaState& state);       // wrap_definitions.cpp: AppDefine's names, SDKInfo, Version
void BindProcedures(engine::lua::LuaState& state);    // wrap_definitions.cpp: ProcedureBase, ProcedureMgr
void BindProcedureLua(engine::lua::LuaState& state);  // ../wrap_lua.cpp: ProcedureLua's constructors and hooks
void BindDebug(engine::lua::LuaState& state);         // wrap_util.cpp: RuntimeDebug's format and checks
void BindFiles(engine::lua::LuaState& state);         // wrap_hotupdate.cpp: FileUtility, Utility archives, GetTexture
void BindBundles(engine::lua::LuaState& state);       // wrap_assets.cpp: AssetBundleManager, ResourcesMgr
void BindScenePools(engine::lua::LuaState& state);    // wrap_assets.cpp: SceneObjectPoolMgr, SceneObjectPool
void BindLuaManager(engine::lua::LuaState& state);    // ../wrap_lua.cpp: LuaManager, LuaParameter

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
// Functions join the table; static fields and properties join its metatable's accessors (the
// table under the name must then be a bound class table, or the field is refused by name).
template <class Tag, class Bind>
void JoinSharedTable(engine::lua::LuaState& state, const std::string& name, Bind&& bind);

namespace detail {
// Lua values as format arguments, each keeping its kind (an integer stays an integer, so number
// formats apply); anything else formats as Lua's tostring, owned by the argument. Held in a
// vector; the format operations take it as a span.
std::vector<FormatArg> FormatArgsOf(const engine::lua::LuaValues& values);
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
