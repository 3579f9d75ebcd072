// The kinds of asset a bundle holds, decoded from an entry's bytes when first loaded.
//
// Payloads by kind:
//   Text                 the bytes as they are (configuration, scrambled Lua, image bytes...)
//   Texture              PNG, TGA or JPEG bytes, decoded to RGBA8 on load
//   Sprite               JSON {"texture": entry name (default: the parent entry), "rect":[x,y,w,h],
//                        "pivot":[x,y], "border":[left,bottom,right,top], "pixelsPerUnit": n,
//                        "padding":[left,bottom,right,top] (optional, zero when absent)}
//   AudioClip            a WAV (PCM 8/16/24/32-bit or 32-bit float), Ogg Vorbis or MP3 file
//   SceneObjectTemplate  the scene JSON tree of one object (engine/Reflection.h)
//   DataAsset            JSON {"type": type name, "data": any JSON}; Read<T>() decodes it
//   Material             JSON {"shader": name, "properties": object}
//   Manifest             JSON {"bundles": {name: {"dependencies": [names], "hash": text}}}
//   Font                 a TrueType or OpenType file or collection (.ttf, .otf, .ttc, .otc) as it is
// A loaded asset is named after its entry without the last extension ("Hero.png" -> "Hero"), as
// game code compares names of shown sprites and textures against bare names. Unloading a bundle
// with its loaded objects marks them dead (IsAlive false) while holders may still keep them.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/bundle/BundleFormat.h"
#include "engine/text/Font.h"
#include "engine/texture/Texture.h"

namespace skiff::engine {

class SceneObject;

class Asset {
 public:
  Asset(std::string entryName, AssetType type);
  virtual ~Asset() = default;
  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // The bundle entry it came from, extension included ("Hero.png").
  const std::string& entryName() const { return entryName_; }
  AssetType type() const { return type_; }
  bool IsAlive() const { return alive_.load(); }
  // Called when its bundle is unloaded together with its objects.
  virtual void MarkDestroyed() { alive_ = false; }

  // "Hero.png" -> "Hero"; a name without a dot stays as it is.
  static std::string StripExtension(std::string_view entryName);

 private:
  std::string entryName_;
  std::string name_;
  AssetType type_;
  std::atomic<bool> alive_{true};
};

class TextAsset : public Asset {
 public:
  TextAsset(std::string entryName, std::vector<std::uint8_t> bytes)
      : Asset(std::move(entryName), AssetType::Text), bytes_(std::move(bytes)) {}
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& mutableBytes() { return bytes_; }
  std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  std::vector<std::uint8_t> bytes_;
};

class TextureAsset : public Asset {
 public:
  TextureAsset(std::string entryName, std::shared_ptr<Texture> texture);
  const std::shared_ptr<Texture>& texture() const { return texture_; }

 private:
  std::shared_ptr<Texture> texture_;
};

// A picture cut from a texture: what images show. Shared (std::shared_ptr) between the bundle
// that loaded it and every graphic showing it, so it lives while it is shown.
//
// Pixel measures have their origin at the texture's lower-left corner, as texture coordinates
// do. rect is the sprite's part of the texture; border (left, bottom, right, top) the strips of
// rect that a sliced image keeps unstretched; padding (left, bottom, right, top) the transparent
// margin the packer cut away around rect, drawn as empty space. The coordinates are computed
// from these and the texture's size: outerUV is rect, innerUV rect inside its border, each as
// (xMin, yMin, xMax, yMax) in 0..1 of the texture; all zero without a texture.
class Sprite : public Asset {
 public:
  Sprite(std::string entryName, std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot, Vector4 border = {},
         float pixelsPerUnit = 100.0f, Vector4 padding = {});
  // A sprite made at run time (from decoded bytes), not from a bundle entry.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot,
                                        std::string name = {});
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  const Rect& rect() const { return rect_; }
  const Vector2& pivot() const { return pivot_; }
  const Vector4& border() const { return border_; }
  float pixelsPerUnit() const { return pixelsPerUnit_; }
  const Vector4& padding() const { return padding_; }
  Vector4 outerUV() const;
  Vector4 innerUV() const;

  // The JSON payload the writer stores for a sprite cut from `textureEntry`.
  static nlohmann::json Payload(Rect rect, Vector2 pivot = {0.5f, 0.5f}, Vector4 border = {},
                                std::string textureEntry = {}, float pixelsPerUnit = 100.0f, Vector4 padding = {});

 private:
  // (xMin, yMin, xMax, yMax) of a pixel rectangle in texture coordinates.
  Vector4 InTextureSpace(float xMin, float yMin, float xMax, float yMax) const;

  std::shared_ptr<Texture> texture_;
  Rect rect_;
  Vector2 pivot_;
  Vector4 border_;
  float pixelsPerUnit_;
  Vector4 padding_;
};

// Decoded sound: interleaved float PCM in -1..1, `channels` samples per sample frame. An entry
// holds the file as it was recorded (WAV, Ogg Vorbis or MP3) and is decoded once, on load.
class AudioClip : public Asset {
 public:
  AudioClip(std::string entryName, int channels, int frequency, std::vector<float> data);
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  // Sample frames (one sample per channel each).
  std::size_t samples() const { return channels_ > 0 ? data_.size() / std::size_t(channels_) : 0; }
  float length() const;
  const std::vector<float>& data() const { return data_; }

  // Decodes a WAV, Ogg Vorbis or MP3 file, told by its bytes; throws BundleError naming the entry
  // and what is wrong (a truncated file, an unknown format, no samples at all).
  static std::shared_ptr<AudioClip> Decode(std::string entryName, std::span<const std::uint8_t> bytes);

 private:
  int channels_;
  int frequency_;
  std::vector<float> data_;
};

class SceneObjectTemplate : public Asset {
 public:
  SceneObjectTemplate(std::string entryName, nlohmann::json tree)
      : Asset(std::move(entryName), AssetType::SceneObjectTemplate), tree_(std::move(tree)) {}
  const nlohmann::json& tree() const { return tree_; }
  // Builds a new object tree with its components and fields (engine SceneFile::Instantiate).
  SceneObject* Instantiate(SceneObject* parent = nullptr) const;

 private:
  nlohmann::json tree_;
};

class DataAsset : public Asset {
 public:
  DataAsset(std::string entryName, std::string typeName, nlohmann::json data)
      : Asset(std::move(entryName), AssetType::DataAsset), typeName_(std::move(typeName)), data_(std::move(data)) {}
  const std::string& typeName() const { return typeName_; }
  const nlohmann::json& data() const { return data_; }
  // The data as a T (a record, a list of them...) through its field codec: asset references in
  // it resolve now and stay counted while the result holds them. Throws FieldError.
  template <class T>
  T Read() const {
    return FieldCodec<T>::FromJson(data_);
  }
  static nlohmann::json Payload(std::string_view typeName, nlohmann::json data);

 private:
  std::string typeName_;
  nlohmann::json data_;
};

class Material : public Asset {
 public:
  Material(std::string entryName, std::string shader, nlohmann::json properties)
      : Asset(std::move(entryName), AssetType::Material),
        shader_(std::move(shader)),
        properties_(std::move(properties)) {}
  const std::string& shader() const { return shader_; }
  const nlohmann::json& properties() const { return properties_; }
  // A colour property is stored as [r, g, b, a]; one of another shape reads as none.
  void SetColor(std::string_view name, Color color);
  std::optional<Color> GetColor(std::string_view name) const;
  // A float property is stored as a number; one of another shape reads as none.
  void SetFloat(std::string_view name, float value);
  std::optional<float> GetFloat(std::string_view name) const;
  // Texture properties are set at run time (a mask drawn from a built-in sprite...).
  void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);
  std::shared_ptr<Texture> GetTexture(std::string_view name) const;
  // A separate material with the same name, shader and properties: what a renderer is given
  // when one of its properties changes, so others sharing the original keep theirs.
  std::shared_ptr<Material> Copy() const;
  static nlohmann::json Payload(std::string_view shader, nlohmann::json properties);

 private:
  std::string shader_;
  nlohmann::json properties_;
  std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
};

// A font file: every face of it, opened when the entry loads (so a file no face of which
// FreeType and HarfBuzz can read never loads). A plain font file has one face; a collection
// several, chosen by index. The faces keep their glyph atlases while the asset lives.
class FontAsset : public Asset {
 public:
  FontAsset(std::string entryName, std::vector<std::shared_ptr<Font>> faces)
      : Asset(std::move(entryName), AssetType::Font), faces_(std::move(faces)) {}
  int faceCount() const { return static_cast<int>(faces_.size()); }
  // Face `index`, or the first face for an index the file does not have.
  const std::shared_ptr<Font>& font(int index = 0) const;

  // Opens every face of the file; throws BundleError saying what is wrong with the bytes.
  static std::shared_ptr<FontAsset> Decode(std::string entryName, std::vector<std::uint8_t> bytes);

 private:
  std::vector<std::shared_ptr<Font>> faces_;
};

// Every bundle of a build with its direct dependencies and content hash, by final file name.
class AssetBundleManifest : public Asset {
 public:
  struct BundleRecord {
    std::vector<std::string> dependencies;
    std::string hash;
  };
  static constexpr std::string_view kAssetName = "AssetBundleManifest";

  AssetBundleManifest() : Asset(std::string(kAssetName), AssetType::Manifest) {}
  explicit AssetBundleManifest(std::map<std::string, BundleRecord> bundles);

  void SetBundle(std::string name, std::vector<std::string> dependencies, std::string hash);
  std::vector<std::string> GetAllAssetBundles() const;
  // Empty for a bundle the manifest does not list.
  std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
  // Every bundle reachable through dependencies, each once, nearest first; cycles are cut.
  std::vector<std::string> GetAllDependencies(std::string_view bundle) const;
  std::string GetAssetBundleHash(std::string_view bundle) const;
  const std::map<std::string, BundleRecord, std::less<>>& bundles() const { return bundles_; }

  nlohmann::json ToJson() const;
  // Throws BundleError when the JSON has not the manifest's shape.
  static std::shared_ptr<AssetBundleManifest> FromJson(const nlohmann::json& json);

 private:
  std::map<std::string, BundleRecord, std::less<>> bundles_;
};

// The files assets are made from, told by their extension: the one table that the content tool
// packs by, the folder of built-in resources reads by and lookups by bare name try in order.
struct AssetFileType {
  std::string_view extension;  // lower case, with its dot
  AssetType kind;              // what a file of this type is packed as
  bool builtIn;                // the folder of built-in resources reads it (its kind decodes it)
  bool referenced;             // a field text naming such a file is an asset reference
};
// In lookup order: of two files of one kind, the earlier extension is tried first.
std::span<const AssetFileType> AssetFileTypes();
// The type of a file name's last extension, in any case; nullptr for one not listed (plain text).
const AssetFileType* AssetFileTypeOf(std::string_view fileName);
// The extensions of a kind in lookup order.
std::vector<std::string> ExtensionsOf(AssetType kind);

// One asset decoded from its bytes, for every kind but Sprite (cut from another entry) and
// Manifest (the bundle's own). Throws BundleError saying what is wrong with the bytes; the caller
// says where they came from.
std::shared_ptr<Asset> DecodeAsset(std::string entryName, AssetType kind, std::vector<std::uint8_t> bytes);

}  // namespace skiff::engine
