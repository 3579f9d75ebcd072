/*
 * Opens bundles from disk or memory and turns their entries into typed assets, each decoded at
 * most once while it stays cached. Public loads take the bundle's mutex, look the name up in the
 * reader and go through LoadEntry, which consults the cache before calling Decode. Decoding a
 * sprite comes back through LoadEntry for its texture, so sprites on one texture share it. Unload
 * drops both cache and reader, so a load must test the unloaded flag before touching the reader.
 * The end of the code completes asynchronous requests: it runs their callbacks, then resumes their
 * waiting coroutines.
 */
#include "engine/bundle/AssetBundle.h"

#include <atomic>

#include "engine/Log.h"

namespace skiff::engine {
namespace {

// Atomic because bundles are also opened on pool workers.
std::atomic<std::uint64_t> filesOpened{0};

// The final false makes the parser return a discarded value instead of throwing, so callers get a
// BundleError naming the entry. Any valid JSON passes, and checking its shape is left to the
// caller.
nlohmann::json ParseJson(const BundleEntry& entry, const std::vector<std::uint8_t>& bytes) {
  auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (json.is_discarded()) throw BundleError("asset \"" + entry.name + "\": malformed JSON");
  return json;
}

// Reads one number of an optional array, so short or missing arrays work. A pivot of [0.25] read
// with fallback 0.5 gives 0.25 and 0.5.
float Number(const nlohmann::json& array, std::size_t i, float fallback) {
  return array.is_array() && i < array.size() && array[i].is_number() ? array[i].get<float>() : fallback;
}

}  // namespace

AssetBundle::AssetBundle(std::unique_ptr<BundleReader> reader, std::string label)
    : reader_(std::move(reader)), label_(std::move(label)) {}

std::shared_ptr<AssetBundle> AssetBundle::Open(const std::filesystem::path& path) {
  // The reader gets the full path for its messages, while the bundle's own label is just the file
  // name.
  auto source = std::make_shared<FileBundleSource>(path);
  auto reader = std::make_unique<BundleReader>(std::move(source), path.string());
  // Counted after the reader is built, so a file that fails to open does not count. Bundles from
  // memory are not counted either.
  ++filesOpened;
  return std::shared_ptr<AssetBundle>(new AssetBundle(std::move(reader), path.filename().string()));
}

std::shared_ptr<AssetBundle> AssetBundle::OpenFromMemory(std::vector<std::uint8_t> bytes, std::string label) {
  // The label is copied here and moved in the next statement; moving it here would leave the
  // bundle without a name.
  auto reader = std::make_unique<BundleReader>(std::make_shared<MemoryBundleSource>(std::move(bytes)), label);
  return std::shared_ptr<AssetBundle>(new AssetBundle(std::move(reader), std::move(label)));
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::filesystem::path& path) {
  try {
    return Open(path);
  } catch (const BundleError& e) {
    Log::Error(e.what());
    return nullptr;
  }
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<std::uint8_t> bytes, std::string label) {
  try {
    return OpenFromMemory(std::move(bytes), std::move(label));
  } catch (const BundleError& e) {
    Log::Error(e.what());
    return nullptr;
  }
}

std::uint64_t AssetBundle::FilesOpened() { return filesOpened.load(); }

bool AssetBundle::isUnloaded() const {
  std::lock_guard lock(mutex_);
  return unloaded_;
}

bool AssetBundle::Contains(std::string_view assetName) const {
  std::lock_guard lock(mutex_);
  return !unloaded_ && reader_->Find(assetName).has_value();
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  if (unloaded_) return names;
  for (const auto& entry : reader_->entries()) names.push_back(entry.name);
  return names;
}

// The main asset comes first in the list, so it wins over its sub-assets when it fits, and it is
// the result when no type is given. The children are decoded before the types are compared.
std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view assetName, std::optional<AssetType> type) {
  for (auto& asset : LoadAssetWithSubAssets(assetName))
    if (!type || asset->type() == *type) return asset;
  return nullptr;
}

std::vector<std::shared_ptr<Asset>> AssetBundle::LoadAssetWithSubAssets(std::string_view assetName) {
  // The lock is held through reading and decoding, so an Unload on another thread waits until this
  // load is finished.
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Asset>> assets;
  if (unloaded_) return assets;
  const auto index = reader_->Find(assetName);
  if (!index) return assets;
  assets.push_back(LoadEntry(*index));
  for (std::size_t child : reader_->Children(*index)) assets.push_back(LoadEntry(child));
  return assets;
}

std::vector<std::shared_ptr<Asset>> AssetBundle::LoadAllAssets() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Asset>> assets;
  if (unloaded_) return assets;
  for (std::size_t i = 0; i < reader_->entries().size(); ++i) assets.push_back(LoadEntry(i));
  return assets;
}

// Later calls do nothing. After Unload(false) the cache is empty, so a following Unload(true) can
// no longer mark those assets destroyed.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  std::lock_guard lock(mutex_);
  if (unloaded_) return;
  unloaded_ = true;
  if (unloadAllLoadedObjects)
    for (auto& [index, asset] : loaded_) asset->MarkDestroyed();
  loaded_.clear();
  reader_.reset();  // closes the file
}

// The caller must hold the mutex and have checked that the bundle is not unloaded. An asset is
// cached only after Decode returns, so a damaged entry is tried again on the next load. No
// iterator is kept across Decode, which may itself add a texture to the map.
std::shared_ptr<Asset> AssetBundle::LoadEntry(std::size_t index) {
  if (auto it = loaded_.find(index); it != loaded_.end()) return it->second;
  auto asset = Decode(index);
  loaded_.emplace(index, asset);
  return asset;
}

// Same preconditions as LoadEntry.
std::shared_ptr<Asset> AssetBundle::Decode(std::size_t index) {
  const BundleEntry& entry = reader_->entries()[index];
  std::vector<std::uint8_t> bytes = reader_->ReadEntry(index);
  switch (entry.type) {
    case AssetType::Text:
      return std::make_shared<TextAsset>(entry.name, std::move(bytes));
    case AssetType::Texture: {
      // Image errors are rethrown as BundleError, the type that callers of a load expect, with the
      // entry and the bundle named.
      try {
        auto texture = std::make_shared<Texture>(DecodeImage(bytes, Asset::StripExtension(entry.name)));
        return std::make_shared<TextureAsset>(entry.name, std::move(texture));
      } catch (const TextureDecodeError& e) {
        throw BundleError("texture \"" + entry.name + "\" in bundle " + label_ + ": " + e.what());
      }
    }
    case AssetType::Sprite: {
      const auto json = ParseJson(entry, bytes);
      std::string textureEntry;
      // A texture named in the payload takes precedence; without one the sprite uses its parent
      // entry.
      if (json.contains("texture") && json["texture"].is_string()) textureEntry = json["texture"].get<std::string>();
      else if (entry.parent != bundle_format::kNoParent) textureEntry = reader_->entries()[entry.parent].name;
      const auto textureIndex = reader_->Find(textureEntry);
      // The type check makes the cast below valid. It also bounds the recursion: a sprite can't
      // name itself or another sprite, and decoding a texture loads no further entry.
      if (!textureIndex || reader_->entries()[*textureIndex].type != AssetType::Texture)
        throw BundleError("sprite \"" + entry.name + "\" in bundle " + label_ + ": no texture \"" + textureEntry +
                          "\"");
      auto texture = std::static_pointer_cast<TextureAsset>(LoadEntry(*textureIndex))->texture();
      const auto& rect = json.value("rect", nlohmann::json::array());
      const auto& pivot = json.value("pivot", nlohmann::json::array());
      const auto& border = json.value("border", nlohmann::json::array());
      // Missing values default to the whole texture. On a 256 by 128 texture, no rect gives 0, 0,
      // 256, 128. A rect of [10, 20] keeps the width of 256 and is rejected below, because 10 +
      // 256 exceeds 256.
      Rect r{Number(rect, 0, 0), Number(rect, 1, 0), Number(rect, 2, float(texture->width())),
             Number(rect, 3, float(texture->height()))};
      if (r.x < 0 || r.y < 0 || r.width < 0 || r.height < 0 || r.x + r.width > float(texture->width()) ||
          r.y + r.height > float(texture->height()))
        throw BundleError("sprite \"" + entry.name + "\" in bundle " + label_ + ": rectangle outside its texture");
      const float pixelsPerUnit = json.value("pixelsPerUnit", 100.0f);
      const auto& padding = json.value("padding", nlohmann::json::array());
      const Vector4 margins{Number(padding, 0, 0), Number(padding, 1, 0), Number(padding, 2, 0), Number(padding, 3, 0)};
      if (margins.x < 0 || margins.y < 0 || margins.z < 0 || margins.w < 0)
        throw BundleError("sprite \"" + entry.name + "\" in bundle " + label_ + ": negative padding");
      return std::make_shared<Sprite>(
          entry.name, std::move(texture), r, Vector2{Number(pivot, 0, 0.5f), Number(pivot, 1, 0.5f)},
          Vector4{Number(border, 0, 0), Number(border, 1, 0), Number(border, 2, 0), Number(border, 3, 0)},
          pixelsPerUnit, margins);
    }
    case AssetType::AudioClip:
      return AudioClip::Decode(entry.name, bytes);
    case AssetType::SceneObjectTemplate: {
      auto json = ParseJson(entry, bytes);
      if (!json.is_object()) throw BundleError("template \"" + entry.name + "\": expected an object");
      return std::make_shared<SceneObjectTemplate>(entry.name, std::move(json));
    }
    case AssetType::DataAsset: {
      auto json = ParseJson(entry, bytes);
      if (!json.is_object() || !json.contains("type") || !json["type"].is_string())
        throw BundleError("data asset \"" + entry.name + "\": expected {\"type\": name, \"data\": ...}");
      // A data asset without "data" is valid and carries a JSON null.
      return std::make_shared<DataAsset>(entry.name, json["type"].get<std::string>(),
                                         json.contains("data") ? json["data"] : nlohmann::json());
    }
    case AssetType::Material: {
      auto json = ParseJson(entry, bytes);
      if (!json.is_object()) throw BundleError("material \"" + entry.name + "\": expected an object");
      return std::make_shared<Material>(entry.name, json.value("shader", std::string()),
                                        json.contains("properties") ? json["properties"] : nlohmann::json::object());
    }
    case AssetType::Manifest: {
      auto manifest = AssetBundleManifest::FromJson(ParseJson(entry, bytes));
      return manifest;
    }
  }
  throw BundleError("asset \"" + entry.name + "\": unknown kind");
}

void AsyncOperation::SetCompletionCallback(std::function<void()> callback) {
  // Calling an empty std::function would throw, so it is never stored.
  if (!callback) return;
  if (done_) callback();
  else callbacks_.push_back(std::move(callback));
}

void AsyncOperation::Finish(std::string error) {
  if (done_) return;
  // The state is final before anything runs, so callbacks and resumed tasks see isDone() and the
  // error.
  done_ = true;
  error_ = std::move(error);
  // The lists are moved out first. A callback may register another one while this runs; it finds
  // done_ set and is called at once, without changing the vector being walked.
  auto callbacks = std::move(callbacks_);
  auto waiters = std::move(waiters_);
  for (auto& callback : callbacks) callback();
  for (auto handle : waiters) handle.resume();
}

}  // namespace skiff::engine
