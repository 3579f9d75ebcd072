// A scene object: a named node of a scene with an active flag, a transform and its components.
// It owns its components and, through the transform, its children; the engine frees it only
// through DestroyImmediate (Destroy defers to the end of the frame). Active-in-hierarchy is kept
// up to date on every SetActive/SetParent so the frame loop reads one flag per component.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Transform.h"

namespace skiff::engine {

class Scene;

class SceneObject : public Object {
 public:
  // A root of the active scene, or the last child of parent (in the parent's scene).
  static SceneObject* Create(std::string name, SceneObject* parent = nullptr);
  // The first active root object of that name in the loaded scenes, else the first object of
  // that name anywhere (depth first, active or not). Objects whose destroy is pending are skipped.
  static SceneObject* FindByName(std::string_view name);

  ~SceneObject() override;

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  // The object's layer, 0 to 31 (see Layer.h); new objects are on layer 0. SetLayer throws
  // std::invalid_argument naming the object for a layer out of range and keeps the old one.
  int layer() const { return layer_; }
  void SetLayer(int layer);
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  SceneObject* parent() const;

  template <class T, class... A>
  T* AddComponent(A&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent<T> needs a Component");
    SceneObject* previous = BeginConstruct();
    std::unique_ptr<T> component;
    try {
      component = std::make_unique<T>(std::forward<A>(args)...);
    } catch (...) {
      EndConstruct(previous);
      throw;
    }
    EndConstruct(previous);
    T* raw = component.get();
    Attach(std::move(component));
    return raw;
  }
  // By registered type name; nullptr with an error line for an unknown name.
  Component* AddComponent(std::string_view registeredTypeName);

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> found;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
    return found;
  }
  // This object first, then the children depth first; inactive objects only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* child : transform_.children())
      if (auto* t = child->sceneObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> found;
    CollectInChildren(found, includeInactive);
    return found;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent())
      if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  // By TypeName(): the registered name or the C++ type name.
  Component* GetComponent(std::string_view typeName) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // "a/b" below this object; nullptr when missing.
  SceneObject* Find(std::string_view childPath) const;

  // Calls the method registered under that name (ComponentRegistry Method) on every component
  // of this object that has one; false when none had it.
  bool SendMessage(std::string_view method, const std::string& argument);

  // Moves this object's whole hierarchy (from its root) into the persistent scene, which
  // LoadScene never unloads.
  void DontDestroyOnLoad();
  bool persistent() const;
  Scene* scene() const { return scene_; }

 protected:
  void DestroyObject() override;

 private:
  friend class Transform;
  friend class Component;
  friend class Scene;
  friend struct EngineAccess;

  explicit SceneObject(std::string name);
  SceneObject* BeginConstruct();  // answers the owner being constructed before (nesting)
  static void EndConstruct(SceneObject* previous);
  void Attach(std::unique_ptr<Component> component);
  void RemoveComponent(Component* component);
  template <class T>
  void CollectInChildren(std::vector<T*>& found, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
    for (Transform* child : transform_.children()) child->sceneObject().CollectInChildren(found, includeInactive);
  }
  // Re-derives active-in-hierarchy below (and including) this object and runs the Awake,
  // OnEnable and OnDisable calls the change implies.
  void RefreshHierarchy();
  void SetSceneRecursive(Scene* scene);

  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
  Scene* scene_ = nullptr;
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroying_ = false;
};

}  // namespace skiff::engine
