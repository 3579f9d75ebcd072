// ResourcesMgr in Lua: instantiate and destroy by bare name, load configuration text.
#include "assets/ResourcesMgr.h"
#include "engine/lua/Lua.h"
#include "lua/bindings/Bindings.h"

namespace skiff::lua {

using namespace engine::lua;

void BindAssets(LuaState& s) {
  using engine::SceneObject;
  BindClass<ResourcesMgr>(s, "ResourcesMgr")
      .Static("InstantiateSceneObjectAsync", [](std::string name, ResourcesMgr::SceneObjectCallback callback) {
        ResourcesMgr::InstantiateSceneObjectAsync(std::move(name), std::move(callback));
      })
      .Static("InstantiateSceneObject", [](std::string name, ResourcesMgr::SceneObjectCallback callback) {
        ResourcesMgr::InstantiateSceneObject(name, callback);
      })
      .Static("Destroy", [](SceneObject* object) { ResourcesMgr::Destroy(object); })
      .Static("DestroyImmediate", &ResourcesMgr::DestroyImmediate)
      .Static("UnloadAsset", &ResourcesMgr::UnloadAsset)
      .Static("LoadConfigAsync", [](std::string name, Callback<std::shared_ptr<engine::TextAsset>> callback) {
        ResourcesMgr::LoadConfigAsync(std::move(name), std::move(callback));
      });
  BindClass<engine::TextAsset>(s, "TextAsset")
      .Property("text", &engine::TextAsset::text)
      .Property("bytes", [](const engine::TextAsset& t) { return t.bytes(); });
}

}  // namespace skiff::lua
