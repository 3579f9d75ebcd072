// AppDefine (with the game's configuration), SDKInfo and ProcedureMgr in Lua. ProcedureMgr.CreateProcedureLua is provided here,
// by the Lua host, because the procedure kind it makes lives in this layer.
#include "engine/lua/Lua.h"
#include "lua/ProcedureLua.h"
#include "lua/bindings/Bindings.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/GameConfig.h"
#include "startup/definitions/ProcedureMgr.h"
#include "startup/definitions/SDKInfo.h"

namespace skiff::lua {

using namespace engine::lua;

void BindDefinitions(LuaState& s) {
  BindClass<AppDefine>(s, "AppDefine")
      .StaticProperty("isEditor", &AppDefine::isEditor)
      .Static("PlatformID", &AppDefine::PlatformID)
      .StaticProperty("PlatformPath", &AppDefine::PlatformPath)
      .StaticProperty("LOCAL_DATA_PATH", &AppDefine::LOCAL_DATA_PATH)
      .StaticProperty("LOCAL_INIT_DATA_PATH", &AppDefine::LOCAL_INIT_DATA_PATH)
      .StaticProperty("LOCAL_TEMP_PATH", &AppDefine::LOCAL_TEMP_PATH)
      .StaticProperty("REMOTE_DATA_PATH", &AppDefine::REMOTE_DATA_PATH)
      .StaticProperty("IsLinux", &AppDefine::IsLinux)
      .StaticProperty("ENABLE_PROFILER", &AppDefine::ENABLE_PROFILER, &AppDefine::SetENABLE_PROFILER)
      .StaticProperty("IsEncrypted", &AppDefine::IsEncrypted, &AppDefine::SetIsEncrypted)
      .StaticProperty("isNativeLaunch", &AppDefine::isNativeLaunch, &AppDefine::SetIsNativeLaunch)
      .StaticProperty("GameConfig", [] { return AppDefine::GameConfig(); },  // nil before boot sets it
                      [](std::shared_ptr<GameConfig> config) { AppDefine::SetGameConfig(std::move(config)); });

  BindClass<GameConfig>(s, "GameConfig")
      .Field("GameVersion", &GameConfig::GameVersion)
      .Field("gameToken", &GameConfig::gameToken)
      .Field("Language", &GameConfig::Language)
      .Field("versionCode", &GameConfig::versionCode)
      .Field("isForceDownloadLTTaskConfig", &GameConfig::isForceDownloadLTTaskConfig)
      .Method("GetGameToken", &GameConfig::GetGameToken)
      .Method("GetGameTokenString", &GameConfig::GetGameTokenString);

  BindClass<SDKInfo>(s, "SDKInfo")
      .Base<engine::Component>()
      .StaticProperty("Instance", [] { return SDKInfo::Instance(); })
      .Method("GetInsetWidth", &SDKInfo::GetInsetWidth)
      .Method("SetInfo", [](SDKInfo& info, std::string content) { info.SetInfo(std::string_view(content)); }, Params{"content"})
      .Method("GetInfo", [](const SDKInfo& info, std::string token) { return info.GetInfo(token); }, Params{"token"})
      .StaticProperty("HotFixUrl", &SDKInfo::HotFixUrl);

  BindClass<ProcedureBase>(s, "ProcedureBase")
      .Field("Inited", &ProcedureBase::Inited)
      .Property("ProcedureName", [](const ProcedureBase& p) { return p.ProcedureName(); });
  BindClass<ProcedureMgr>(s, "ProcedureMgr")
      .StaticProperty("CurProcedureName", [] { return ProcedureMgr::CurProcedureName(); },
                      [](std::string name) { ProcedureMgr::SetCurProcedureName(std::move(name)); })
      .Static("JumpTo", [](std::string name, std::optional<bool> initOther, Action callback) {
        ProcedureMgr::JumpTo(std::move(name), initOther.value_or(false), std::move(callback)).Forget();
      }, Params{"name", "initOther", "callback"})
      .Static("GetProcedure", &ProcedureMgr::GetProcedure, Params{"name"})
      .Static("CreateProcedureLua", &ProcedureLua::CreateProcedureLua, Params{"name", "sname"});
}

}  // namespace skiff::lua
