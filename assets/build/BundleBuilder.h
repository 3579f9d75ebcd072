// BundleBuilder: the collected record table becomes bundle files and the platform manifest.
//
// Each bundle holds its records' files in byte order of their keys, each as the asset kind its
// extension says (templates, textures with a sprite over the whole image, audio clips, data
// assets, materials, text for everything else). A file is named by its content: the bundle's
// name gets "_" + the MD5 of its bytes before ".u", so a changed bundle is a new file and an
// unchanged one keeps its name from build to build. A template or data-asset field whose text is
// the record key of an asset in another bundle makes that bundle a direct dependency; a field
// meant as an asset reference ({"asset": key}, or a file name of an asset kind: "Badge.png") must
// name a key some record has, else the build fails naming file, component and field. Dependency
// cycles are refused, as a bundle in a cycle could never finish opening. An image's side file
// (".meta", AtlasPacker.h) gives its sprite's pivot, border and pixels per unit. The images of an
// atlas folder are packed into pages ("atlas/<atlas>/<n>.png", names no record key can take) and
// each is stored as a sprite of its page under its own record key.
#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/bundle/Assets.h"

namespace skiff::content {

// A build that cannot go on: an unreadable or malformed asset (named), a dependency cycle...
class ContentBuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BundleInput {
  std::string key;             // record key (also the entry name)
  std::filesystem::path file;  // where its bytes are read from
  std::string projectPath;     // how messages name it
};

// A bundle whose images are one atlas: packed into pages, each stored as a sprite under its key.
struct AtlasBundle {
  std::string name;
  int pageSize = 2048;
  int padding = 2;
};

// One sprite as packed into an atlas.
struct PackedSprite {
  std::string key;          // record key ("Frame.png")
  std::string name;         // what the engine names it ("Frame")
  std::string projectPath;  // its source image
  std::string page;         // the page's entry name in the bundle
  engine::Rect rect;        // in the page, origin at its lower-left corner
};

struct BuiltBundles {
  // Bundle name as collected ("assets/x/ui.u") -> name of the file produced ("assets/x/ui_<md5>.u").
  std::map<std::string, std::string> fileNames;
  // Manifest records by produced names.
  std::map<std::string, engine::AssetBundleManifest::BundleRecord> manifest;
  // Atlas name -> its sprites, in byte order of their keys.
  std::map<std::string, std::vector<PackedSprite>> atlases;
};

class BundleBuilder {
 public:
  // bundles: collected bundle name -> its assets; atlases: the bundles (by collected name) that
  // are atlases. Writes every bundle below `dataFolder` under its produced name. Throws
  // ContentBuildError.
  static BuiltBundles Build(const std::map<std::string, std::vector<BundleInput>>& bundles,
                            const std::filesystem::path& dataFolder,
                            const std::map<std::string, AtlasBundle>& atlases = {});
  // The manifest bundle (one asset, "AssetBundleManifest") at `file`.
  static void WriteManifest(const std::map<std::string, engine::AssetBundleManifest::BundleRecord>& records,
                            const std::filesystem::path& file);
  // "assets/x/ui.u" + digest -> "assets/x/ui_<digest>.u".
  static std::string HashedName(const std::string& bundleName, const std::string& digest);
  // The entry name of an atlas page.
  static std::string AtlasPageName(const std::string& atlas, std::size_t page);
};

}  // namespace skiff::content
