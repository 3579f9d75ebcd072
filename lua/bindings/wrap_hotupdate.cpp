// FileUtility and WebRequestMgr in Lua: the path helpers and text reads scripts use, and the
// one-shot web requests (each runs on by itself and reports through its callbacks). Storage kinds pass as
// integers (PathType is bound as a table of them).
#include "engine/lua/Lua.h"
#include "hotupdate/FileUtility.h"
#include "hotupdate/WebRequestMgr.h"
#include "lua/bindings/Bindings.h"
#include "startup/definitions/AppDefine.h"

namespace skiff::lua {

using namespace engine::lua;

void BindHotupdate(LuaState& s) {
  BindEnum<PathType>(s, "PathType",
                     {{"Local", PathType::Local}, {"Cache", PathType::Cache}, {"Remote", PathType::Remote},
                      {"InitData", PathType::InitData}, {"SoundData", PathType::SoundData}});
  BindClass<FileUtility>(s, "FileUtility")
      .Static("GetAssetFilePath", [](std::string name, PathType type) { return FileUtility::GetAssetFilePath(name, type); }, Params{"fileName", "pathType"})
      .Static("GetDataFileFullPath", [](std::string name) { return FileUtility::GetDataFileFullPath(name); }, Params{"fileName"})
      .Static("IsLocalContainsInitRes", &FileUtility::IsLocalContainsInitRes)
      .Static("GetCurVersion", &FileUtility::GetCurVersion)
      .Static("ReadFileText", [](std::string name, PathType type) { return FileUtility::ReadFileText(name, type); }, Params{"fileName", "pathType"})
      .Static("ReadFileTextByFullName", &FileUtility::ReadFileTextByFullName, Params{"fileFillName"});

  BindClass<WebRequestMgr>(s, "WebRequestMgr")
      .Static("GetFile", [](std::string source, std::string target, Callback<float> notify, Callback<> endCall) {
        WebRequestMgr::GetFile(std::move(source), std::move(target), std::move(notify), std::move(endCall)).Forget();
      }, Params{"source", "target", "notify", "endCall"})
      .Static("GetText", [](std::string url, Callback<std::string> result, Callback<> fail) {
        WebRequestMgr::GetText(std::move(url), std::move(result), std::move(fail)).Forget();
      }, Params{"url", "actionResult", "actionFail"})
      .Static("GetBytes", [](std::string url, Callback<std::vector<std::uint8_t>> result, Callback<> fail) {
        WebRequestMgr::GetBytes(std::move(url), std::move(result), std::move(fail)).Forget();
      }, Params{"url", "actionResult", "actionFail"})
      .Static("PostJson", [](std::string url, std::string data, Callback<std::string> result) {
        WebRequestMgr::PostJson(std::move(url), std::move(data), std::move(result)).Forget();
      }, Params{"url", "data", "actionResult"});
}

}  // namespace skiff::lua
