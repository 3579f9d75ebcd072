/*
 * Turns a resource path into a decoded asset, asking an installed override first and loose files
 * in one folder second. Load checks the path and the kind, then passes each candidate kind to
 * LoadKind, which answers from the kept assets or tries that kind's extensions in turn. Folder,
 * override and kept assets live in one static state shared by the public calls. Errors thrown
 * while a file is read or decoded end in Load, which logs them and gives null.
 */
#include "engine/bundle/BuiltinResources.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "engine/DataFolder.h"
#include "engine/Log.h"

namespace skiff::engine {
namespace {

// The extensions are views into the text of the asset file table, so that text must last as long
// as the static grouping below.
struct KindFiles {
  AssetType kind;
  std::vector<std::string_view> extensions;
};

// The kinds the folder keeps with the extensions it reads them from, both in the order of the
// one table of asset files; a load without a kind tries them in this order.
const std::vector<KindFiles>& BuiltInKinds() {
  static const std::vector<KindFiles> kinds = [] {
    std::vector<KindFiles> grouped;
    for (const auto& type : AssetFileTypes()) {
      if (!type.builtIn) continue;
      auto it = std::find_if(grouped.begin(), grouped.end(), [&](const KindFiles& k) { return k.kind == type.kind; });
      // A kind takes its place at its first built-in row, and later rows join it even when not
      // adjacent: Texture .png, Text .txt, Texture .jpg give Texture {.png, .jpg}, then Text
      // {.txt}.
      if (it == grouped.end()) it = grouped.insert(grouped.end(), {type.kind, {}});
      it->extensions.push_back(type.extension);
    }
    return grouped;
  }();
  return kinds;
}

// A sprite is read from a texture's file.
const KindFiles* FilesOf(AssetType kind) {
  if (kind == AssetType::Sprite) kind = AssetType::Texture;
  for (const auto& files : BuiltInKinds())
    if (files.kind == kind) return &files;
  // Null marks a kind the folder does not keep. Load tests for it up front, because LoadKind uses
  // the result without a check.
  return nullptr;
}

struct State {
  std::optional<std::filesystem::path> folder;
  BuiltinResources::Override override;
  // The kind is part of the key because one path can give both a texture and a sprite.
  std::map<std::pair<std::string, AssetType>, std::shared_ptr<Asset>, std::less<>> kept;
};

State& TheState() {
  static State state;
  return state;
}

// Paths name files inside the folder only.
bool IsPlainPath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return false;
  // Compares whole components, so "a/../b" is refused while "a..b" passes.
  for (const auto& part : std::filesystem::path(path))
    if (part == ".." || part == ".") return false;
  return true;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw BundleError("cannot open the file");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw BundleError("cannot read the file");
  return bytes;
}

std::shared_ptr<Asset> Decode(const std::filesystem::path& file, AssetType kind) {
  return DecodeAsset(file.filename().string(), kind, ReadBytes(file));
}

std::string Quoted(std::string_view path, std::optional<AssetType> kind) {
  std::string text = "built-in resource \"" + std::string(path) + "\"";
  if (kind) text += " (" + std::string(ToString(*kind)) + ")";
  return text;
}

// The kept asset of a path and kind, read on first use; null when no file of that kind exists.
std::shared_ptr<Asset> LoadKind(const std::filesystem::path& folder, std::string_view path, AssetType kind) {
  auto& kept = TheState().kept;
  const auto key = std::make_pair(std::string(path), kind);
  if (auto it = kept.find(key); it != kept.end()) return it->second;
  std::shared_ptr<Asset> asset;
  if (kind == AssetType::Sprite) {
    // Loading the texture through this function keeps it under its own key, so a sprite and a
    // texture of one path share the same image.
    auto texture = std::static_pointer_cast<TextureAsset>(LoadKind(folder, path, AssetType::Texture));
    if (!texture) return nullptr;
    const auto& image = texture->texture();
    const Rect whole{0, 0, float(image->width()), float(image->height())};
    asset = std::make_shared<Sprite>(Asset::StripExtension(texture->entryName()), image, whole, Vector2{0.5f, 0.5f});
  } else {
    for (const auto extension : FilesOf(kind)->extensions) {
      const auto file = folder / (std::string(path) + std::string(extension));
      if (!std::filesystem::is_regular_file(file)) continue;
      try {
        asset = Decode(file, kind);
      } catch (const std::exception& e) {
        // The first existing file decides: if it is damaged the search stops here instead of
        // trying the next extension.
        throw BundleError(file.string() + ": " + e.what());
      }
      break;
    }
    // A miss is not kept, so the next load looks on disk again.
    if (!asset) return nullptr;
  }
  kept.emplace(key, asset);
  return asset;
}

}  // namespace

void BuiltinResources::SetFolder(std::filesystem::path folder) {
  auto& state = TheState();
  state.folder = folder.empty() ? std::nullopt : std::optional(std::move(folder));
  // Keys hold the path without the folder, so assets from the old folder would otherwise answer
  // for the new one.
  state.kept.clear();
}

std::filesystem::path BuiltinResources::Folder() {
  if (const auto& folder = TheState().folder) return *folder;
  // A variable set to an empty string counts as unset.
  if (const char* variable = std::getenv(kFolderVariable); variable && *variable) return variable;
  return DataFolder(kFolderName);
}

void BuiltinResources::SetOverride(Override lookup) { TheState().override = std::move(lookup); }

void BuiltinResources::Clear() { TheState().kept.clear(); }

std::shared_ptr<Asset> BuiltinResources::Load(std::string_view path, std::optional<AssetType> kind) {
  if (!IsPlainPath(path)) {
    Log::Error(Quoted(path, kind) + " refused: a path inside the folder of built-in resources is wanted");
    return nullptr;
  }
  if (kind && !FilesOf(*kind)) {
    Log::Error(Quoted(path, kind) + " refused: that kind is not kept among built-in resources");
    return nullptr;
  }
  // The override's answer is not kept, so it is asked again on each load that passes the checks
  // above.
  if (const auto& lookup = TheState().override)
    if (auto game = lookup(path, kind)) return game;
  const auto folder = Folder();
  try {
    if (kind) {
      if (auto asset = LoadKind(folder, path, *kind)) return asset;
    } else {
      for (const auto& files : BuiltInKinds())
        if (auto asset = LoadKind(folder, path, files.kind)) return asset;
    }
  } catch (const std::exception& e) {
    Log::Error(Quoted(path, kind) + " is damaged: " + e.what());
    return nullptr;
  }
  Log::Error(Quoted(path, kind) + " not found in " + folder.string());
  return nullptr;
}

}  // namespace skiff::engine
