// The rest of the bundle manager's and the resources facade's operations that scripts call, and
// the asset and bundle handles they hand out. A script cannot await a host task, so each
// awaitable operation takes a trailing callback that receives the task's result (nil when
// nothing loaded); the operation returns at once and the callback runs on the main thread.
#include "assets/AssetBundleInfo.h"
#include "assets/AssetBundleManager.h"
#include "assets/ResourcesMgr.h"
#include "engine/lua/Lua.h"
#include "lua/bindings/Bindings.h"

namespace skiff::lua {

using namespace engine::lua;

namespace {

// Exposes bundle loading, bundle records and the resources facade to Lua, turning coroutine tasks
// into callbacks. A typical asynchronous binding starts the host task and gives it to Run with the
// script's callback; Run wraps both in Deliver, which awaits the result and passes it on. Deliver
// takes both by value, so they live in its coroutine frame after the binding has returned. StartUp
// needs its own small coroutine because it delivers no value.
template <class T>
engine::Task<> Deliver(engine::Task<T> task, Callback<T> callback) {
  T result = co_await std::move(task);
  // Without a callback the load still runs and its result is dropped. An exception out of the
  // co_await above skips this line, so the callback is not called then.
  if (callback) callback(result);
}

// Forget detaches the Deliver coroutine, so the callback is the only route by which a result gets
// back to the script. T cannot be void, because Deliver stores the result in a variable.
template <class T>
void Run(engine::Task<T> task, Callback<T> callback) {
  Deliver(std::move(task), std::move(callback)).Forget();
}

}  // namespace

void BindBundles(LuaState& s) {
  using engine::Asset;
  using engine::SceneObjectTemplate;
  using AssetPtr = std::shared_ptr<Asset>;
  using TemplatePtr = std::shared_ptr<SceneObjectTemplate>;
  using InfoPtr = std::shared_ptr<AssetBundleInfo>;

  // The type reaches Lua as a plain integer, so renumbering the host enumeration changes the
  // values that scripts compare against.
  BindClass<Asset>(s, "Asset")
      .Property("name", [](const Asset& a) { return a.name(); })
      .Property("type", [](const Asset& a) { return static_cast<int>(a.type()); });
  BindClass<SceneObjectTemplate>(s, "SceneObjectTemplate").Base<Asset>();
  BindClass<engine::AssetBundle>(s, "AssetBundle")
      .Property("name", [](const engine::AssetBundle& b) { return b.name(); })
      .Property("isUnloaded", &engine::AssetBundle::isUnloaded);

  // AssetBundle and refCount are bound through getters that return copies and have no setter, so a
  // script can read them but not assign them.
  BindClass<AssetBundleInfo>(s, "AssetBundleInfo")
      .Property("AssetBundle", [](const AssetBundleInfo& i) { return i.AssetBundle; })
      .Field("AssetBundleName", &AssetBundleInfo::AssetBundleName)
      .Field("AsstBundleFullPath", &AssetBundleInfo::AsstBundleFullPath)
      .Field("isReady", &AssetBundleInfo::isReady)
      .Property("refCount", [](const AssetBundleInfo& i) { return i.refCount; })
      .Property("isUnused", &AssetBundleInfo::isUnused)
      .Property("LoadDependencie", &AssetBundleInfo::LoadDependencie)
      .Method("Retain", &AssetBundleInfo::Retain)
      .Method("Release", &AssetBundleInfo::Release)
      .Method("LoadAllAsset", &AssetBundleInfo::LoadAllAsset);

  BindClass<AssetBundleManager>(s, "AssetBundleManager")
      .Field("UseTryUnload", &AssetBundleManager::UseTryUnload)
      .Method("StartUp", [](AssetBundleManager& m, Action callback) {
        // The lambda captures nothing on purpose: captures would live in the closure, a temporary
        // that is gone once this statement ends, while the coroutine may still be suspended.
        // Parameters are kept in the coroutine frame instead. The manager is still only a
        // reference there, so it must outlive the start-up.
        [](AssetBundleManager& manager, Action done) -> engine::Task<> {
          co_await manager.StartUp();
          if (done) done();
        }(m, std::move(callback)).Forget();
      }, Params{"callback"})
      .Method("Update", &AssetBundleManager::Update)
      .Method("ShutDown", &AssetBundleManager::ShutDown)
      .Method("CreateAssetBundleInfo", &AssetBundleManager::CreateAssetBundleInfo, Params{"assetBundleName"})
      .Method("CreateAssetBundleInfoAsync", [](AssetBundleManager& m, std::string name, Callback<InfoPtr> callback) {
        Run(m.CreateAssetBundleInfoAsync(std::move(name)), std::move(callback));
      }, Params{"assetBundleName", "callback"})
      .Static("WebRequestAssetBundle", [](std::string url, Callback<std::shared_ptr<engine::AssetBundle>> callback) {
        Run(AssetBundleManager::WebRequestAssetBundle(std::move(url)), std::move(callback));
      }, Params{"url", "callback"})
      .Method("LoadAllAssetsAsync", [](AssetBundleManager& m, std::string assetName, Callback<std::vector<AssetPtr>> callback) {
        // The callback gets the whole vector in one call after the load has ended, not one call
        // for each asset.
        Run(m.LoadAllAssetsAsync(std::move(assetName)), std::move(callback));
      }, Params{"assetName", "callback"})
      .Method("LoadSceneObjectAsync", [](AssetBundleManager& m, std::string assetName, Callback<TemplatePtr> callback) {
        Run(m.LoadSceneObjectAsync(std::move(assetName)), std::move(callback));
      }, Params{"assetName", "callback"})
      .Method("LoadSceneObject", [](AssetBundleManager& m, std::string assetName, Callback<AssetPtr> callback) {
        // The callback goes straight to the manager, so Deliver's check for an empty one does not
        // apply. It receives an Asset pointer, not the SceneObjectTemplate pointer that
        // LoadSceneObjectAsync delivers.
        m.LoadSceneObject(assetName, callback);
      }, Params{"assetName", "callback"})
      .Method("FindAssetBundleInfo", &AssetBundleManager::FindAssetBundleInfo, Params{"asset"});

  // The lambda around Destroy gives Lua a single integer parameter and no return value.
  BindClass<ResourcesMgr>(s, "ResourcesMgr")
      .Static("InstantiateSceneObjectAsyncTask", [](std::string assetName, Callback<engine::SceneObject*> callback) {
        // The result is a raw SceneObject pointer, which by itself does not keep the object alive,
        // unlike the shared pointers that the load operations deliver.
        Run(ResourcesMgr::InstantiateSceneObjectAsyncTask(std::move(assetName)), std::move(callback));
      }, Params{"assetName", "callback"})
      .Static("LoadSceneObjectAsync", [](std::string assetName, Callback<TemplatePtr> callback) {
        Run(ResourcesMgr::LoadSceneObjectAsync(std::move(assetName)), std::move(callback));
      }, Params{"assetName", "callback"})
      .Static("LoadSceneObjectCellAsync", [](std::string assetName, Callback<TemplatePtr> callback) {
        // This operation takes the callback itself, so it bypasses Run and Deliver.
        ResourcesMgr::LoadSceneObjectCellAsync(std::move(assetName), std::move(callback));
      }, Params{"assetName", "callback"})
      .Static("LoadSceneObject", &ResourcesMgr::LoadSceneObject, Params{"assetName"})
      .Static("Destroy", [](int id) { ResourcesMgr::Destroy(id); }, Params{"id"})
      .Static("LoadLua", &ResourcesMgr::LoadLua, Params{"asset"})
      .Static("LoadAllAssetsEditor", &ResourcesMgr::LoadAllAssetsEditor, Params{"assetName"})
      .Static("EditorResourceLoad", &ResourcesMgr::EditorResourceLoad, Params{"name"});
}

}  // namespace skiff::lua
