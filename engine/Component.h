// A component: behaviour attached to one scene object, driven by the engine through its hooks.
// Awake runs when the component exists on an object that is active in the hierarchy (at once in
// AddComponent, or when the object first becomes active); OnEnable after Awake and each time it
// becomes enabled and active again; Start once, before its first Update, at the next Start phase;
// Update, LateUpdate and FixedUpdate only while enabled on an active object; OnDisable, then
// OnDestroy, when it goes. Components of inactive objects get no calls. An exception escaping a
// hook is logged and the frame goes on.
#pragma once

#include <string_view>

#include "engine/Object.h"

namespace skiff::engine {

class Gui;
class SceneObject;
class Transform;

class Component : public Object {
 public:
  ~Component() override;

  SceneObject& sceneObject() const { return *sceneObject_; }
  Transform& transform() const;
  // A component carries its object's name.
  const std::string& name() const override;
  void SetName(std::string name) override;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  // Registered name (ComponentRegistry) or, for unregistered types, the C++ type name.
  virtual std::string_view TypeName() const;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool paused) { (void)paused; }
  virtual void OnApplicationFocus(bool focused) { (void)focused; }
  virtual void OnApplicationQuit() {}
  virtual void OnGUI(Gui& gui) { (void)gui; }

 protected:
  // Components are made by SceneObject::AddComponent, which sets the owner before the
  // constructor runs: sceneObject() already works inside a constructor.
  Component();
  void DestroyObject() override;

 private:
  friend class SceneObject;
  friend struct EngineAccess;

  SceneObject* sceneObject_;
  bool enabled_ = true;
  bool awoken_ = false;
  bool enabledCalled_ = false;  // OnEnable ran without a matching OnDisable yet
  bool started_ = false;
  bool destroying_ = false;
  std::size_t slot_ = 0;  // index in the engine's component table
};

}  // namespace skiff::engine
