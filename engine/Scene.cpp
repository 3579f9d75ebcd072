// Scenes and the scene manager. Unloading is deferred like Destroy: the scene leaves the loaded
// list at once (nothing finds its objects any more) and is freed once its objects are gone.
#include "engine/Scene.h"

#include <algorithm>

#include "engine/EngineState.h"
#include "engine/Log.h"
#include "engine/Reflection.h"

namespace skiff::engine {

// Keeps the loaded scenes and the active one in the shared State(), with root objects held as raw
// pointers in each scene. A scene enters the list through CreateScene or PersistentScene and
// leaves it through UnloadScene, which clears loaded_, requests destruction of the roots and lets
// RemoveScene move ownership to the unloading list. The active pointer may be null between calls;
// ActiveScene fills it on demand.
void Scene::AddRoot(SceneObject* object) { roots_.push_back(object); }
void Scene::RemoveRoot(SceneObject* object) { std::erase(roots_, object); }

Scene* SceneManager::ActiveScene() {
  auto& s = State();
  if (!s.activeScene) s.activeScene = CreateScene("Untitled");
  return s.activeScene;
}

void SceneManager::SetActiveScene(Scene* scene) {
  // A scene being unloaded fails on loaded_ even though its pointer still works. On refusal the
  // active scene stays as it was.
  if (!scene || !scene->loaded_ || scene->persistent_) {
    Log::Error("SetActiveScene: the scene is not a loaded scene");
    return;
  }
  State().activeScene = scene;
}

Scene* SceneManager::CreateScene(std::string name) {
  auto& s = State();
  s.scenes.push_back(std::unique_ptr<Scene>(new Scene(std::move(name))));
  return s.scenes.back().get();
}

Scene* SceneManager::LoadScene(const nlohmann::json& sceneFile) {
  // Load comes first because it throws on a bad file, and at this point no scene has been touched.
  Scene* loaded = SceneFile::Load(sceneFile);
  auto& s = State();
  // Collected up front because UnloadScene erases from s.scenes, which would break a loop running
  // over it.
  std::vector<Scene*> old;
  for (auto& scene : s.scenes)
    if (scene.get() != loaded && !scene->persistent_) old.push_back(scene.get());
  // Set before the unloading, so RemoveScene finds that the old scene is no longer active and
  // picks no successor.
  s.activeScene = loaded;
  for (Scene* scene : old) UnloadScene(scene);
  return loaded;
}

Scene* SceneManager::LoadScene(const std::filesystem::path& path) { return LoadScene(SceneFile::Read(path)); }

void EngineAccess::RemoveScene(Scene* scene) {
  auto& s = State();
  auto it = std::find_if(s.scenes.begin(), s.scenes.end(), [&](auto& p) { return p.get() == scene; });
  if (it == s.scenes.end()) return;
  // Ownership moves before the erase, which then drops only an empty pointer; the scene keeps its
  // address for objects that still refer to it.
  s.unloading.push_back(std::move(*it));
  s.scenes.erase(it);
  if (s.activeScene == scene) {
    s.activeScene = nullptr;
    // The first remaining non-persistent scene in list order takes over. If there is none, the
    // pointer stays null until ActiveScene makes a new scene.
    for (auto& other : s.scenes)
      if (!other->persistent_) {
        s.activeScene = other.get();
        break;
      }
  }
}

void SceneManager::UnloadScene(Scene* scene) {
  if (!scene || !scene->loaded_) return;
  if (scene->persistent_) {
    Log::Error("UnloadScene: the persistent scene is never unloaded");
    return;
  }
  // Cleared before anything is destroyed, so a second call for the same scene returns at the first
  // check. The loop then runs over a copy, since destroying a root takes it out of roots_.
  scene->loaded_ = false;
  for (SceneObject* root : std::vector<SceneObject*>(scene->roots_)) Destroy(root);
  EngineAccess::RemoveScene(scene);
}

Scene* SceneManager::GetSceneByName(std::string_view name) {
  for (auto& scene : State().scenes)
    if (scene->name_ == name) return scene.get();
  return nullptr;
}

std::vector<Scene*> SceneManager::LoadedScenes() {
  std::vector<Scene*> list;
  for (auto& scene : State().scenes) list.push_back(scene.get());
  return list;
}

Scene* SceneManager::PersistentScene() {
  auto& s = State();
  if (!s.persistentScene) {
    s.scenes.push_back(std::unique_ptr<Scene>(new Scene("DontDestroyOnLoad")));
    s.persistentScene = s.scenes.back().get();
    // This flag keeps the scene out of LoadScene's unload list and makes SetActiveScene and
    // UnloadScene refuse it.
    s.persistentScene->persistent_ = true;
  }
  return s.persistentScene;
}

}  // namespace skiff::engine
