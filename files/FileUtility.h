// The framework's file service: a file name and a storage kind become a full path (through
// AppDefine's folders), and files are read, written, copied, deleted and digested. Readers answer
// nullopt for a missing file. Writers replace a file by writing a temporary sibling and renaming
// it, so a crash never leaves a half-written file under the real name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hotupdate/formats/VersionInfo.h"
#include "startup/definitions/AppDefine.h"

namespace skiff {

class FileUtility {
 public:
  // ---- Paths
  static std::string GetAssetFilePath(std::string_view fileName, PathType pathType);
  static std::string GetDataFileFullPath(std::string_view fileName);
  static std::string ConvertAssetFilePath(std::string_view fullName, PathType from, PathType to);
  static bool IsLocalContainsInitRes();
  static std::string BaseFolder(PathType pathType);  // the folder in front of a file name

  // ---- Reading
  static std::optional<std::string> ReadFileText(std::string_view fileName, PathType pathType);
  static std::optional<std::string> ReadFileTextByFullName(const std::string& fileFillName);
  static std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& fileFullName);
  static std::optional<std::vector<std::uint8_t>> ReadFileBytes(std::string_view fileName, PathType pathType);
  static std::string BytesToUTF8String(std::span<const std::uint8_t> data);

  // ---- Version and file-list files
  static std::optional<VersionInfo> GetVersionInfo(PathType pathType);
  static std::optional<VersionInfo> GetVersionInfo(int pathType);
  static std::optional<VersionInfo> GetVersionInfo(std::string_view fileContent);
  static std::optional<VersionInfo> GetVersionInfo(std::span<const std::uint8_t> bytes);
  static std::string GetCurVersion();
  static void StoreGameConfig(const std::string& outputPath, const VersionInfo& info);
  static void StoreFileRecords(const std::string& saveFileName, const FileRecordTable& records);

  // ---- Writing and copying
  static void WriteTextToFile(const std::string& path, std::string_view text);
  // Writes the first `length` bytes (an empty file when length <= 0); throws when `length`
  // exceeds the bytes given.
  static void WriteBytesToFile(const std::string& path, std::span<const std::uint8_t> bytes, int length);
  static void CreateDirectory(const std::string& path);
  static bool CopyFile(const std::string& src, const std::string& dest, bool overwrite);
  static bool CopyFileByPathType(std::string_view fileName, PathType from, PathType to);
  // Recursive copy; with `ext` empty every file except ".meta" ones, otherwise only files whose
  // extension equals `ext`, both compared in lower case.
  static void CopyFolder(const std::string& from, const std::string& to, std::string_view ext);

  // ---- Existence, digests, deletion
  static bool ExistsFile(const std::string& fileName);
  static bool ExistsFileOfType(std::string_view fileName, PathType type);
  static bool ExistsDirectory(const std::string& path);
  static std::optional<std::string> GetMD5HashOfFile(const std::string& fileFullName);
  static std::optional<std::string> GetMD5HashFromFile(std::string_view fileName, PathType type);
  static std::string CreateMD5Hash(std::string_view input);
  static bool DeleteFileOfType(std::string_view fileName, PathType pathType);
  static void DeleteFile(const std::string& path, const std::string& name);
  static void DeleteFile(const std::string& bundleName);
  // path + "/" + filesName: our folders are joined with "/" (a "\\" would be part of a name here).
  static bool DeleteFiles(const std::string& path, const std::string& filesName);
  static void DeleteDirectory(const std::string& path, bool recursive);
  static void DeleteDirectory(const std::string& target_dir);
  static void DeleteEmptyDirectory(const std::string& directory);

  // The extension as the framework reads it: from the last "." of the file name, "" when there
  // is none or it ends the name (".meta" itself has the extension ".meta").
  static std::string GetExtension(std::string_view fileName);
};

}  // namespace skiff
