// ContentRelease: a packaged data folder becomes a release on the content server's layout,
// ROOT/{channel}/{platform}/:
//   {rev}/Version.txt                  the release of that application revision
//   assets.upk, AssetRecords.json, the manifest, Version.txt, md5.txt   the full package
//   {rev}/{build}_{oldbuild}/...       the same five files for the step from each previous build;
//                                      its assets.upk holds only the files that are new or changed
// The platform is read from the folder's manifest bundle. Every previous build is checked before
// anything is written (same major, minor and revision, an older build), and the release version
// file is written last: a client that sees the new release finds all its files already there.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assets/build/BundleBuilder.h"
#include "hotupdate/signature/ReleaseSignature.h"

namespace skiff::content {

// One folder of a release on the server and what it stands for: the identity a signature
// made for that folder binds (a patch folder's fromBuild is the build it steps from).
struct ReleasePlace : ReleaseIdentity {
  std::filesystem::path folder;
};

struct ReleaseOptions {
  std::filesystem::path dir;
  std::filesystem::path serverRoot;
  std::string channel;
  std::vector<std::filesystem::path> previous;
  // Called for each package folder (patches, then the full package) once its files are in
  // place and before the revision's Version.txt announces the release: signatures go here, so
  // a client never sees a release whose signature is not there yet.
  std::function<void(const ReleasePlace& place)> finishFolder;
  // Called with the revision folder (fromBuild none) and the bytes of the Version.txt about to
  // be published there, just before it is: its signature goes here.
  std::function<void(const ReleasePlace& place, const std::string& versionText)> beforeAnnounce;
};

struct ReleaseReport {
  std::string platform;
  std::string version;
  std::filesystem::path releaseFolder;  // ROOT/channel/platform
  std::vector<std::filesystem::path> patchFolders;
};

// The platform whose manifest bundle the folder holds; throws ContentBuildError when none or several.
std::string PlatformOfBuild(const std::filesystem::path& dir);

// Throws ContentBuildError; nothing is written when a check fails.
ReleaseReport ReleaseContent(const ReleaseOptions& options);

}  // namespace skiff::content
