// AssetReferenceResolver: resolves the engine's asset references (engine::AssetRef<T>) through
// the bundle manager, so a reference in a template or data asset counts one reference on its
// bundle's info for as long as it holds the asset.
//
// Resolving looks the record up, gets the bundle's info with one more reference
// (CreateAssetBundleInfo), and asks the loader of the wanted kind for the asset; the lease it
// returns gives that reference back when the last AssetRef holding it goes, unless the info has
// left the cache meanwhile (released bundles count nothing any more). A failure gives the
// reference back at once and throws FieldError naming the key. Kinds are added by type: every
// bundle asset kind and the texture inside a texture asset come built in; a layer with a kind of
// its own (a sprite built from an asset, say) adds a loader with AddKind<T>.
// The bundle manager installs it when it starts up. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include "assets/AssetBundleInfo.h"
#include "engine/AssetReference.h"

namespace skiff {

class AssetReferenceResolver : public engine::AssetResolver {
 public:
  // The asset of `key` in an open bundle as T; nullptr when it has none of that kind.
  template <class T>
  using Loader = std::function<std::shared_ptr<T>(AssetBundleInfo& info, const std::string& key)>;

  static AssetReferenceResolver& Instance();
  // Makes it the engine's resolver (idempotent).
  static void Install();

  template <class T>
  void AddKind(std::string kindName, Loader<T> loader) {
    kinds_[typeid(T)] = {std::move(kindName),
                         [loader = std::move(loader)](AssetBundleInfo& info, const std::string& key) {
                           return std::static_pointer_cast<void>(loader(info, key));
                         }};
  }

  engine::ResolvedAsset Resolve(const std::string& key, std::type_index kind) override;

 private:
  AssetReferenceResolver();
  struct Kind {
    std::string name;
    std::function<std::shared_ptr<void>(AssetBundleInfo&, const std::string&)> load;
  };
  std::map<std::type_index, Kind> kinds_;
};

}  // namespace skiff
