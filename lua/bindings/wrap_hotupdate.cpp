// FileUtility in Lua: the path helpers and text reads scripts use. Storage kinds pass as
// integers (PathType is bound as a table of them).
#include "engine/lua/Lua.h"
#include "hotupdate/FileUtility.h"
#include "lua/bindings/Bindings.h"
#include "startup/definitions/AppDefine.h"

namespace skiff::lua {

using namespace engine::lua;

void BindHotupdate(LuaState& s) {
  BindEnum<PathType>(s, "PathType",
                     {{"Local", PathType::Local}, {"Cache", PathType::Cache}, {"Remote", PathType::Remote},
                      {"InitData", PathType::InitData}, {"SoundData", PathType::SoundData}});
  BindClass<FileUtility>(s, "FileUtility")
      .Static("GetAssetFilePath", [](std::string name, PathType type) { return FileUtility::GetAssetFilePath(name, type); })
      .Static("GetDataFileFullPath", [](std::string name) { return FileUtility::GetDataFileFullPath(name); })
      .Static("IsLocalContainsInitRes", &FileUtility::IsLocalContainsInitRes)
      .Static("GetCurVersion", &FileUtility::GetCurVersion)
      .Static("ReadFileText", [](std::string name, PathType type) { return FileUtility::ReadFileText(name, type); })
      .Static("ReadFileTextByFullName", &FileUtility::ReadFileTextByFullName);
}

}  // namespace skiff::lua
