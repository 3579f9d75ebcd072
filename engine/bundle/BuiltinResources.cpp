#include "engine/bundle/BuiltinResources.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "engine/Log.h"

namespace skiff::engine {
namespace {

struct KindFiles {
  AssetType kind;
  std::vector<std::string_view> extensions;
};

// The order a load without a kind tries them in; a sprite is read from a texture's file.
const std::array<KindFiles, 6> kKindFiles{{
    {AssetType::SceneObjectTemplate, {".prefab"}},
    {AssetType::Texture, {".png", ".jpg", ".jpeg", ".tga"}},
    {AssetType::DataAsset, {".asset"}},
    {AssetType::Material, {".mat"}},
    {AssetType::AudioClip, {".wav", ".ogg", ".mp3"}},
    {AssetType::Text, {".txt", ".json", ".bytes", ".csv", ".xml"}},
}};

const KindFiles* FilesOf(AssetType kind) {
  if (kind == AssetType::Sprite) kind = AssetType::Texture;
  for (const auto& files : kKindFiles)
    if (files.kind == kind) return &files;
  return nullptr;
}

struct State {
  std::optional<std::filesystem::path> folder;
  BuiltinResources::Override override;
  std::map<std::pair<std::string, AssetType>, std::shared_ptr<Asset>, std::less<>> kept;
};

State& TheState() {
  static State state;
  return state;
}

std::filesystem::path ExecutableFolder() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path(error) : exe.parent_path();
}

// Paths name files inside the folder only.
bool IsPlainPath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return false;
  for (const auto& part : std::filesystem::path(path))
    if (part == ".." || part == ".") return false;
  return true;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw BundleError("cannot open the file");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw BundleError("cannot read the file");
  return bytes;
}

nlohmann::json ReadJsonObject(const std::vector<std::uint8_t>& bytes, std::string_view what) {
  auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) throw BundleError("a " + std::string(what) + " is one JSON object");
  return json;
}

std::shared_ptr<Asset> Decode(const std::filesystem::path& file, AssetType kind) {
  const std::string entry = file.filename().string();
  auto bytes = ReadBytes(file);
  switch (kind) {
    case AssetType::SceneObjectTemplate:
      return std::make_shared<SceneObjectTemplate>(entry, ReadJsonObject(bytes, "template"));
    case AssetType::Texture:
      return std::make_shared<TextureAsset>(
          entry, std::make_shared<Texture>(DecodeImage(bytes, Asset::StripExtension(entry))));
    case AssetType::DataAsset: {
      auto json = ReadJsonObject(bytes, "data asset");
      if (!json.contains("type") || !json["type"].is_string())
        throw BundleError("a data asset is {\"type\": name, \"data\": ...}");
      return std::make_shared<DataAsset>(entry, json["type"].get<std::string>(),
                                         json.contains("data") ? json["data"] : nlohmann::json());
    }
    case AssetType::Material: {
      auto json = ReadJsonObject(bytes, "material");
      return std::make_shared<Material>(entry, json.value("shader", std::string()),
                                        json.contains("properties") ? json["properties"] : nlohmann::json::object());
    }
    case AssetType::AudioClip:
      return AudioClip::Decode(entry, bytes);
    default:
      return std::make_shared<TextAsset>(entry, std::move(bytes));
  }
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
        throw BundleError(file.string() + ": " + e.what());
      }
      break;
    }
    if (!asset) return nullptr;
  }
  kept.emplace(key, asset);
  return asset;
}

}  // namespace

void BuiltinResources::SetFolder(std::filesystem::path folder) {
  auto& state = TheState();
  state.folder = folder.empty() ? std::nullopt : std::optional(std::move(folder));
  state.kept.clear();
}

std::filesystem::path BuiltinResources::Folder() {
  if (const auto& folder = TheState().folder) return *folder;
  if (const char* variable = std::getenv(kFolderVariable); variable && *variable) return variable;
  return ExecutableFolder() / kFolderName;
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
  if (const auto& lookup = TheState().override)
    if (auto game = lookup(path, kind)) return game;
  const auto folder = Folder();
  try {
    if (kind) {
      if (auto asset = LoadKind(folder, path, *kind)) return asset;
    } else {
      for (const auto& files : kKindFiles)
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
