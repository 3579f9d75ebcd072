// ResourcesMgr, AssetBundleManager and AtlasMgr in Lua: instantiate and destroy by bare name, load
// configuration text and sound clips, put sprites on UI images; the bundle manager's readiness,
// dependencies and unloading; the record table's lookups; and the asset and bundle handles they
// hand out. A script cannot await a host task, so each awaitable operation takes a trailing
// callback that receives the task's result (nil when nothing loaded); the operation returns at
// once and the callback runs on the main thread (the binding's rule for every task, Tasks.h).
// The scene-object pools are bound here too, beside the facade they load through.
#include "assets/AssetBundleInfo.h"
#include "assets/AssetBundleManager.h"
#include "assets/AtlasMgr.h"
#include "assets/ResourcesMgr.h"
#include "assets/SceneObjectPool.h"
#include "engine/lua/Lua.h"
#include "lua/bindings/Bindings.h"

namespace skiff::lua {

using namespace engine::lua;

namespace {

// A script cannot await a host task, so it gets the clip through a callback: called with the clip
// (nil when it does not load), and not at all for a name without record, which the facade logs.
engine::Task<> LoadAudioInto(std::string name, Callback<std::shared_ptr<engine::AudioClip>> callback) {
  std::string key;
  // Checked before the load because the next line moves the name away. The key is just the out
  // parameter the check requires; what matters here is whether the name has a record.
  const bool known = AssetRecordMgr::CheckAssetName(name, AssetName::AudioClipExtensionList, key);
  auto clip = co_await ResourcesMgr::LoadAudio(std::move(name));
  // A name with a record whose clip fails to load still gets its call, with a null clip, so a
  // script can tell that the attempt is over.
  if (known) callback(clip);
}

}  // namespace

// Binds the everyday part of the asset classes. BindBundles later binds ResourcesMgr and
// AssetBundleManager again under the same names to add members, so a change to either class may
// belong in both functions.
void BindAssets(LuaState& s) {
  using engine::SceneObject;
  BindClass<ResourcesMgr>(s, "ResourcesMgr")
      .Static(
          "InstantiateSceneObjectAsync",
          [](std::string name, ResourcesMgr::SceneObjectCallback callback) {
            // The lambda returns nothing to Lua, so the script receives the new object through the
            // callback alone.
            ResourcesMgr::InstantiateSceneObjectAsync(std::move(name), std::move(callback));
          },
          Params{"assetName", "callback"})
      .Static(
          "InstantiateSceneObject",
          [](std::string name, ResourcesMgr::SceneObjectCallback callback) {
            // The facade stays silent about a name it cannot load, so this callback may never run.
            // A script must not make its own progress depend on it; UILoadObject on a window
            // handles the same case by checking for a report after the call.
            ResourcesMgr::InstantiateSceneObject(name, callback);
          },
          Params{"assetName", "callback"})
      .Static(
          "Destroy", [](SceneObject* object) { ResourcesMgr::Destroy(object); }, Params{"obj"})
      .Static("DestroyImmediate", &ResourcesMgr::DestroyImmediate, Params{"obj"})
      .Static("UnloadAsset", &ResourcesMgr::UnloadAsset, Params{"assetName"})
      .Static(
          "LoadConfigAsync",
          [](std::string name, Callback<std::shared_ptr<engine::TextAsset>> callback) {
            ResourcesMgr::LoadConfigAsync(std::move(name), std::move(callback));
          },
          Params{"asset", "callback"})
      .Static(
          "LoadAudio",
          [](std::string name, Callback<std::shared_ptr<engine::AudioClip>> callback) {
            // Forget detaches the task, since nobody on the Lua side awaits it. The coroutine
            // takes the name and callback by value and so owns them for as long as the load runs.
            LoadAudioInto(std::move(name), std::move(callback)).Forget();
          },
          Params{"name", "callback"})
      // The UI image form; the callback runs once the sprite is shown (or found missing).
      .Static(
          "SetSprite",
          [](engine::Image* image, std::string name, Action callback) {
            // Detached like the audio load: SetSprite returns to the script at once, and the moved
            // callback is its one sign that the work has finished.
            ResourcesMgr::SetSprite(image, std::move(name), std::move(callback)).Forget();
          },
          Params{"image", "asset", "callback"});
  // The Instance getter spells out its reference return type. Without it the lambda would deduce a
  // plain value and try to hand Lua a copy instead of the one manager.
  BindClass<AssetBundleManager>(s, "AssetBundleManager")
      .StaticProperty("Instance", []() -> AssetBundleManager& { return AssetBundleManager::Instance(); })
      .Property("IsReady", &AssetBundleManager::IsReady)
      .Method(
          "GetDirectDependencies",
          [](const AssetBundleManager& m, std::string name) {
            // A missing answer becomes an empty list, so a script can loop over the result without
            // a nil check. It cannot tell a bundle without dependencies from one the manager gives
            // no answer for.
            return m.GetDirectDependencies(name).value_or(std::vector<std::string>{});
          },
          Params{"assetBundleName"})
      .Method(
          "DependsOn",
          [](const AssetBundleManager& m, std::string from, std::string to) { return m.DependsOn(from, to); },
          Params{"from", "to"})
      .Method("UnloadAsset", &AssetBundleManager::UnloadAsset, Params{"assetName"})
      .Method("UnloadAllAssetBundles", &AssetBundleManager::UnloadAllAssetBundles)
      .Method("Release", &AssetBundleManager::Release)
      .Property("BundleCount",
                [](const AssetBundleManager& m) { return static_cast<int>(m.CacheAssetBundleInfoDict().size()); })
      // Content checks from scripts: whether a bundle opens (with its dependencies) and whether
      // a record key loads; each gives back the reference it took.
      .Method(
          "OpenAssetBundle",
          [](AssetBundleManager& m, std::string name) {
            // Creating the info takes a reference, which is why a non-null info is released even
            // when it is not ready. The ready flag is read before the release, because the info
            // may not stay usable after its reference is given back.
            auto info = m.CreateAssetBundleInfo(name);
            const bool open = info != nullptr && info->isReady;
            if (info != nullptr) info->Release();
            return open;
          },
          Params{"name"})
      .Method(
          "CanLoadAsset",
          [](AssetBundleManager& m, std::string key) {
            // Reduced to a boolean at once, so no asset pointer is left over when the unload runs.
            // A failed load is not followed by an unload, which keeps loads and unloads paired:
            // one successful check performs one of both.
            const bool loaded = m.LoadAsset<engine::Asset>(key) != nullptr;
            if (loaded) m.UnloadAsset(key);
            return loaded;
          },
          Params{"key"});
  // CheckAssetName is bound in two forms, one taking a single extension and one taking a list. The
  // cast on the first picks the matching C++ overload, whose plain name would be ambiguous here.
  BindClass<AssetRecordMgr>(s, "AssetRecordMgr")
      .Static(
          "GetAssetBundleName",
          [](std::string key) {
            // A key without a record gives an empty string rather than nil, so scripts have to
            // compare with "" instead of testing for nil. The bundle name is returned as a copy,
            // so Lua never holds a pointer into the record table.
            const AssetRecord* record = AssetRecordMgr::GetAssetRecordInfoByAsset(key);
            return record != nullptr ? record->ABN : std::string();
          },
          Params{"key"})
      // The out parameter comes back after the answer: `local found, key = CheckAssetName(...)`.
      .Static("CheckAssetName",
              static_cast<bool (*)(std::string_view, std::string_view, std::string&)>(&AssetRecordMgr::CheckAssetName),
              Params{"name", "Extension", "formatResult"})
      // The list by value: a Lua table converts to a list, not to a reference to a host list.
      .Static(
          "CheckAssetName",
          [](std::string_view name, ExtensionList Extension, std::string& formatResult) {
            return AssetRecordMgr::CheckAssetName(name, Extension, formatResult);
          },
          Params{"name", "Extension", "formatResult"})
      .Static("RecordCount", [] {
        // The table pointer can be null, and that reads as 0. A script therefore sees the same
        // count for a table that is absent and for one that has no records.
        const AssetRecordTable* table = AssetRecordMgr::AssetRecordInfoDict();
        return table != nullptr ? static_cast<int>(table->size()) : 0;
      });
  // These are getters without setters, so a script can inspect a clip but not change it through
  // them. The sample count is cast to Lua's own integer type, which keeps it an integer in Lua.
  BindClass<engine::AudioClip>(s, "AudioClip")
      .Property("name", [](const engine::AudioClip& c) { return c.name(); })
      .Property("length", &engine::AudioClip::length)
      .Property("channels", &engine::AudioClip::channels)
      .Property("frequency", &engine::AudioClip::frequency)
      .Property("samples", [](const engine::AudioClip& c) { return static_cast<lua_Integer>(c.samples()); });
  BindClass<engine::TextAsset>(s, "TextAsset")
      .Property("text", &engine::TextAsset::text)
      .Property("bytes", [](const engine::TextAsset& t) { return t.bytes(); });
}

// Adds the handle classes and the lower-level operations to what BindAssets provides. The names
// repeated here carry further members, among them a Destroy that takes an id beside the one that
// takes an object.
void BindBundles(LuaState& s) {
  using engine::Asset;
  using engine::SceneObjectTemplate;
  using AssetPtr = std::shared_ptr<Asset>;
  using TemplatePtr = std::shared_ptr<SceneObjectTemplate>;

  // The type reaches Lua as a plain number, so scripts compare it with integers. Changing the
  // order or values of the host's enum would change what those scripts see.
  BindClass<Asset>(s, "Asset")
      .Property("name", [](const Asset& a) { return a.name(); })
      .Property("type", [](const Asset& a) { return static_cast<int>(a.type()); });
  // Has no members of its own; name and type come from Asset through Base.
  BindClass<SceneObjectTemplate>(s, "SceneObjectTemplate").Base<Asset>();
  using engine::Sprite;
  BindClass<Sprite>(s, "Sprite")
      .Base<Asset>()
      .Property("texture", &Sprite::texture)
      .Property("rect", &Sprite::rect)
      .Property("pivot", &Sprite::pivot)
      .Property("border", &Sprite::border)
      .Property("pixelsPerUnit", &Sprite::pixelsPerUnit)
      .Property("padding", &Sprite::padding)
      .Property("outerUV", &Sprite::outerUV)
      .Property("innerUV", &Sprite::innerUV);
  using engine::Material;
  // New builds a material from a shader name and an empty JSON object, so a script sets the
  // colours it needs afterwards with SetColor. The result is a shared pointer, so the material
  // stays alive while either Lua or the host holds it.
  BindClass<Material>(s, "Material")
      .Base<Asset>()
      .Static(
          "New", [](std::string shader) { return std::make_shared<Material>("", shader, nlohmann::json::object()); },
          Params{"shader"})
      .Property("shader", &Material::shader)
      .Method(
          "GetColor", [](const Material& m, std::string name) { return m.GetColor(name); }, Params{"name"})
      .Method(
          "SetColor", [](Material& m, std::string name, engine::Color color) { m.SetColor(name, color); },
          Params{"name", "color"});
  BindClass<engine::AssetBundle>(s, "AssetBundle")
      .Property("name", [](const engine::AssetBundle& b) { return b.name(); })
      .Property("isUnloaded", &engine::AssetBundle::isUnloaded);

  // The bundle and refCount are exposed through getters that return them by value, so a script
  // cannot assign a count directly. It changes the count through Retain and Release, and has to
  // keep the two balanced.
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

  // CreateAssetBundleInfo hands the info straight to the script, and with it the reference that
  // OpenAssetBundle gives back by itself. A script that calls it directly has to call Release on
  // the info when it is done.
  BindClass<AssetBundleManager>(s, "AssetBundleManager")
      .Field("UseTryUnload", &AssetBundleManager::UseTryUnload)
      .Method("StartUp", &AssetBundleManager::StartUp, Params{"callback"})
      .Method("Update", &AssetBundleManager::Update)
      .Method("ShutDown", &AssetBundleManager::ShutDown)
      .Method("CreateAssetBundleInfo", &AssetBundleManager::CreateAssetBundleInfo, Params{"assetBundleName"})
      .Method("CreateAssetBundleInfoAsync", &AssetBundleManager::CreateAssetBundleInfoAsync,
              Params{"assetBundleName", "callback"})
      .Static("WebRequestAssetBundle", &AssetBundleManager::WebRequestAssetBundle, Params{"url", "callback"})
      .Method("LoadAllAssetsAsync", &AssetBundleManager::LoadAllAssetsAsync, Params{"assetName", "callback"})
      .Method("LoadSceneObjectAsync", &AssetBundleManager::LoadSceneObjectAsync, Params{"assetName", "callback"})
      .Method(
          "LoadSceneObject",
          [](AssetBundleManager& m, std::string assetName, Callback<AssetPtr> callback) {
            // Nothing is returned to Lua here, so the asset arrives through the callback, typed as
            // the general Asset.
            m.LoadSceneObject(assetName, callback);
          },
          Params{"assetName", "callback"})
      .Method("FindAssetBundleInfo", &AssetBundleManager::FindAssetBundleInfo, Params{"asset"});

  // The Destroy added here takes an integer id, while the one in BindAssets takes a scene object.
  // They share one name in Lua, and the type of the argument decides which is meant.
  BindClass<ResourcesMgr>(s, "ResourcesMgr")
      .Static("InstantiateSceneObjectAsyncTask", &ResourcesMgr::InstantiateSceneObjectAsyncTask,
              Params{"assetName", "callback"})
      .Static("LoadSceneObjectAsync", &ResourcesMgr::LoadSceneObjectAsync, Params{"assetName", "callback"})
      .Static(
          "LoadSceneObjectCellAsync",
          [](std::string assetName, Callback<TemplatePtr> callback) {
            // The callback receives the shared template, not an object placed in the scene. A
            // script that wants an instance uses the Instantiate functions instead.
            ResourcesMgr::LoadSceneObjectCellAsync(std::move(assetName), std::move(callback));
          },
          Params{"assetName", "callback"})
      .Static("LoadSceneObject", &ResourcesMgr::LoadSceneObject, Params{"assetName"})
      .Static(
          "Destroy", [](int id) { ResourcesMgr::Destroy(id); }, Params{"id"})
      .Static("LoadLua", &ResourcesMgr::LoadLua, Params{"asset"})
      .Static("LoadAllAssetsEditor", &ResourcesMgr::LoadAllAssetsEditor, Params{"assetName"})
      .Static("EditorResourceLoad", &ResourcesMgr::EditorResourceLoad, Params{"name"});

  // Everything here is static, so scripts call these functions on the class table and need no
  // instance. InitAsync differs from Init in taking a callback.
  BindClass<AtlasMgr>(s, "AtlasMgr")
      .Static("Init", &AtlasMgr::Init)
      .Static("InitAsync", &AtlasMgr::InitAsync, Params{"callback"})
      .Static("LoadSprite", &AtlasMgr::LoadSprite, Params{"spriteName"})
      .Static("GetSpriteWidth", &AtlasMgr::GetSpriteWidth, Params{"name"})
      .StaticField("floatNmuWidth", &AtlasMgr::floatNmuWidth);
}

}  // namespace skiff::lua

// ---------------------------------------------------------------- scene-object pools

namespace skiff::lua {

using namespace engine::lua;

// Both pops come in two shapes: the task form (limited) takes one completion callback, the
// callback form (unlimited asynchronous, limited synchronous) takes the success and failure
// callbacks; the binding tells them apart by argument count.
void BindScenePools(LuaState& s) {
  using engine::SceneObject;
  using ObjectCallback = SceneObjectPool::ObjectCallback;
  // The first popAsync returns a task, so its lambda has no callback parameter although Params
  // names one: the binding supplies the trailing callback for tasks. One argument, as in
  // pool:popAsync(done), selects this form, and two, as in pool:popAsync(ok, failed), select the
  // other.
  BindClass<SceneObjectPool>(s, "SceneObjectPool")
      .Field("assetName", &SceneObjectPool::assetName)
      .Field("resName", &SceneObjectPool::resName)
      .Field("beforePop", &SceneObjectPool::beforePop)
      .Field("beforePush", &SceneObjectPool::beforePush)
      .Field("poolLimit", &SceneObjectPool::poolLimit)
      .Field("UseHide", &SceneObjectPool::UseHide)
      .Property("Count", &SceneObjectPool::Count)
      .Method("WarmUp", &SceneObjectPool::WarmUp, Params{"callback"})
      .Method(
          "popAsync", [](SceneObjectPool& p) { return p.popAsync(); }, Params{"callback"})
      .Method(
          "popAsync",
          [](SceneObjectPool& p, ObjectCallback popSucc, Action popFail) {
            p.popAsync(std::move(popSucc), std::move(popFail));
          },
          Params{"popSucc", "popFail"})
      .Method(
          "pop", [](SceneObjectPool& p) { return p.pop(); }, Params{})
      .Method(
          "pop",
          [](SceneObjectPool& p, ObjectCallback popSucc, Action popFail) {
            // Success and failure have separate callbacks: the first receives the object, the
            // second takes no arguments. Both are moved into the pool's call, and nothing is
            // returned to the script.
            p.pop(std::move(popSucc), std::move(popFail));
          },
          Params{"popSucc", "popFail"})
      .Method("CheckLimit", &SceneObjectPool::CheckLimit, Params{})
      .Method("push", &SceneObjectPool::push, Params{"obj"})
      .Method(
          "Clear", [](SceneObjectPool& p, bool destroy) { p.Clear(destroy); }, Params{"destroy"})
      .Method("Dispose", &SceneObjectPool::Dispose, Params{});
  // HideRoot is wrapped in a lambda, so it is looked up on each read instead of being fixed when
  // the state is bound. hidePos is bound as a static field, directly on the manager's variable.
  BindClass<SceneObjectPoolMgr>(s, "SceneObjectPoolMgr")
      .StaticField("hidePos", &SceneObjectPoolMgr::hidePos)
      .StaticProperty("HideRoot", [] { return SceneObjectPoolMgr::HideRoot(); })
      .Static(
          "Create",
          [](std::string asset, int limit, ObjectCallback pop, ObjectCallback push) {
            // Create takes the two callbacks that Get does not accept, so a script that needs them
            // has to use Create. Both return their result to Lua, and the callbacks are moved
            // because the lambda owns its copies.
            return SceneObjectPoolMgr::Create(asset, limit, std::move(pop), std::move(push));
          },
          Params{"asset", "limit", "pop", "push"})
      .Static(
          "Get", [](std::string asset, int limit) { return SceneObjectPoolMgr::Get(asset, limit); },
          Params{"asset", "limit"})
      .Static("Clear", &SceneObjectPoolMgr::Clear, Params{"name"})
      .Static("Dispose", &SceneObjectPoolMgr::Dispose, Params{"name"})
      .Static("Push", &SceneObjectPoolMgr::Push, Params{"name", "obj"})
      .Static("ClearAll", &SceneObjectPoolMgr::ClearAll, Params{});
}

}  // namespace skiff::lua
