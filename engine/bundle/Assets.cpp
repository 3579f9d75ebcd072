#include "engine/bundle/Assets.h"

#include <cctype>
#include <cstring>
#include <set>

namespace skiff::engine {
namespace {

std::uint32_t Le(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint32_t(bytes[at + i]) << (8 * i);
  return value;
}

nlohmann::json JsonObject(const std::vector<std::uint8_t>& bytes, std::string_view what) {
  auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) throw BundleError("a " + std::string(what) + " is one JSON object");
  return json;
}

constexpr AssetFileType kAssetFileTypes[] = {
    {".prefab", AssetType::SceneObjectTemplate, true, true},
    {".png", AssetType::Texture, true, true},
    {".jpg", AssetType::Texture, true, true},
    {".jpeg", AssetType::Texture, true, true},
    {".tga", AssetType::Texture, true, true},
    {".asset", AssetType::DataAsset, true, true},
    {".shadervariants", AssetType::DataAsset, false, true},
    {".mat", AssetType::Material, true, true},
    {".wav", AssetType::AudioClip, true, true},
    {".mp3", AssetType::AudioClip, false, true},
    {".ogg", AssetType::AudioClip, false, true},
    {".ttf", AssetType::Text, false, true},
    {".otf", AssetType::Text, false, true},
    {".txt", AssetType::Text, true, false},
    {".json", AssetType::Text, true, false},
    {".bytes", AssetType::Text, true, false},
    {".csv", AssetType::Text, true, false},
    {".xml", AssetType::Text, true, false},
};

}  // namespace

std::span<const AssetFileType> AssetFileTypes() { return kAssetFileTypes; }

const AssetFileType* AssetFileTypeOf(std::string_view fileName) {
  const auto dot = fileName.find_last_of('.');
  if (dot == std::string_view::npos) return nullptr;
  std::string extension(fileName.substr(dot));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& type : kAssetFileTypes)
    if (type.extension == extension) return &type;
  return nullptr;
}

std::vector<std::string> ExtensionsOf(AssetType kind) {
  std::vector<std::string> extensions;
  for (const auto& type : kAssetFileTypes)
    if (type.kind == kind) extensions.emplace_back(type.extension);
  return extensions;
}

std::shared_ptr<Asset> DecodeAsset(std::string entryName, AssetType kind, std::vector<std::uint8_t> bytes) {
  switch (kind) {
    case AssetType::Text:
      return std::make_shared<TextAsset>(std::move(entryName), std::move(bytes));
    case AssetType::Texture: {
      std::shared_ptr<Texture> texture;
      try {
        texture = std::make_shared<Texture>(DecodeImage(bytes, Asset::StripExtension(entryName)));
      } catch (const TextureDecodeError& e) {
        throw BundleError(e.what());
      }
      return std::make_shared<TextureAsset>(std::move(entryName), std::move(texture));
    }
    case AssetType::AudioClip:
      return AudioClip::FromWav(std::move(entryName), bytes);
    case AssetType::SceneObjectTemplate:
      return std::make_shared<SceneObjectTemplate>(std::move(entryName), JsonObject(bytes, "template"));
    case AssetType::DataAsset: {
      auto json = JsonObject(bytes, "data asset");
      if (!json.contains("type") || !json["type"].is_string())
        throw BundleError("a data asset is {\"type\": name, \"data\": ...}");
      return std::make_shared<DataAsset>(std::move(entryName), json["type"].get<std::string>(),
                                         json.contains("data") ? json["data"] : nlohmann::json());
    }
    case AssetType::Material: {
      auto json = JsonObject(bytes, "material");
      return std::make_shared<Material>(std::move(entryName), json.value("shader", std::string()),
                                        json.contains("properties") ? json["properties"] : nlohmann::json::object());
    }
    case AssetType::Sprite:
    case AssetType::Manifest:
      break;
  }
  throw BundleError("a " + std::string(ToString(kind)) + " is not decoded from its bytes alone");
}

Asset::Asset(std::string entryName, AssetType type)
    : entryName_(std::move(entryName)), name_(StripExtension(entryName_)), type_(type) {}

std::string Asset::StripExtension(std::string_view entryName) {
  const auto slash = entryName.find_last_of('/');
  const auto dot = entryName.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0 || (slash != std::string_view::npos && dot < slash))
    return std::string(entryName);
  return std::string(entryName.substr(0, dot));
}

TextureAsset::TextureAsset(std::string entryName, std::shared_ptr<Texture> texture)
    : Asset(std::move(entryName), AssetType::Texture), texture_(std::move(texture)) {
  if (texture_) texture_->SetName(name());
}

Sprite::Sprite(std::string entryName, std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot, Vector4 border,
               float pixelsPerUnit, Vector4 padding)
    : Asset(std::move(entryName), AssetType::Sprite),
      texture_(std::move(texture)),
      rect_(rect),
      pivot_(pivot),
      border_(border),
      pixelsPerUnit_(pixelsPerUnit),
      padding_(padding) {}

Vector4 Sprite::InTextureSpace(float xMin, float yMin, float xMax, float yMax) const {
  if (!texture_ || texture_->width() <= 0 || texture_->height() <= 0) return {};
  const float width = static_cast<float>(texture_->width());
  const float height = static_cast<float>(texture_->height());
  return {xMin / width, yMin / height, xMax / width, yMax / height};
}

Vector4 Sprite::outerUV() const {
  return InTextureSpace(rect_.x, rect_.y, rect_.x + rect_.width, rect_.y + rect_.height);
}

Vector4 Sprite::innerUV() const {
  return InTextureSpace(rect_.x + border_.x, rect_.y + border_.y, rect_.x + rect_.width - border_.z,
                        rect_.y + rect_.height - border_.w);
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot, std::string name) {
  auto sprite = std::make_shared<Sprite>(name.empty() ? std::string("Sprite") : name, std::move(texture), rect, pivot);
  sprite->SetName(std::move(name));
  return sprite;
}

nlohmann::json Sprite::Payload(Rect rect, Vector2 pivot, Vector4 border, std::string textureEntry, float pixelsPerUnit,
                               Vector4 padding) {
  nlohmann::json payload{{"rect", {rect.x, rect.y, rect.width, rect.height}},
                         {"pivot", {pivot.x, pivot.y}},
                         {"border", {border.x, border.y, border.z, border.w}},
                         {"pixelsPerUnit", pixelsPerUnit}};
  if (!textureEntry.empty()) payload["texture"] = std::move(textureEntry);
  // Absent when zero, so the payloads of unpacked sprites stay as they were written before.
  if (padding != Vector4{}) payload["padding"] = {padding.x, padding.y, padding.z, padding.w};
  return payload;
}

AudioClip::AudioClip(std::string entryName, int channels, int frequency, int bitsPerSample, bool floatSamples,
                     std::vector<std::uint8_t> pcm)
    : Asset(std::move(entryName), AssetType::AudioClip),
      channels_(channels),
      frequency_(frequency),
      bitsPerSample_(bitsPerSample),
      floatSamples_(floatSamples),
      pcm_(std::move(pcm)) {}

std::size_t AudioClip::samples() const {
  const std::size_t frame = std::size_t(channels_) * std::size_t(bitsPerSample_ / 8);
  return frame == 0 ? 0 : pcm_.size() / frame;
}

float AudioClip::length() const {
  return frequency_ <= 0 ? 0.0f : static_cast<float>(double(samples()) / double(frequency_));
}

std::shared_ptr<AudioClip> AudioClip::FromWav(std::string entryName, std::span<const std::uint8_t> wav) {
  const std::string where = "audio clip \"" + entryName + "\": ";
  if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 || std::memcmp(wav.data() + 8, "WAVE", 4) != 0)
    throw BundleError(where + "not a RIFF/WAVE file");
  int channels = 0, frequency = 0, bits = 0;
  bool isFloat = false, haveFormat = false;
  std::span<const std::uint8_t> data;
  bool haveData = false;
  std::size_t at = 12;
  while (wav.size() - at >= 8) {
    const std::uint32_t chunkSize = Le(wav, at + 4, 4);
    const std::size_t body = at + 8;
    if (chunkSize > wav.size() - body) throw BundleError(where + "chunk runs past the end of the file");
    if (std::memcmp(wav.data() + at, "fmt ", 4) == 0) {
      if (chunkSize < 16) throw BundleError(where + "format chunk too short");
      const std::uint32_t format = Le(wav, body, 2);
      channels = static_cast<int>(Le(wav, body + 2, 2));
      frequency = static_cast<int>(Le(wav, body + 4, 4));
      bits = static_cast<int>(Le(wav, body + 14, 2));
      isFloat = format == 3;
      if (format != 1 && format != 3 && format != 0xFFFE)
        throw BundleError(where + "unsupported sample format " + std::to_string(format));
      haveFormat = true;
    } else if (std::memcmp(wav.data() + at, "data", 4) == 0) {
      data = wav.subspan(body, chunkSize);
      haveData = true;
    }
    at = body + chunkSize + (chunkSize & 1u);
    if (at > wav.size()) break;
  }
  if (!haveFormat || !haveData) throw BundleError(where + "missing format or data chunk");
  const bool bitsOk = isFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  if (channels < 1 || channels > 16 || frequency < 1 || frequency > 768000 || !bitsOk)
    throw BundleError(where + "implausible format (" + std::to_string(channels) + " channels, " +
                      std::to_string(frequency) + " Hz, " + std::to_string(bits) + " bits)");
  return std::make_shared<AudioClip>(std::move(entryName), channels, frequency, bits, isFloat,
                                     std::vector<std::uint8_t>(data.begin(), data.end()));
}

nlohmann::json DataAsset::Payload(std::string_view typeName, nlohmann::json data) {
  return nlohmann::json{{"type", typeName}, {"data", std::move(data)}};
}

nlohmann::json Material::Payload(std::string_view shader, nlohmann::json properties) {
  return nlohmann::json{{"shader", shader}, {"properties", std::move(properties)}};
}

AssetBundleManifest::AssetBundleManifest(std::map<std::string, BundleRecord> bundles) : AssetBundleManifest() {
  for (auto& [name, record] : bundles) bundles_.emplace(name, std::move(record));
}

void AssetBundleManifest::SetBundle(std::string name, std::vector<std::string> dependencies, std::string hash) {
  bundles_[std::move(name)] = BundleRecord{std::move(dependencies), std::move(hash)};
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
  std::vector<std::string> names;
  for (const auto& [name, record] : bundles_) names.push_back(name);
  return names;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view bundle) const {
  const auto it = bundles_.find(bundle);
  return it == bundles_.end() ? std::vector<std::string>{} : it->second.dependencies;
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view bundle) const {
  std::vector<std::string> order;
  std::set<std::string, std::less<>> seen{std::string(bundle)};
  std::vector<std::string> frontier = GetDirectDependencies(bundle);
  for (std::size_t i = 0; i < frontier.size(); ++i) {
    if (!seen.insert(frontier[i]).second) continue;
    order.push_back(frontier[i]);
    for (auto& next : GetDirectDependencies(frontier[i])) frontier.push_back(std::move(next));
  }
  return order;
}

std::string AssetBundleManifest::GetAssetBundleHash(std::string_view bundle) const {
  const auto it = bundles_.find(bundle);
  return it == bundles_.end() ? std::string{} : it->second.hash;
}

nlohmann::json AssetBundleManifest::ToJson() const {
  nlohmann::json bundles = nlohmann::json::object();
  for (const auto& [name, record] : bundles_)
    bundles[name] = {{"dependencies", record.dependencies}, {"hash", record.hash}};
  return nlohmann::json{{"bundles", std::move(bundles)}};
}

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::FromJson(const nlohmann::json& json) {
  if (!json.is_object() || !json.contains("bundles") || !json["bundles"].is_object())
    throw BundleError("manifest: expected an object with a \"bundles\" object");
  auto manifest = std::make_shared<AssetBundleManifest>();
  for (const auto& [name, value] : json["bundles"].items()) {
    if (!value.is_object()) throw BundleError("manifest: bundle \"" + name + "\" is not an object");
    BundleRecord record;
    if (value.contains("dependencies")) {
      const auto& dependencies = value["dependencies"];
      if (!dependencies.is_array()) throw BundleError("manifest: dependencies of \"" + name + "\" are not a list");
      for (const auto& dependency : dependencies) {
        if (!dependency.is_string()) throw BundleError("manifest: a dependency of \"" + name + "\" is not text");
        record.dependencies.push_back(dependency.get<std::string>());
      }
    }
    if (value.contains("hash") && value["hash"].is_string()) record.hash = value["hash"].get<std::string>();
    manifest->bundles_.emplace(name, std::move(record));
  }
  return manifest;
}

}  // namespace skiff::engine
