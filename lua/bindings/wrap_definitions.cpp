// The application definitions in Lua: AppDefine (with the game's configuration, its file names,
// asset folder and settings), the build-channel and language enumerations, GameConfig, SDKInfo
// (with its dictionary, single-entry SetInfo, channel folders, signature and application
// version, a Version object), ProcedureBase and ProcedureMgr. ProcedureMgr.CreateProcedureLua is
// provided here, by the Lua host, because the procedure kind it makes lives in this layer.
// Registering a procedure under a name from Lua, the fixed step and a procedure's callback (set
// by every jump into it) are reachable too.
#include "engine/lua/Lua.h"
#include "lua/ProcedureLua.h"
#include "lua/bindings/Bindings.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/GameConfig.h"
#include "startup/definitions/ProcedureMgr.h"
#include "startup/definitions/SDKInfo.h"
#include "startup/definitions/Version.h"

namespace skiff::engine::lua {

// The information block's dictionary is the host's own map: changes from Lua show in GetInfo.
// Only this file hands it to Lua, so these specialisations live here.
template <>
struct AutoBind<SDKDictionary> : std::true_type {
  // Deriving from true_type switches the trait on for this map type, and Bind registers the map as
  // a class named SDKDictionary.
  static void Bind(LuaState& state) { MapBinding<SDKDictionary>::Bind(state, "SDKDictionary"); }
};
// Treats the dictionary as a host object rather than a table to copy, which is what lets a write
// from Lua reach the map behind SdkParameterDict. Both specialisations must stand before the code
// that uses them, here the SdkParameterDict field in BindSdkInfo, because C++ does not allow a
// specialisation after its first implicit instantiation.
template <>
struct Stack<SDKDictionary> : ObjectStack<SDKDictionary> {
  // This type name reads as a table although the value is a host object, and it differs from the
  // class name given in Bind.
  static std::string Name() { return "table<string,string>"; }
};

}  // namespace skiff::engine::lua

namespace skiff::lua {

using namespace engine::lua;

// Registers the first part of the definitions. AppDefine and SDKInfo are bound again in
// BindSdkInfo, and ProcedureBase and ProcedureMgr in BindProcedures, under the same class names
// with further members. When adding a member, look in both places, and keep the names equal.
void BindDefinitions(LuaState& s) {
  // A property given one function can only be read; one with a second function can also be
  // assigned, as with IsEncrypted. PlatformID is bound as a function, so scripts call it, while
  // PlatformPath is read like a field.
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
      .StaticProperty(
          "GameConfig", [] { return AppDefine::GameConfig(); },  // nil before boot sets it
          [](std::shared_ptr<GameConfig> config) { AppDefine::SetGameConfig(std::move(config)); });

  // The fields bind to the host object's own members, so an assignment from Lua changes what host
  // code holding the same object reads.
  BindClass<GameConfig>(s, "GameConfig")
      .Field("GameVersion", &GameConfig::GameVersion)
      .Field("gameToken", &GameConfig::gameToken)
      .Field("Language", &GameConfig::Language)
      .Field("versionCode", &GameConfig::versionCode)
      .Field("isForceDownloadLTTaskConfig", &GameConfig::isForceDownloadLTTaskConfig)
      .Method("GetGameToken", &GameConfig::GetGameToken)
      .Method("GetGameTokenString", &GameConfig::GetGameTokenString);

  // SetInfo is overloaded, so a lambda picks the form: the explicit string_view selects the one
  // that takes the whole content. The form with a token and content is bound in BindSdkInfo.
  BindClass<SDKInfo>(s, "SDKInfo")
      .Base<engine::Component>()
      .StaticProperty("Instance", [] { return SDKInfo::Instance(); })
      .Method("GetInsetWidth", &SDKInfo::GetInsetWidth)
      .Method(
          "SetInfo", [](SDKInfo& info, std::string content) { info.SetInfo(std::string_view(content)); },
          Params{"content"})
      .Method(
          "GetInfo", [](const SDKInfo& info, std::string token) { return info.GetInfo(token); }, Params{"token"})
      .StaticProperty("HotFixUrl", &SDKInfo::HotFixUrl);

  BindClass<ProcedureBase>(s, "ProcedureBase")
      .Field("Inited", &ProcedureBase::Inited)
      .Property("ProcedureName", [](const ProcedureBase& p) { return p.ProcedureName(); });
  // Assigning CurProcedureName goes through SetCurProcedureName, not through JumpTo.
  BindClass<ProcedureMgr>(s, "ProcedureMgr")
      .StaticProperty(
          "CurProcedureName", [] { return ProcedureMgr::CurProcedureName(); },
          [](std::string name) { ProcedureMgr::SetCurProcedureName(std::move(name)); })
      .Static(
          "JumpTo",
          [](std::string name, std::optional<bool> initOther, Action callback) {
            // An absent initOther counts as false. Forget detaches the jump's task, so the script
            // may carry on before the jump has finished; code that relies on its end must not
            // simply follow the call.
            ProcedureMgr::JumpTo(std::move(name), initOther.value_or(false), std::move(callback)).Forget();
          },
          Params{"name", "initOther", "callback"})
      .Static("GetProcedure", &ProcedureMgr::GetProcedure, Params{"name"})
      .Static("CreateProcedureLua", &ProcedureLua::CreateProcedureLua, Params{"name", "sname"});
}

void BindSdkInfo(LuaState& s) {
  // Of the properties added here only AssetSecretKey has a setter; the file names, the path and
  // the crash report switch can only be read.
  BindClass<AppDefine>(s, "AppDefine")
      .StaticProperty("AssetRecordsFileName", &AppDefine::AssetRecordsFileName)
      .StaticProperty("AssetPackFileName", &AppDefine::AssetPackFileName)
      .StaticProperty("VersionFilename", &AppDefine::VersionFilename)
      .StaticProperty("Md5Filename", &AppDefine::Md5Filename)
      .StaticProperty("FileListName", &AppDefine::FileListName)
      .StaticProperty("ArtRecordsFileName", &AppDefine::ArtRecordsFileName)
      .StaticProperty("ScriptRecordsFileName", &AppDefine::ScriptRecordsFileName)
      .StaticProperty("ConfigFileName", &AppDefine::ConfigFileName)
      .StaticProperty("LOCAL_ABR_PATH", &AppDefine::LOCAL_ABR_PATH)
      .StaticProperty("IS_ENABLE_CRASH_REPORT", &AppDefine::IS_ENABLE_CRASH_REPORT)
      .StaticProperty("AssetSecretKey", &AppDefine::AssetSecretKey,
                      [](std::string key) { AppDefine::SetAssetSecretKey(std::move(key)); });

  // The pairs are written by hand, so a new enumerator stays unknown to scripts until it is added
  // here. The word final is special in C++ only in certain positions, so it is valid as an
  // enumerator.
  BindEnum<GameToken>(s, "GameToken",
                      {{"Dev", GameToken::Dev},
                       {"Debug", GameToken::Debug},
                       {"Release", GameToken::Release},
                       {"final", GameToken::final}});
  // The keys are the enumerators' own non-ASCII names, so a Lua that limits names to ASCII needs
  // brackets, as in GameLanguage["英文"].
  BindEnum<GameLanguage>(s, "GameLanguage",
                         {{"简体", GameLanguage::简体},
                          {"繁体", GameLanguage::繁体},
                          {"英文", GameLanguage::英文},
                          {"日文", GameLanguage::日文},
                          {"韩文", GameLanguage::韩文},
                          {"泰文", GameLanguage::泰文},
                          {"END", GameLanguage::END}});

  // Without __eq, Lua would compare two Version objects by identity, so separate objects with
  // equal numbers would differ. No metamethods are needed for the other operators: Lua evaluates a
  // > b as b < a, a >= b as b <= a, and ~= as the negation of equality.
  BindClass<Version>(s, "Version")
      .Constructor<int, int>(Params{"major", "minor"})
      .Constructor<int, int, int>(Params{"major", "minor", "build"})
      .Constructor<int, int, int, int>(Params{"major", "minor", "build", "revision"})
      .Static(
          "Parse", [](std::string text) { return Version::Parse(text); }, Params{"input"})
      .Property("Major", &Version::Major)
      .Property("Minor", &Version::Minor)
      .Property("Build", &Version::Build)
      .Property("Revision", &Version::Revision)
      .Method("ToString", &Version::ToString)
      .Meta("__tostring", &Version::ToString)
      .Meta("__eq", [](const Version& a, const Version& b) { return a == b; })
      .Meta("__lt", [](const Version& a, const Version& b) { return a < b; })
      .Meta("__le", [](const Version& a, const Version& b) { return a <= b; });

  // Here the lambda selects the SetInfo overload with two arguments, which stores content under a
  // token.
  BindClass<SDKInfo>(s, "SDKInfo")
      .Field("SdkParameterDict", &SDKInfo::SdkParameterDict)
      .Method(
          "SetInfo", [](SDKInfo& info, std::string token, std::string content) { info.SetInfo(token, content); },
          Params{"token", "content"})
      .Property("Sign", &SDKInfo::Sign)
      .StaticProperty("HF_Debug", &SDKInfo::HF_Debug)
      .StaticProperty("HF_Release", &SDKInfo::HF_Release)
      .StaticProperty("Version", &SDKInfo::Version);
  BindClass<SDKContent>(s, "SDKInfo.SDKContent")
      .Constructor<std::string, std::string>(Params{"t", "c"})
      .Field("token", &SDKContent::token)
      .Field("content", &SDKContent::content);
}

void BindProcedures(LuaState& s) {
  // Jumps write this field too, so a callback that a script stores here can be replaced by the
  // next jump into the procedure.
  BindClass<ProcedureBase>(s, "ProcedureBase").Field("callback", &ProcedureBase::callback);
  BindClass<ProcedureMgr>(s, "ProcedureMgr")
      .Static("AddProcedureToQueue", &ProcedureMgr::AddProcedureToQueue, Params{"name", "procedure"})
      .Static("FixedUpdate", &ProcedureMgr::FixedUpdate);
}

}  // namespace skiff::lua
