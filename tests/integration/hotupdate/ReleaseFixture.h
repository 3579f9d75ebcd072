// Content releases for the hot-update tests, laid out as the tool and the content server lay
// them out: a packaged data folder (top-level documents, DIR/assets/..., assets.upk packed from
// DIR/assets) and server folders under ROOT/{channel}/Windows/ (the release version of each
// application revision, the full package folder, and patch folders {rev}/{build}_{oldbuild}/
// holding only the files that changed). Also the check that an installed folder holds one
// release whole.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hotupdate/formats/Md5.h"
#include "hotupdate/formats/UPKFolder.h"
#include "hotupdate/formats/VersionInfo.h"
#include "tests/support/Support.h"

namespace skiff::test {

inline const std::string kPlatform = "Windows";

struct Release {
  std::string version;                        // "1.0.1.7"
  std::map<std::string, std::string> assets;  // path below assets/ -> bytes

  std::string versionText() const { return SerializeVersionInfo(VersionInfo{version}); }
  std::string records() const { return "{\"records\":\"" + version + "\"}"; }
  std::string manifest() const { return "manifest of " + version; }
  std::string fileList() const {
    std::vector<FileRecord> list;
    for (const auto& [path, bytes] : assets) {
      list.push_back({path, Md5::OfBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}),
                      static_cast<std::int64_t>(bytes.size())});
    }
    return SerializeFileList(list);
  }
  // The release with some assets replaced or added.
  Release Next(std::string nextVersion, const std::map<std::string, std::string>& changed) const {
    Release next{std::move(nextVersion), assets};
    for (const auto& [path, bytes] : changed) next.assets[path] = bytes;
    return next;
  }
};

// Bytes that differ per name and release, `size` long.
inline std::string AssetBytes(const std::string& seed, std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 2166136261u;
  for (char c : seed) x = (x ^ static_cast<unsigned char>(c)) * 16777619u;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<char>(x & 0xff);
  }
  return bytes;
}

// `count` assets of `size` bytes in a few sub-folders, named after the release.
inline std::map<std::string, std::string> SomeAssets(const std::string& tag, int count, std::size_t size) {
  std::map<std::string, std::string> assets;
  for (int i = 0; i < count; ++i) {
    const std::string path = "assetsbundleres/g" + std::to_string(i % 4) + "/a" + std::to_string(i) + ".u";
    assets[path] = AssetBytes(tag + path, size + static_cast<std::size_t>(i));
  }
  return assets;
}

// assets.upk of the given assets (entries read assets/...), packed from a scratch folder.
inline void WritePackage(const std::filesystem::path& target, const std::map<std::string, std::string>& assets) {
  TempDir scratch("skiff-pack");
  std::filesystem::create_directories(scratch.path() / "assets");
  for (const auto& [path, bytes] : assets) WriteFile(scratch.path() / "assets" / path, bytes);
  UPKFolder::PackFolder((scratch.path() / "assets").string(), target.string(), nullptr);
}

// The five files of a server folder; the package holds `packaged` (a patch: only what changed).
inline void WriteServerFolder(const std::filesystem::path& folder, const Release& release,
                              const std::map<std::string, std::string>& packaged) {
  WritePackage(folder / "assets.upk", packaged);
  WriteFile(folder / "AssetRecords.json", release.records());
  WriteFile(folder / kPlatform, release.manifest());
  WriteFile(folder / "Version.txt", release.versionText());
  WriteMd5File((folder / "md5.txt").string(), Md5::OfFile((folder / "assets.upk").string()));
}

// A packaged data folder shipping `release`.
inline void WritePackagedFolder(const std::filesystem::path& folder, const Release& release) {
  for (const auto& [path, bytes] : release.assets) WriteFile(folder / "assets" / path, bytes);
  WriteServerFolder(folder, release, release.assets);
  std::filesystem::remove(folder / "md5.txt");
  WriteFile(folder / "FileList.json", release.fileList());
}

// The content server's tree below ROOT/{channel}/Windows/.
class ServerTree {
 public:
  ServerTree(std::filesystem::path root, std::string channel)
      : platformFolder_(std::move(root) / channel / kPlatform) {}
  const std::filesystem::path& platformFolder() const { return platformFolder_; }

  // {rev}/Version.txt
  void AnnounceRelease(int revision, const std::string& version) const {
    WriteFile(platformFolder_ / std::to_string(revision) / "Version.txt", SerializeVersionInfo(VersionInfo{version}));
  }
  // The full package folder: the platform folder itself.
  std::filesystem::path PublishFull(const Release& release) const {
    WriteServerFolder(platformFolder_, release, release.assets);
    return platformFolder_;
  }
  // {rev}/{build}_{oldbuild}/ with the assets that differ from `from`.
  std::filesystem::path PublishPatch(int revision, int build, int oldBuild, const Release& from,
                                     const Release& to) const {
    std::map<std::string, std::string> changed;
    for (const auto& [path, bytes] : to.assets) {
      const auto old = from.assets.find(path);
      if (old == from.assets.end() || old->second != bytes) changed[path] = bytes;
    }
    const auto folder =
        platformFolder_ / std::to_string(revision) / (std::to_string(build) + "_" + std::to_string(oldBuild));
    WriteServerFolder(folder, to, changed);
    return folder;
  }

 private:
  std::filesystem::path platformFolder_;
};

// "" when `localData` holds `release` whole (version, records, manifest, and every file of the
// release's FileList.json with its digest), else what differs first.
inline std::string InstalledDifference(const std::filesystem::path& localData, const Release& release) {
  auto read = [](const std::filesystem::path& path) -> std::string {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return "<missing>";
    return ReadFile(path);
  };
  if (read(localData / "Version.txt") != release.versionText())
    return "Version.txt: " + read(localData / "Version.txt");
  if (read(localData / "AssetRecords.json") != release.records()) return "AssetRecords.json differs";
  if (read(localData / kPlatform) != release.manifest()) return "manifest differs";
  for (const FileRecord& record : ParseFileList(release.fileList())) {
    const auto path = localData / "assets" / record.F;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return "assets/" + record.F + " missing";
    if (Md5::OfFile(path.string()) != record.M) return "assets/" + record.F + " differs";
  }
  return "";
}

}  // namespace skiff::test
