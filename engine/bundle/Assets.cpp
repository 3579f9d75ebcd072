/*
 * Decodes raw file bytes into typed assets and holds the behaviour of those assets: sprite
 * coordinates, material properties, font faces, audio clips and the bundle manifest. A file name's
 * extension gives its kind through one table, and DecodeAsset turns bytes of that kind into an
 * asset, reporting malformed content as BundleError. The Payload functions and ToJson build the
 * JSON that the loaders read back, so both sides must change together. Material values live in one
 * JSON object, while the textures set on a material are kept apart from it.
 */
#include "engine/bundle/Assets.h"

#include <cctype>
#include <cstring>
#include <set>

#include "engine/audio/decode/AudioDecode.h"

namespace skiff::engine {
namespace {

// Parses without exceptions, so malformed text and a valid non-object such as [1, 2] end in the
// same error.
nlohmann::json JsonObject(const std::vector<std::uint8_t>& bytes, std::string_view what) {
  auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) throw BundleError("a " + std::string(what) + " is one JSON object");
  return json;
}

// The lookup compares against a lower-cased extension, so each row must be lower case and include
// its dot. ExtensionsOf returns the extensions in this order.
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
    {".mp3", AssetType::AudioClip, true, true},
    {".ogg", AssetType::AudioClip, true, true},
    {".ttf", AssetType::Font, true, true},
    {".otf", AssetType::Font, true, true},
    {".ttc", AssetType::Font, true, true},
    {".otc", AssetType::Font, true, true},
    {".txt", AssetType::Text, true, false},
    {".json", AssetType::Text, true, false},
    {".skeleton", AssetType::Text, true, false},
    {".bytes", AssetType::Text, true, false},
    {".csv", AssetType::Text, true, false},
    {".xml", AssetType::Text, true, false},
};

}  // namespace

std::span<const AssetFileType> AssetFileTypes() { return kAssetFileTypes; }

// Only the part from the last dot counts: "Hero.PNG" is looked up as ".png", and
// "rig.skeleton.bytes" as ".bytes". For "v1.2/readme" that part is ".2/readme", which matches
// nothing. The returned pointer refers to the static table, so it stays valid and must not be
// freed.
const AssetFileType* AssetFileTypeOf(std::string_view fileName) {
  const auto dot = fileName.find_last_of('.');
  if (dot == std::string_view::npos) return nullptr;
  std::string extension(fileName.substr(dot));
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which bytes above 127 can be where char is signed.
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
        // The name is still needed here; it is moved into the asset only after the image has
        // decoded.
        texture = std::make_shared<Texture>(DecodeImage(bytes, Asset::StripExtension(entryName)));
      } catch (const TextureDecodeError& e) {
        throw BundleError(e.what());
      }
      return std::make_shared<TextureAsset>(std::move(entryName), std::move(texture));
    }
    case AssetType::AudioClip:
      return AudioClip::Decode(std::move(entryName), bytes);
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
    case AssetType::Font:
      return FontAsset::Decode(std::move(entryName), std::move(bytes));
    // A sprite needs a texture from elsewhere, so bytes alone are not enough. These kinds leave
    // the switch and reach the throw.
    case AssetType::Sprite:
    case AssetType::Manifest:
      break;
  }
  throw BundleError("a " + std::string(ToString(kind)) + " is not decoded from its bytes alone");
}

// An index out of range falls back to the first face: 5 in a two-face file gives face 0. That
// needs at least one face, which Decode makes sure of.
const std::shared_ptr<Font>& FontAsset::font(int index) const {
  return index >= 0 && index < faceCount() ? faces_[static_cast<std::size_t>(index)] : faces_.front();
}

std::shared_ptr<FontAsset> FontAsset::Decode(std::string entryName, std::vector<std::uint8_t> bytes) {
  // The font's own errors begin with the name they were given; the caller names the entry.
  const std::string prefix = entryName + ": ";
  try {
    const int count = Font::FaceCount(bytes, entryName);
    if (count <= 0) throw BundleError("not a readable font: it holds no face");
    std::vector<std::shared_ptr<Font>> faces;
    // Faces are stored in file order, so a position in the vector is the index that font() takes.
    // One unreadable face fails the whole asset.
    for (int face = 0; face < count; ++face) faces.push_back(Font::Open(bytes, face, entryName));
    return std::make_shared<FontAsset>(std::move(entryName), std::move(faces));
  } catch (const FontError& e) {
    std::string reason = e.what();
    // "a.ttf: bad table" becomes "bad table", so the entry isn't named twice once the caller adds
    // it.
    if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
    throw BundleError(reason);
  }
}

Asset::Asset(std::string entryName, AssetType type)
    : entryName_(std::move(entryName)), name_(StripExtension(entryName_)), type_(type) {}

// Cuts from the last dot but keeps folders: "ui/icon.png" becomes "ui/icon". A dot inside a folder
// name, as in "v1.2/readme", or at the very start, as in ".hidden", is not taken for an extension.
std::string Asset::StripExtension(std::string_view entryName) {
  const auto slash = entryName.find_last_of('/');
  const auto dot = entryName.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0 || (slash != std::string_view::npos && dot < slash))
    return std::string(entryName);
  return std::string(entryName.substr(0, dot));
}

TextureAsset::TextureAsset(std::string entryName, std::shared_ptr<Texture> texture)
    : Asset(std::move(entryName), AssetType::Texture), texture_(std::move(texture)) {
  // The texture takes the asset's name without its extension. The object is shared, so other
  // holders see the new name too.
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

// Converts pixel edges to fractions of the texture. On 256 by 128, the edges 64, 32, 128, 96
// become 0.25, 0.25, 0.5, 0.75. Without a texture, or with one of no size, the result is all zeros
// rather than a division by zero.
Vector4 Sprite::InTextureSpace(float xMin, float yMin, float xMax, float yMax) const {
  if (!texture_ || texture_->width() <= 0 || texture_->height() <= 0) return {};
  const float width = static_cast<float>(texture_->width());
  const float height = static_cast<float>(texture_->height());
  return {xMin / width, yMin / height, xMax / width, yMax / height};
}

Vector4 Sprite::outerUV() const {
  return InTextureSpace(rect_.x, rect_.y, rect_.x + rect_.width, rect_.y + rect_.height);
}

// The border's x and y move the minimum edges inwards, its z and w the maximum edges. With x 64,
// width 64 and borders of 8 on a 256-wide texture, the inner span runs from 72 / 256 = 0.28125 to
// 120 / 256 = 0.46875.
Vector4 Sprite::innerUV() const {
  return InTextureSpace(rect_.x + border_.x, rect_.y + border_.y, rect_.x + rect_.width - border_.z,
                        rect_.y + rect_.height - border_.w);
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot, std::string name) {
  // An unnamed sprite gets the entry name "Sprite", but the next line still sets its own name to
  // the empty one passed in. The name is copied here because it is moved there.
  auto sprite = std::make_shared<Sprite>(name.empty() ? std::string("Sprite") : name, std::move(texture), rect, pivot);
  sprite->SetName(std::move(name));
  return sprite;
}

// Writes the keys AssetBundle::Decode reads for a sprite. Without a texture entry the key is left
// out, and the loader then falls back to the sprite's parent.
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

AudioClip::AudioClip(std::string entryName, int channels, int frequency, std::vector<float> data)
    : Asset(std::move(entryName), AssetType::AudioClip),
      channels_(channels),
      frequency_(frequency),
      data_(std::move(data)) {}

float AudioClip::length() const {
  // Divides in double to keep precision for long clips: 66150 samples at 44100 Hz give 1.5
  // seconds. A clip without a valid rate has length 0.
  return frequency_ <= 0 ? 0.0f : static_cast<float>(double(samples()) / double(frequency_));
}

std::shared_ptr<AudioClip> AudioClip::Decode(std::string entryName, std::span<const std::uint8_t> bytes) {
  try {
    // Decoding happens before the name is moved, so the handler below can still put it in its
    // message.
    audio::DecodedAudio decoded = audio::DecodeAudio(bytes);
    return std::make_shared<AudioClip>(std::move(entryName), decoded.channels, decoded.frequency,
                                       std::move(decoded.samples));
  } catch (const audio::AudioDecodeError& e) {
    throw BundleError("audio clip \"" + entryName + "\": " + e.what());
  }
}

nlohmann::json DataAsset::Payload(std::string_view typeName, nlohmann::json data) {
  return nlohmann::json{{"type", typeName}, {"data", std::move(data)}};
}

void Material::SetColor(std::string_view name, Color color) {
  // Properties that are not an object are replaced by an empty one, since indexing an array or a
  // number by name would throw.
  if (!properties_.is_object()) properties_ = nlohmann::json::object();
  properties_[std::string(name)] = nlohmann::json::array({color.r, color.g, color.b, color.a});
}

// Returns nothing unless the property is an array of exactly four numbers, so a three-number
// colour is refused rather than given an alpha.
std::optional<Color> Material::GetColor(std::string_view name) const {
  if (!properties_.is_object()) return std::nullopt;
  const auto it = properties_.find(std::string(name));
  if (it == properties_.end() || !it->is_array() || it->size() != 4) return std::nullopt;
  for (const auto& channel : *it)
    if (!channel.is_number()) return std::nullopt;
  return Color{(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>(), (*it)[3].get<float>()};
}

void Material::SetFloat(std::string_view name, float value) {
  if (!properties_.is_object()) properties_ = nlohmann::json::object();
  properties_[std::string(name)] = value;
}

std::optional<float> Material::GetFloat(std::string_view name) const {
  if (!properties_.is_object()) return std::nullopt;
  const auto it = properties_.find(std::string(name));
  // Integers count as numbers too, so a property written as 2 reads back as 2.0.
  if (it == properties_.end() || !it->is_number()) return std::nullopt;
  return it->get<float>();
}

void Material::SetVector(std::string_view name, Vector4 value) {
  if (!properties_.is_object()) properties_ = nlohmann::json::object();
  properties_[std::string(name)] = nlohmann::json::array({value.x, value.y, value.z, value.w});
}

std::optional<Vector4> Material::GetVector(std::string_view name) const {
  // Colours and vectors are stored alike, so a value set as one can be read as the other.
  std::optional<Color> c = GetColor(name);  // the same four numbers
  if (!c) return std::nullopt;
  return Vector4{c->r, c->g, c->b, c->a};
}

// Textures stay out of the JSON properties, so a payload built from those does not carry them.
void Material::SetTexture(std::string_view name, std::shared_ptr<Texture> texture) {
  textures_[std::string(name)] = std::move(texture);
}

// A name that was never set and one set to null both give nullptr.
std::shared_ptr<Texture> Material::GetTexture(std::string_view name) const {
  const auto it = textures_.find(name);
  return it == textures_.end() ? nullptr : it->second;
}

// The properties are copied by value, so changing one material leaves the other alone; the
// textures themselves are shared. The constructor derives the name from the entry, so SetName is
// needed to carry over a name changed since.
std::shared_ptr<Material> Material::Copy() const {
  auto copy = std::make_shared<Material>(entryName(), shader_, properties_);
  copy->SetName(name());
  copy->textures_ = textures_;
  return copy;
}

nlohmann::json Material::Payload(std::string_view shader, nlohmann::json properties) {
  return nlohmann::json{{"shader", shader}, {"properties", std::move(properties)}};
}

AssetBundleManifest::AssetBundleManifest(std::map<std::string, BundleRecord> bundles) : AssetBundleManifest() {
  // The records are moved, but the names are copied because a map's keys are const.
  for (auto& [name, record] : bundles) bundles_.emplace(name, std::move(record));
}

// Replaces the whole record if the bundle is already listed.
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

// Walks the dependencies breadth first, listing each once. If A needs B and C, B needs D, and C
// needs D and A, then A gives B, C, D. Direct dependencies come first, so this is not a load order
// with the deepest bundles in front. A dependency the manifest has no record of is still listed.
std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view bundle) const {
  std::vector<std::string> order;
  // Starting with the bundle itself keeps it out of its own list when dependencies form a cycle.
  std::set<std::string, std::less<>> seen{std::string(bundle)};
  std::vector<std::string> frontier = GetDirectDependencies(bundle);
  // Uses an index because the body appends to the vector, which would invalidate iterators.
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
  // Starts as an object, not null, so that a manifest without bundles still passes the check in
  // FromJson.
  nlohmann::json bundles = nlohmann::json::object();
  for (const auto& [name, record] : bundles_)
    bundles[name] = {{"dependencies", record.dependencies}, {"hash", record.hash}};
  return nlohmann::json{{"bundles", std::move(bundles)}};
}

// Dependencies and hash are both optional and stay empty when missing. Dependencies of the wrong
// type are an error, whereas a hash that is not text is ignored.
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
