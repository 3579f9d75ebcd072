// The file and archive utilities and web requests in Lua: every FileUtility operation (the path
// helpers and text reads scripts use most), the version and file-list records with their readers
// and writers, Utility's gzip, ZIP and MD5 members, and WebRequestMgr's one-shot requests and
// GetTexture (each runs on by itself and reports through its callbacks). Storage kinds pass as
// integers (PathType is bound as a table of them).
//
// Byte arrays are Lua strings, so the text and byte forms of one operation (GetVersionInfo,
// GetMD5Code) are one function here. A file list to store is a Lua table of FileRecord: a
// sequence keeps its order; a table keyed by path is written in the byte order of its keys (a
// Lua table has no insertion order); a path met twice is written once, the first time.
#include <algorithm>

#include "engine/lua/Lua.h"
#include "engine/texture/Texture.h"
#include "files/FileUtility.h"
#include "files/Utility_Archive.h"
#include "hotupdate/formats/VersionInfo.h"
#include "hotupdate/transfer/WebRequestMgr.h"
#include "lua/bindings/Bindings.h"
#include "startup/definitions/AppDefine.h"

namespace skiff::lua {

using namespace engine::lua;

// Binds the path enum and the first part of two classes. BindFiles adds the rest under the same
// class names, FileUtility and WebRequestMgr, so scripts see every member once both functions have
// run. The two parts share no member name, and a new member must keep it that way unless it is
// meant as an overload.
void BindHotupdate(LuaState& s) {
  // Scripts see the names listed here and nothing else of the enum, so a new enumerator needs its
  // own pair before Lua can name it.
  BindEnum<PathType>(s, "PathType",
                     {{"Local", PathType::Local},
                      {"Cache", PathType::Cache},
                      {"Remote", PathType::Remote},
                      {"InitData", PathType::InitData},
                      {"SoundData", PathType::SoundData}});
  // The lambdas take their strings by value, so each call works on its own copy for as long as it
  // runs. The names in Params stand in the same order as the lambda's parameters, and both must
  // change together.
  BindClass<FileUtility>(s, "FileUtility")
      .Static(
          "GetAssetFilePath", [](std::string name, PathType type) { return FileUtility::GetAssetFilePath(name, type); },
          Params{"fileName", "pathType"})
      .Static(
          "GetDataFileFullPath", [](std::string name) { return FileUtility::GetDataFileFullPath(name); },
          Params{"fileName"})
      .Static("IsLocalContainsInitRes", &FileUtility::IsLocalContainsInitRes)
      .Static("GetCurVersion", &FileUtility::GetCurVersion)
      .Static(
          "ReadFileText", [](std::string name, PathType type) { return FileUtility::ReadFileText(name, type); },
          Params{"fileName", "pathType"})
      .Static("ReadFileTextByFullName", &FileUtility::ReadFileTextByFullName, Params{"fileFillName"});

  // The request functions return nothing to Lua. A script learns the outcome through the callbacks
  // it passes, so code after the call must not count on the file or text being there yet.
  BindClass<WebRequestMgr>(s, "WebRequestMgr")
      .Static(
          "GetFile",
          [](std::string source, std::string target, Callback<float> notify, Callback<> endCall) {
            // The strings and callbacks are moved into the request because the lambda's parameters
            // end when it returns, while the request goes on after that.
            WebRequestMgr::GetFile(std::move(source), std::move(target), std::move(notify), std::move(endCall))
                .Forget();
          },
          Params{"source", "target", "notify", "endCall"})
      .Static(
          "GetText",
          [](std::string url, Callback<std::string> result, Callback<> fail) {
            // Forget() gives up the handle of the started request, so the result text can reach
            // the script through the callbacks alone.
            WebRequestMgr::GetText(std::move(url), std::move(result), std::move(fail)).Forget();
          },
          Params{"url", "actionResult", "actionFail"})
      .Static(
          "GetBytes",
          [](std::string url, Callback<std::vector<std::uint8_t>> result, Callback<> fail) {
            WebRequestMgr::GetBytes(std::move(url), std::move(result), std::move(fail)).Forget();
          },
          Params{"url", "actionResult", "actionFail"})
      .Static(
          "PostJson",
          [](std::string url, std::string data, Callback<std::string> result) {
            // Unlike GetText and GetBytes, this form takes one callback, so a script has no
            // separate function for a failed post.
            WebRequestMgr::PostJson(std::move(url), std::move(data), std::move(result)).Forget();
          },
          Params{"url", "data", "actionResult"});
}

namespace {

// Utility is a namespace, so it offers no type to register under. This empty struct stands in as
// the type, and the utility library joins the same Lua table with a different struct of its own.
struct UtilityArchiveMembers {};  // the class-registry entry of the archive and digest members

// Turns a Lua table into records in a repeatable order: collect the pairs, sort them by key, then
// add them. Traversal alone would not do, since Lua leaves the order of its tables open. For {
// [3]=c, [1]=a, [2]=b } the result is a, b, c.
FileRecordTable RecordsOf(const LuaTable& records) {
  // The key is kept beside its record because the kind of sorting is known only after all keys
  // have been seen.
  std::vector<std::pair<LuaValue, FileRecord>> entries;
  records.ForEach(
      [&](const LuaValue& key, const LuaValue& value) { entries.emplace_back(key, value.As<FileRecord>()); });
  // Only the kind of the keys counts, not whether they run without gaps: keys 1 and 5 still sort
  // as numbers. One string or fractional key switches the whole table to text order. An empty
  // table counts as a sequence, which does no harm as there is nothing to sort.
  const bool sequence = std::all_of(entries.begin(), entries.end(),
                                    [](const auto& e) { return e.first.kind() == LuaValue::Kind::Integer; });
  // Integer keys compare as numbers, so 2 comes before 10. In text order "10" comes before "2".
  // Integer keys of one table are distinct, so it does not matter there that std::sort may reorder
  // equal elements.
  std::sort(entries.begin(), entries.end(), [sequence](const auto& a, const auto& b) {
    return sequence ? a.first.template As<lua_Integer>() < b.first.template As<lua_Integer>()
                    : a.first.ToString() < b.first.ToString();
  });
  FileRecordTable table;
  // Records go in by sorted key, and that order also settles which of two records with the same
  // path is kept. Sorting must therefore come before this loop.
  for (auto& [key, record] : entries) table.Add(std::move(record));
  return table;
}

// Entries that repeat a name, such as ReadFileBytes or GetVersionInfo, are overloads told apart by
// their arguments. Keep their relative order when editing, because a form that accepts a missing
// argument can take a call meant for a shorter one.
void BindFileUtility(LuaState& s) {
  // The constructor without arguments lets a script create an object and fill in its fields before
  // handing it to a function such as StoreGameConfig.
  BindClass<VersionInfo>(s, "VersionInfo").Constructor<>().Field("Version", &VersionInfo::Version);
  // Scripts need to construct these themselves, since StoreFileRecords takes a table whose values
  // must each convert to a FileRecord.
  BindClass<FileRecord>(s, "FileRecord")
      .Constructor<>()
      .Field("F", &FileRecord::F)
      .Field("M", &FileRecord::M)
      .Field("S", &FileRecord::S);

  BindClass<FileUtility>(s, "FileUtility")
      .Static(
          "ConvertAssetFilePath",
          [](std::string fullName, PathType from, PathType to) {
            return FileUtility::ConvertAssetFilePath(fullName, from, to);
          },
          Params{"fullName", "from", "to"})
      .Static(
          "ReadFileBytes", [](std::string fileFullName) { return FileUtility::ReadFileBytes(fileFullName); },
          Params{"fileFullName"})
      .Static(
          "ReadFileBytes",
          [](std::string fileName, PathType pathType) { return FileUtility::ReadFileBytes(fileName, pathType); },
          Params{"fileName", "pathType"})
      .Static(
          "BytesToUTF8String",
          [](std::optional<Bytes> data) { return FileUtility::BytesToUTF8String(data.value_or(Bytes{})); },
          Params{"data"})
      .Static(
          "GetVersionInfo", [](int pathType) { return FileUtility::GetVersionInfo(pathType); }, Params{"pathType"})
      .Static(
          "GetVersionInfo",
          [](std::optional<std::string> fileContent) {
            // A nil text is read as an empty one. The explicit string_view selects the text
            // overload over the integer one, and it points into a temporary string that lives
            // until this return statement has finished.
            return FileUtility::GetVersionInfo(std::string_view(fileContent.value_or("")));
          },
          Params{"fileContent"})
      .Static("StoreGameConfig", &FileUtility::StoreGameConfig, Params{"outputPath", "info"})
      .Static(
          "StoreFileRecords",
          [](std::string saveFileName, LuaTable records) {
            // RecordsOf fixes the order first, so storing the same keyed table twice passes the
            // records on in the same order.
            FileUtility::StoreFileRecords(saveFileName, RecordsOf(records));
          },
          Params{"saveFileName", "records"})
      .Static(
          "WriteTextToFile", [](std::string path, std::string text) { FileUtility::WriteTextToFile(path, text); },
          Params{"path", "text"})
      .Static(
          "WriteBytesToFile",
          [](std::string path, std::optional<Bytes> bytes, int length) {
            // Nil bytes become an empty array, while length is handed on exactly as the script
            // gave it.
            FileUtility::WriteBytesToFile(path, bytes.value_or(Bytes{}), length);
          },
          Params{"path", "bytes", "length"})
      .Static("CreateDirectory", &FileUtility::CreateDirectory, Params{"path"})
      .Static("CopyFile", &FileUtility::CopyFile, Params{"src", "dest", "overwrite"})
      .Static(
          "CopyFileByPathType",
          [](std::string fileName, PathType from, PathType to) {
            return FileUtility::CopyFileByPathType(fileName, from, to);
          },
          Params{"fileName", "from", "to"})
      .Static(
          "CopyFolder",
          [](std::string from, std::string to, std::string ext) { FileUtility::CopyFolder(from, to, ext); },
          Params{"from", "to", "ext"})
      .Static("ExistsFile", &FileUtility::ExistsFile, Params{"fileName"})
      .Static(
          "ExistsFileOfType",
          [](std::string fileName, PathType type) { return FileUtility::ExistsFileOfType(fileName, type); },
          Params{"fileName", "type"})
      .Static("ExistsDirectory", &FileUtility::ExistsDirectory, Params{"path"})
      .Static("GetMD5HashOfFile", &FileUtility::GetMD5HashOfFile, Params{"fileFullName"})
      .Static(
          "GetMD5HashFromFile",
          [](std::string fileName, PathType type) { return FileUtility::GetMD5HashFromFile(fileName, type); },
          Params{"fileName", "type"})
      .Static(
          "CreateMD5Hash", [](std::string input) { return FileUtility::CreateMD5Hash(input); }, Params{"input"})
      .Static(
          "DeleteFileOfType",
          [](std::string fileName, PathType pathType) { return FileUtility::DeleteFileOfType(fileName, pathType); },
          Params{"fileName", "pathType"})
      .Static(
          "DeleteFile", [](std::string path, std::string name) { FileUtility::DeleteFile(path, name); },
          Params{"path", "name"})
      .Static(
          "DeleteFile", [](std::string bundleName) { FileUtility::DeleteFile(bundleName); }, Params{"bundleName"})
      .Static("DeleteFiles", &FileUtility::DeleteFiles, Params{"path", "filesName"})
      // The one-argument form first: a missing flag would otherwise read as false.
      .Static(
          "DeleteDirectory", [](std::string targetDir) { FileUtility::DeleteDirectory(targetDir); },
          Params{"target_dir"})
      .Static(
          "DeleteDirectory", [](std::string path, bool recursive) { FileUtility::DeleteDirectory(path, recursive); },
          Params{"path", "recursive"})
      .Static("DeleteEmptyDirectory", &FileUtility::DeleteEmptyDirectory, Params{"directory"});
}

// Adds the archive and digest functions to the shared Utility table, which BindUtilityLibrary also
// fills, so a new name here must not repeat one of its names. Lua looks names up by exact case:
// UnzipString is spelled with a small z, UnZipBytes with a capital one.
void BindArchive(LuaState& s) {
  JoinSharedTable<UtilityArchiveMembers>(s, "Utility", [](auto& utility) {
    // Text and bytes both arrive as Lua strings, so each lambda's parameter type decides how the
    // string is read. GetMD5Code passes a string_view, which carries its length, so a zero byte
    // inside the content does not end it early.
    utility
        .Static(
            "ZipString", [](std::string str) { return Utility::ZipString(str); }, Params{"str"})
        .Static(
            "ZipBytes", [](Bytes bytes) { return Utility::ZipBytes(bytes); }, Params{"bytes"})
        .Static(
            "UnzipString", [](Bytes bytes) { return Utility::UnzipString(bytes); }, Params{"bytes"})
        .Static(
            "UnZipBytes", [](Bytes bytes) { return Utility::UnZipBytes(bytes); }, Params{"bytes"})
        .Static("ZipFile", &Utility::ZipFile, Params{"src", "tar", "delete"})
        .Static("CreateZip", &Utility::CreateZip, Params{"sourceFilePath", "destinationZipFilePath"})
        .Static("UnZipFile", &Utility::UnZipFile, Params{"source", "url", "deleteSource"})
        .Static(
            "UnZipStream", [](Bytes stream, std::string url) { return Utility::UnZipStream(stream, url); },
            Params{"stream", "url"})
        .Static(
            "GetMD5Code", [](std::string content) { return Utility::GetMD5Code(std::string_view(content)); },
            Params{"content"})
        .Static("GetFileMD5Code", &Utility::GetFileMD5Code, Params{"fileName"});
  });
}

}  // namespace

// Completes what BindHotupdate starts, and adds the Texture class because GetTexture hands such
// objects to its callback.
void BindFiles(LuaState& s) {
  BindFileUtility(s);
  BindArchive(s);

  // Each property is given a getter and no setter, so scripts can read these values but have no
  // way here to assign them.
  BindClass<engine::Texture>(s, "Texture")
      .Property("name", [](const engine::Texture& t) { return t.name(); })
      .Property("width", &engine::Texture::width)
      .Property("height", &engine::Texture::height)
      .Property("isReadable", &engine::Texture::isReadable);
  BindClass<WebRequestMgr>(s, "WebRequestMgr")
      .Static(
          "GetTexture",
          [](std::string url, Callback<std::shared_ptr<engine::Texture>> callback, Callback<> actionFail) {
            // The callback receives a shared_ptr, so the texture stays alive for as long as some
            // holder keeps that pointer.
            WebRequestMgr::GetTexture(std::move(url), std::move(callback), std::move(actionFail)).Forget();
          },
          Params{"url", "callback", "actionFail"});
}

}  // namespace skiff::lua
