// Asset references: a serialised field that names an asset by its record key and holds the
// loaded asset while the field holds the key.
//
//   struct Badge : Component { AssetRef<Sprite> sprite; std::vector<AssetRef<AudioClip>> clips; };
//   template fields: {"sprite": "Badge.png", "clips": ["Click.wav", {"asset": "Pop.wav"}]}
//
// A reference is read as a key string, {"asset": key}, or null (no asset), and written back as
// its key. Reading resolves it at once through the installed AssetResolver, which loads the
// asset and counts one reference on what holds it; the count is given back when the last copy
// of the AssetRef goes (the field is overwritten or its object destroyed). The kernel knows no
// asset kinds and no bundles: the resolver is an interface that a higher layer installs (the
// assets layer installs one that goes through the bundle manager), and AssetRef<T> works for
// any T that resolver has a loader for.
#pragma once

#include <memory>
#include <string>
#include <typeindex>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/Reflection.h"

namespace skiff::engine {

// What a resolver hands back: the asset (a T for the kind asked) and a lease whose destruction
// gives the counted reference back.
struct ResolvedAsset {
  std::shared_ptr<void> asset;
  std::shared_ptr<void> lease;
};

class AssetResolver {
 public:
  virtual ~AssetResolver() = default;
  // The asset of `key` as the kind `kind`, counted once. Throws FieldError naming the key when
  // there is no such asset or it is not of that kind.
  virtual ResolvedAsset Resolve(const std::string& key, std::type_index kind) = 0;

  // The one resolver references go through; nullptr removes it. Main thread only.
  static void Install(AssetResolver* resolver);
  static AssetResolver* Installed();
};

template <class T>
class AssetRef {
 public:
  AssetRef() = default;

  // Loads and counts the asset of `key`; an empty key gives an empty reference. Throws FieldError.
  static AssetRef Resolve(std::string key) {
    AssetRef ref;
    if (key.empty()) return ref;
    AssetResolver* resolver = AssetResolver::Installed();
    if (!resolver) throw FieldError("asset \"" + key + "\": no asset resolver is installed");
    ResolvedAsset resolved = resolver->Resolve(key, typeid(T));
    ref.asset_ = std::static_pointer_cast<T>(std::move(resolved.asset));
    ref.lease_ = std::move(resolved.lease);
    ref.key_ = std::move(key);
    return ref;
  }

  const std::string& key() const { return key_; }
  const std::shared_ptr<T>& asset() const { return asset_; }
  T* get() const { return asset_.get(); }
  T* operator->() const { return asset_.get(); }
  T& operator*() const { return *asset_; }
  explicit operator bool() const { return asset_ != nullptr; }
  // Drops the asset and gives its reference back (when no other copy holds it).
  void Reset() { *this = AssetRef(); }

 private:
  std::string key_;
  std::shared_ptr<T> asset_;
  std::shared_ptr<void> lease_;
};

// A plain shared_ptr to a referenced asset that keeps the reference (and its count) while any
// copy of it lives, for fields that hold assets as shared_ptr. HeldReferenceKey gives the key of
// such a pointer, nullptr for any other pointer.
namespace detail {
template <class T>
struct HeldReference {
  std::string key;
  void operator()(AssetRef<T>* reference) const { delete reference; }
};
}  // namespace detail

template <class T>
std::shared_ptr<T> HoldReference(AssetRef<T> reference) {
  if (!reference) return nullptr;
  T* asset = reference.get();
  std::string key = reference.key();
  std::shared_ptr<AssetRef<T>> owner(new AssetRef<T>(std::move(reference)), detail::HeldReference<T>{std::move(key)});
  return std::shared_ptr<T>(std::move(owner), asset);
}

template <class T>
const std::string* HeldReferenceKey(const std::shared_ptr<T>& asset) {
  const auto* held = std::get_deleter<detail::HeldReference<T>>(asset);
  return held ? &held->key : nullptr;
}

// The codec of a field holding an asset as shared_ptr<T> (an audio source's clip, a text's font):
// read by key through the resolver and held counted, written back as its key (an asset that was
// not read by key, as its entry name). Specialise FieldCodec<std::shared_ptr<T>> as one of these.
template <class T>
struct HeldAssetCodec;

template <class T>
struct FieldCodec<AssetRef<T>> {
  static nlohmann::json ToJson(const AssetRef<T>& ref) {
    if (ref.key().empty()) return nullptr;
    return ref.key();
  }
  static AssetRef<T> FromJson(const nlohmann::json& j) {
    if (j.is_null()) return {};
    if (j.is_string()) return AssetRef<T>::Resolve(j.get<std::string>());
    if (j.is_object() && j.size() == 1 && j.contains("asset") && j.at("asset").is_string())
      return AssetRef<T>::Resolve(j.at("asset").get<std::string>());
    throw FieldError("expected an asset's record key, {\"asset\": key} or null, got " + j.dump());
  }
};

template <class T>
struct HeldAssetCodec {
  static nlohmann::json ToJson(const std::shared_ptr<T>& asset) {
    if (!asset) return nullptr;
    if (const std::string* key = HeldReferenceKey(asset)) return *key;
    return asset->entryName();
  }
  static std::shared_ptr<T> FromJson(const nlohmann::json& j) {
    return HoldReference(FieldCodec<AssetRef<T>>::FromJson(j));
  }
};

}  // namespace skiff::engine
