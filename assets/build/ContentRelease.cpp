// Sections: reading a build | checks | writing the release.
#include "assets/build/ContentRelease.h"

#include <fstream>
#include <map>
#include <sstream>

#include "assets/build/ContentBuild.h"
#include "assets/build/WorkFolder.h"
#include "engine/bundle/AssetBundle.h"
#include "hotupdate/formats/AtomicFile.h"
#include "hotupdate/formats/ContentPath.h"
#include "hotupdate/formats/Md5.h"
#include "hotupdate/formats/UPKFolder.h"
#include "hotupdate/formats/VersionInfo.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/Version.h"

namespace skiff::content {

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------------------ reading a build

std::string ReadText(const fs::path& file) {
  // An empty file is valid and gives an empty string. The check is on the input stream, which
  // fails when the file cannot be opened.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) throw ContentBuildError(file.string() + ": cannot be read");
  return text.str();
}

// Made by ReadBuild, so holding one means that a single platform manifest was found, the version
// has four parts and each listed path passed the checked join. The version text is kept beside the
// parsed form for messages and the report.
struct Build {
  fs::path dir;
  std::string platform;
  Version version;
  std::string versionText;
  // Paths are relative to the build's assets folder. PackChanges compares two of these maps to
  // find what a patch needs; if a path is listed twice, the later entry counts.
  std::map<std::string, std::string> digests;  // FileList "F" -> "M"
};

// The build serves only to name its FileList.json in the error, since that is where a bad path
// comes from, whichever folder it was to be joined to.
fs::path JoinListed(const Build& build, const fs::path& folder, const std::string& path) {
  try {
    return content_path::Join(folder, path);
  } catch (const content_path::ContentPathError& e) {
    throw ContentBuildError((build.dir / AppDefine::FileListName()).string() + ": " + e.what());
  }
}

Build ReadBuild(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw ContentBuildError("no such build folder: " + dir.string());
  Build build;
  build.dir = dir;
  build.platform = PlatformOfBuild(dir);
  try {
    build.versionText = ParseVersionInfo(ReadText(dir / AppDefine::VersionFilename())).Version;
    build.version = Version::Parse(build.versionText);
  } catch (const ContentBuildError&) {
    // ReadText has already put the file's path into its message. Passing the error on unchanged
    // keeps the handler below from adding the path again.
    throw;
  } catch (const std::exception& e) {
    throw ContentBuildError((dir / AppDefine::VersionFilename()).string() + ": " + e.what());
  }
  // Both numbers become folder names in the release, so a version without them would give paths
  // with negative numbers.
  if (build.version.Build() < 0 || build.version.Revision() < 0)
    throw ContentBuildError((dir / AppDefine::VersionFilename()).string() + ": version \"" + build.versionText +
                            "\" is not X.Y.Z.W");
  try {
    for (const auto& record : ParseFileList(ReadText(dir / AppDefine::FileListName())))
      build.digests[record.F] = record.M;
  } catch (const ContentBuildError&) {
    throw;
  } catch (const std::exception& e) {
    throw ContentBuildError((dir / AppDefine::FileListName()).string() + ": " + e.what());
  }
  // Every listed name is checked before anything of the release is written.
  for (const auto& [path, digest] : build.digests) (void)JoinListed(build, dir / "assets", path);
  return build;
}

// ------------------------------------------------------------------------------------ checks

// A channel is one folder name on the server: nothing that climbs out of ROOT or goes deeper.
void CheckChannel(const std::string& channel) {
  // Both kinds of slash are refused on every platform, and a NUL would cut the path short in
  // system calls. "beta" passes, while "beta/eu" and ".." do not.
  if (channel.empty() || channel == "." || channel == ".." || channel.find_first_of("/\\") != std::string::npos ||
      channel.find('\0') != std::string::npos)
    throw ContentBuildError("--channel \"" + channel + "\" is not a folder name");
}

// With the other three parts and the platform equal, a release of build 7 accepts a previous build
// 5 but refuses 7 and 8. An equal build is refused as well, since there would be no step between
// the two.
void CheckPrevious(const Build& build, const Build& old) {
  if (old.platform != build.platform)
    throw ContentBuildError("previous build " + old.dir.string() + " is for " + old.platform + ", not " +
                            build.platform);
  const Version& a = build.version;
  const Version& b = old.version;
  if (a.Major() != b.Major() || a.Minor() != b.Minor() || a.Revision() != b.Revision())
    throw ContentBuildError("previous build " + old.dir.string() + " (" + old.versionText + ") differs from " +
                            build.versionText + " in major, minor or revision");
  if (b.Build() >= a.Build())
    throw ContentBuildError("previous build " + old.dir.string() + " (" + old.versionText + ") is not older than " +
                            build.versionText);
}

// ------------------------------------------------------------------------- writing the release

void Publish(const fs::path& from, const fs::path& to) {
  // The source is read in full before the target is touched, so a missing or unreadable file
  // leaves the published one as it was.
  const std::string bytes = ReadText(from);
  atomic_file::Write(to, bytes);
}

// The files every release folder carries beside its package.
void PublishDocuments(const Build& build, const fs::path& folder) {
  Publish(build.dir / AppDefine::AssetRecordsFileName(), folder / AppDefine::AssetRecordsFileName());
  Publish(build.dir / build.platform, folder / build.platform);
  // This Version.txt belongs to the package folder. The copy that announces the release is a
  // different one, written to the revision folder at the end of ReleaseContent.
  Publish(build.dir / AppDefine::VersionFilename(), folder / AppDefine::VersionFilename());
}

void PublishPackage(const fs::path& package, const fs::path& folder) {
  Publish(package, folder / AppDefine::AssetPackFileName());
  // The digest is taken from the source package, whose bytes were just published. The package must
  // still exist here, so ReleaseContent removes its temporary one after this call.
  WriteMd5File((folder / AppDefine::Md5Filename()).string(), Md5::OfFile(package.string()));
}

// A package of the files that are new in `build` or whose digest changed since `old`. The paths
// come from the build's FileList.json: each is joined through the checked join on both sides, so
// an entry cannot read from outside the build's assets nor write outside the scratch folder.
void PackChanges(const Build& build, const Build& old, const fs::path& package) {
  const WorkFolder scratch = WorkFolder::InTemp("skiff-patch");
  const fs::path assets = scratch.path() / "assets";
  // Created up front, so that PackFolder has a folder to read even when no file has changed.
  fs::create_directories(assets);
  for (const auto& [path, digest] : build.digests) {
    const auto before = old.digests.find(path);
    // If the old build lists a:1 and b:2 and the new one a:1, b:3 and c:4, then a is skipped while
    // b and c are packed. Files that the new build no longer lists leave no trace in the package.
    if (before != old.digests.end() && before->second == digest) continue;
    const fs::path from = JoinListed(build, build.dir / "assets", path);
    const fs::path to = JoinListed(build, assets, path);
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to);
  }
  // The scratch folder must live until this call returns, as the package is made from the copies
  // in it.
  UPKFolder::PackFolder(assets.string(), package.string(), nullptr);
}

}  // namespace

std::string PlatformOfBuild(const fs::path& dir) {
  std::vector<std::string> found;
  // A matching file name alone proves nothing: the file must open as a bundle and contain the
  // manifest asset. One that does not open as a bundle is passed over, not reported.
  for (const char* platform : {"Android", "WebGL", "Windows", "iOS"}) {
    std::error_code ec;
    if (!fs::is_regular_file(dir / platform, ec)) continue;
    try {
      auto bundle = engine::AssetBundle::Open(dir / platform);
      if (bundle->Contains(engine::AssetBundleManifest::kAssetName)) found.push_back(platform);
      bundle->Unload(true);
    } catch (const engine::BundleError&) {
    }
  }
  if (found.size() != 1)
    throw ContentBuildError(dir.string() +
                            (found.empty() ? " holds no platform manifest" : " holds several platform manifests"));
  return found.front();
}

// Works in two phases. First the channel, the build and all previous builds are read and checked,
// with nothing written. Then come the patch folders, the full package and, last, the announcement.
ReleaseReport ReleaseContent(const ReleaseOptions& options) {
  CheckChannel(options.channel);
  const Build build = ReadBuild(options.dir);
  std::vector<Build> previous;
  for (const auto& dir : options.previous) {
    previous.push_back(ReadBuild(dir));
    CheckPrevious(build, previous.back());
  }

  ReleaseReport report;
  report.platform = build.platform;
  report.version = build.versionText;
  report.releaseFolder = options.serverRoot / options.channel / build.platform;
  const fs::path revision = report.releaseFolder / std::to_string(build.version.Revision());
  // Describes a folder for the hooks. fromBuild is set for patch folders and left empty for the
  // full package and the announcement.
  auto place = [&](const fs::path& folder, std::optional<int> fromBuild) {
    return ReleasePlace{{options.channel, build.platform, build.version.Revision(), fromBuild, build.versionText},
                        folder};
  };
  try {
    fs::create_directories(report.releaseFolder);
    for (const auto& old : previous) {
      // The new build comes first in the name: the step from build 5 to build 7 goes into "7_5".
      const fs::path patch =
          revision / (std::to_string(build.version.Build()) + "_" + std::to_string(old.version.Build()));
      fs::create_directories(patch);
      // Packed under a temporary name, so a package still being written never stands under the
      // name clients ask for. It is removed before finishFolder is called on the folder.
      const fs::path package = patch / (AppDefine::AssetPackFileName() + ".new");
      PackChanges(build, old, package);
      PublishPackage(package, patch);
      fs::remove(package);
      PublishDocuments(build, patch);
      if (options.finishFolder) options.finishFolder(place(patch, old.version.Build()));
      report.patchFolders.push_back(patch);
    }
    PublishPackage(build.dir / AppDefine::AssetPackFileName(), report.releaseFolder);
    PublishDocuments(build, report.releaseFolder);
    if (options.finishFolder) options.finishFolder(place(report.releaseFolder, std::nullopt));
    // Read once, so that beforeAnnounce receives exactly the bytes written below. A signature made
    // over a second reading could differ from the published file.
    const std::string announcement = ReadText(build.dir / AppDefine::VersionFilename());
    if (options.beforeAnnounce) options.beforeAnnounce(place(revision, std::nullopt), announcement);
    atomic_file::Write(revision / AppDefine::VersionFilename(), announcement);
  } catch (const ContentBuildError&) {
    // Errors of this type already say what went wrong. Others, such as file system errors or
    // exceptions from the hooks, are wrapped so that callers have one type to catch.
    throw;
  } catch (const std::exception& e) {
    throw ContentBuildError(std::string("cannot write the release: ") + e.what());
  }
  return report;
}

}  // namespace skiff::content
