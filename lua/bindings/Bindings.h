// The framework's classes in Lua, one wrap file per module (the logic lives in the module; a wrap
// file only says how Lua reaches it). BindFramework binds them all, with the engine's value types
// and kernel classes, into a state; LuaManager does this for every state it makes.
#pragma once

namespace skiff::engine::lua {
class LuaState;
}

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

void BindFramework(engine::lua::LuaState& state);

}  // namespace skiff::lua
