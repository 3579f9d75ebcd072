/*
 * Turns a record key and a wanted C++ type into a loaded asset plus a lease on its bundle. The
 * constructor fills a table of loaders by type. Resolve checks the loader and the record before it
 * asks for the bundle, so a request that fails on either opens nothing. Once the info is counted,
 * a BundleLease owns that count, and a later throw gives it back through the lease's destructor.
 */
#include "assets/AssetReferenceResolver.h"

#include "assets/AssetBundleManager.h"
#include "assets/formats/AssetRecord.h"
#include "engine/animation/CurveCodec.h"

namespace skiff {
namespace {

// Gives one counted reference back to the info it was taken from, while that info is still the
// cached one of its bundle.
struct BundleLease {
  std::string bundleName;
  // Weak, so that a lease does not keep an info alive; once the info is gone, lock() gives null
  // and there is no count left to lower.
  std::weak_ptr<AssetBundleInfo> info;
  ~BundleLease() {
    auto held = info.lock();
    if (!held) return;
    const auto& cache = AssetBundleManager::Instance().CacheAssetBundleInfoDict();
    auto it = cache.find(bundleName);
    // Name and pointer must both match: the info may outlive its place in the cache, and the name
    // may by then lead to a newly opened info.
    if (it != cache.end() && it->second == held) held->Release();
  }
};

// The name serves only the error text in Resolve; the lookup itself goes by the type T.
template <class T>
void AddBundleKind(AssetReferenceResolver& resolver, std::string name) {
  resolver.AddKind<T>(std::move(name),
                      [](AssetBundleInfo& info, const std::string& key) { return info.LoadAsset<T>(key); });
}

}  // namespace

AssetReferenceResolver::AssetReferenceResolver() {
  AddBundleKind<engine::Asset>(*this, "asset");
  AddBundleKind<engine::TextAsset>(*this, "text asset");
  AddBundleKind<engine::TextureAsset>(*this, "texture");
  AddBundleKind<engine::Sprite>(*this, "sprite");
  AddBundleKind<engine::AudioClip>(*this, "audio clip");
  AddBundleKind<engine::SceneObjectTemplate>(*this, "template");
  AddBundleKind<engine::DataAsset>(*this, "data asset");
  AddBundleKind<engine::Material>(*this, "material");
  // A curve named by its ACurve data asset, as the curve tables do.
  AddKind<engine::ACurve>("curve",
                          [](AssetBundleInfo& info, const std::string& key) -> std::shared_ptr<engine::ACurve> {
                            auto asset = info.LoadAsset<engine::DataAsset>(key);
                            // Another type of data asset gives nullptr here, so Resolve reports
                            // the key as "is no curve" instead of parsing foreign data.
                            if (!asset || asset->typeName() != "ACurve") return nullptr;
                            // Builds a new curve on each call, so resolving one key twice gives
                            // two separate objects.
                            return std::make_shared<engine::ACurve>(engine::ReadACurve(asset->name(), asset->data()));
                          });
  AddBundleKind<engine::FontAsset>(*this, "font");
  AddKind<engine::Texture>("texture", [](AssetBundleInfo& info, const std::string& key) {
    auto asset = info.LoadAsset<engine::TextureAsset>(key);
    return asset ? asset->texture() : nullptr;
  });
}

AssetReferenceResolver& AssetReferenceResolver::Instance() {
  static AssetReferenceResolver resolver;
  return resolver;
}

void AssetReferenceResolver::Install() { engine::AssetResolver::Install(&Instance()); }

engine::ResolvedAsset AssetReferenceResolver::Resolve(const std::string& key, std::type_index kind) {
  auto found = kinds_.find(kind);
  if (found == kinds_.end())
    throw engine::FieldError("asset \"" + key + "\": no loader for this kind of asset (" + kind.name() + ")");
  const AssetRecord* record = AssetRecordMgr::GetAssetRecordInfoByAsset(key);
  if (!record) throw engine::FieldError("no asset record \"" + key + "\"");
  const std::string bundleName = record->ABN;
  auto info = AssetBundleManager::Instance().CreateAssetBundleInfo(bundleName);  // counted
  auto lease = std::make_shared<BundleLease>();  // built in place: a copy would give back twice
  lease->bundleName = bundleName;
  // Set before the readiness test, so that the throw below gives the count back for an info that
  // exists but is not ready. With a null info the lease does nothing.
  lease->info = info;
  if (!info || !info->isReady)
    throw engine::FieldError("asset \"" + key + "\": its bundle \"" + bundleName + "\" could not be opened");
  std::shared_ptr<void> asset;
  try {
    asset = found->second.load(*info, key);
  } catch (const std::exception& e) {
    // Rethrown as FieldError so that a loader's failure carries the key and has the same type as
    // the other failures here.
    throw engine::FieldError("asset \"" + key + "\": " + e.what());
  }
  if (!asset) throw engine::FieldError("asset \"" + key + "\" is no " + found->second.name);
  return {std::move(asset), std::move(lease)};
}

}  // namespace skiff
