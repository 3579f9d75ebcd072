// The rest of the application definitions in Lua: AppDefine's file names, its asset folder and
// settings, the build-channel and language enumerations, and SDKInfo's dictionary, single-entry
// SetInfo, channel folders, signature and application version (a Version object). These reopen
// the classes wrap_definitions.cpp binds.
#include "engine/lua/Lua.h"
#include "lua/bindings/Bindings.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/SDKInfo.h"
#include "startup/definitions/Version.h"

namespace skiff::engine::lua {

// The information block's dictionary is the host's own map: changes from Lua show in GetInfo.
// Only this file hands it to Lua, so these specialisations live here.
template <>
struct AutoBind<SDKDictionary> : std::true_type {
  static void Bind(LuaState& state) { MapBinding<SDKDictionary>::Bind(state, "SDKDictionary"); }
};
template <>
struct Stack<SDKDictionary> : ObjectStack<SDKDictionary> {
  static std::string Name() { return "table<string,string>"; }
};

}  // namespace skiff::engine::lua

namespace skiff::lua {

using namespace engine::lua;

void BindSdkInfo(LuaState& s) {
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
      .StaticProperty("AssetSecretKey", &AppDefine::AssetSecretKey, [](std::string key) { AppDefine::SetAssetSecretKey(std::move(key)); });

  BindEnum<GameToken>(s, "GameToken",
                      {{"Dev", GameToken::Dev}, {"Debug", GameToken::Debug}, {"Release", GameToken::Release},
                       {"final", GameToken::final}});
  BindEnum<GameLanguage>(s, "GameLanguage",
                         {{"简体", GameLanguage::简体}, {"繁体", GameLanguage::繁体}, {"英文", GameLanguage::英文},
                          {"日文", GameLanguage::日文}, {"韩文", GameLanguage::韩文}, {"泰文", GameLanguage::泰文},
                          {"END", GameLanguage::END}});

  BindClass<Version>(s, "Version")
      .Constructor<int, int>(Params{"major", "minor"})
      .Constructor<int, int, int>(Params{"major", "minor", "build"})
      .Constructor<int, int, int, int>(Params{"major", "minor", "build", "revision"})
      .Static("Parse", [](std::string text) { return Version::Parse(text); }, Params{"input"})
      .Property("Major", &Version::Major)
      .Property("Minor", &Version::Minor)
      .Property("Build", &Version::Build)
      .Property("Revision", &Version::Revision)
      .Method("ToString", &Version::ToString)
      .Meta("__tostring", &Version::ToString)
      .Meta("__eq", [](const Version& a, const Version& b) { return a == b; })
      .Meta("__lt", [](const Version& a, const Version& b) { return a < b; })
      .Meta("__le", [](const Version& a, const Version& b) { return a <= b; });

  BindClass<SDKInfo>(s, "SDKInfo")
      .Field("SdkParameterDict", &SDKInfo::SdkParameterDict)
      .Method("SetInfo", [](SDKInfo& info, std::string token, std::string content) { info.SetInfo(token, content); },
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

}  // namespace skiff::lua
