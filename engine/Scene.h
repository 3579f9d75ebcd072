// Scenes: named sets of root objects. One scene is active (new roots go there); a persistent
// scene holds what DontDestroyOnLoad moved out. LoadScene builds the new scene from a scene file,
// makes it active and unloads every other loaded scene except the persistent one: their objects
// are destroyed at the end of the frame (the same rule as Destroy), so a component that loads a
// scene from its own Update finishes that call safely.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace skiff::engine {

class SceneObject;

class Scene {
 public:
  const std::string& name() const { return name_; }
  const std::vector<SceneObject*>& rootObjects() const { return roots_; }
  bool isLoaded() const { return loaded_; }
  bool isPersistent() const { return persistent_; }

 private:
  friend class SceneObject;
  friend class Transform;
  friend struct SceneManager;
  friend struct EngineAccess;

  explicit Scene(std::string name) : name_(std::move(name)) {}
  void AddRoot(SceneObject* object);
  void RemoveRoot(SceneObject* object);

  std::string name_;
  std::vector<SceneObject*> roots_;
  bool loaded_ = true;
  bool persistent_ = false;
};

struct SceneManager {
  // Never null: an empty scene named "Untitled" is made when none is loaded.
  static Scene* ActiveScene();
  static void SetActiveScene(Scene* scene);
  // Adds an empty loaded scene without changing the active one.
  static Scene* CreateScene(std::string name);
  // Replaces the active scene (and every other non-persistent loaded scene). Throws
  // SceneFileError for an unreadable or malformed file; nothing is unloaded then.
  static Scene* LoadScene(const nlohmann::json& sceneFile);
  static Scene* LoadScene(const std::filesystem::path& path);
  static Scene* LoadScene(const char* path) { return LoadScene(std::filesystem::path(path)); }
  static Scene* LoadScene(const std::string& path) { return LoadScene(std::filesystem::path(path)); }
  // Destroys the scene's objects at the end of the frame; the persistent scene is refused.
  static void UnloadScene(Scene* scene);
  static Scene* GetSceneByName(std::string_view name);
  static std::vector<Scene*> LoadedScenes();  // persistent scene included, if it exists
  static Scene* PersistentScene();            // made on first use, named "DontDestroyOnLoad"
};

}  // namespace skiff::engine
