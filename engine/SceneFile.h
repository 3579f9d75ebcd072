// The scene and template file: a JSON tree of scene objects with their components and
// serialised fields.
//   object: {"name": "Root", "active": true, "layer": 0,
//            "transform": {"localPosition": {..}, "localRotation": {..}, "localScale": {..}},
//            "components": [{"type": "Launch", "enabled": true, "fields": {...}}],
//            "children": [ object, ... ]}
//   scene:  {"name": "Boot", "objects": [ object, ... ]}
// References are object paths: in a template relative to its root ("" the root itself), in a
// scene starting with a root object's name. A whole tree is built and its fields set before any
// Awake runs, so references may point forward. A malformed file throws SceneFileError naming
// the place, and whatever was built of it is destroyed again; an unknown component type or field
// is skipped with an error line.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace skiff::engine {

class Scene;
class SceneObject;

struct SceneFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SceneFile {
  // Builds a new loaded scene (not made active; SceneManager::LoadScene does that).
  static Scene* Load(const nlohmann::json& sceneFile);
  static Scene* Load(const std::filesystem::path& path);
  static Scene* Load(const char* path) { return Load(std::filesystem::path(path)); }
  static Scene* Load(const std::string& path) { return Load(std::filesystem::path(path)); }
  // Builds one tree under parent (a root of the active scene when null) and returns its root.
  static SceneObject* Instantiate(const nlohmann::json& tree, SceneObject* parent = nullptr);
  // A copy of object's tree (registered components and fields only).
  static SceneObject* Clone(const SceneObject& object, SceneObject* parent = nullptr);

  static nlohmann::json Save(const Scene& scene);
  static nlohmann::json SaveTree(const SceneObject& root);
  // Reads the file as JSON; SceneFileError when unreadable or not JSON.
  static nlohmann::json Read(const std::filesystem::path& path);
};

}  // namespace skiff::engine
