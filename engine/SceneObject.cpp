// Scene objects: creation, activation, components and destruction. Destroying an object first
// runs OnDisable over its whole subtree, then OnDestroy, and only then frees anything, so hooks
// may still look at their parents, children and siblings.
#include "engine/SceneObject.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/EngineState.h"
#include "engine/Log.h"
#include "engine/Reflection.h"
#include "engine/Scene.h"

namespace skiff::engine {
namespace {

// Manages the object tree: parents delete their children, objects own their components, and scenes
// list the roots without owning them. Activation and destruction first list the subtree, parents
// before children, then change flags on all of it, and only then call hooks. Hooks can add or
// destroy objects and components while these loops run, so the code walks snapshots of Refs, or
// uses destroying_ to block an early free. DestroyObject ends by deleting the object itself.
void CollectSubtree(SceneObject& object, std::vector<SceneObject*>& out) {
  out.push_back(&object);
  for (Transform* child : object.transform().children()) CollectSubtree(child->sceneObject(), out);
}

// Copies a list as Refs so that hooks may change the original during a loop. An item destroyed
// meanwhile reads as null, so callers test each one.
template <class T>
std::vector<Ref<T>> Snapshot(const std::vector<std::unique_ptr<T>>& list) {
  std::vector<Ref<T>> refs;
  refs.reserve(list.size());
  for (auto& item : list) refs.emplace_back(item.get());
  return refs;
}

}  // namespace

SceneObject::SceneObject(std::string name) : Object(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() {
  // Children first, so each child's components go before the parent's.
  std::vector<Transform*> children;
  // Emptying the list first and clearing each child's parent_ leaves no links between parent and
  // child while the children are deleted.
  children.swap(transform_.children_);
  for (Transform* child : children) {
    child->parent_ = nullptr;
    delete &child->sceneObject();
  }
  while (!components_.empty()) components_.pop_back();
}

SceneObject* SceneObject::Create(std::string name, SceneObject* parent) {
  // The raw pointer is owned by the tree: it is freed by its parent's destructor or by
  // DestroyObject.
  auto* object = new SceneObject(std::move(name));
  if (parent) {
    object->transform_.parent_ = &parent->transform_;
    parent->transform_.children_.push_back(&object->transform_);
    object->scene_ = parent->scene_;
    // Copied from the parent, so a child made under an inactive parent starts inactive without a
    // refresh.
    object->activeInHierarchy_ = parent->activeInHierarchy_;
  } else {
    Scene* scene = SceneManager::ActiveScene();
    object->scene_ = scene;
    scene->AddRoot(object);
  }
  return object;
}

// Places a root in a given scene instead of the active one. SceneFile::Load needs this because its
// new scene is not active while it is being built.
SceneObject* EngineAccess::CreateRoot(std::string name, Scene& scene) {
  auto* object = new SceneObject(std::move(name));
  object->scene_ = &scene;
  scene.AddRoot(object);
  return object;
}

SceneObject* SceneObject::parent() const { return transform_.parent_ ? &transform_.parent_->sceneObject() : nullptr; }

void SceneObject::SetLayer(int layer) {
  // Checked before the assignment, so a rejected value leaves the old layer in place.
  if (layer < 0 || layer > 31)
    throw std::invalid_argument("scene object \"" + name() + "\": layer " + std::to_string(layer) +
                                " is out of range (0 to 31)");
  layer_ = layer;
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  // While Awake is held back only the flag changes; the code that ends the hold runs
  // RefreshHierarchy itself.
  if (State().awakeSuspended == 0) RefreshHierarchy();
}

void SceneObject::RefreshHierarchy() {
  // Flags of the whole subtree first, so a hook sees a consistent hierarchy; then the hooks.
  std::vector<SceneObject*> subtree;
  CollectSubtree(*this, subtree);
  for (SceneObject* o : subtree) {
    SceneObject* p = o->parent();
    // Parents come first in subtree, so p already has its new value. If the parent is switched
    // off, a child with activeSelf_ true still becomes inactive in the hierarchy.
    o->activeInHierarchy_ = o->activeSelf_ && (!p || p->activeInHierarchy_);
  }
  // From here on hooks run and may destroy objects in the list, which would leave raw pointers
  // dangling.
  std::vector<Ref<SceneObject>> objects(subtree.begin(), subtree.end());
  for (auto& ref : objects) {
    SceneObject* o = ref.get();
    if (!o || o->destroying_) continue;
    for (auto& c : Snapshot(o->components_))
      if (c) EngineAccess::Refresh(*c);
  }
}

void SceneObject::SetSceneRecursive(Scene* scene) {
  scene_ = scene;
  for (Transform* child : transform_.children_) child->owner_->SetSceneRecursive(scene);
}

void SceneObject::Attach(std::unique_ptr<Component> component) {
  Component& c = *component;
  components_.push_back(std::move(component));
  EngineAccess::Register(c);
  // While Awake is held back the later RefreshHierarchy does this step. A component added to an
  // object under destruction is never started.
  if (State().awakeSuspended == 0 && !destroying_) EngineAccess::Refresh(c);
}

void SceneObject::RemoveComponent(Component* component) {
  auto it = std::find_if(components_.begin(), components_.end(), [&](auto& c) { return c.get() == component; });
  // Erasing frees the component at once and calls no hook from here. A pointer that is not in the
  // list is ignored.
  if (it != components_.end()) components_.erase(it);
}

Component* SceneObject::AddComponent(std::string_view registeredTypeName) {
  const ComponentType* type = ComponentRegistry::Find(registeredTypeName);
  if (!type || !type->create) {
    Log::Error("AddComponent: no component type registered as \"" + std::string(registeredTypeName) + "\"");
    return nullptr;
  }
  return type->create(*this);
}

Component* SceneObject::GetComponent(std::string_view typeName) const {
  for (auto& c : components_)
    if (c->TypeName() == typeName) return c.get();
  return nullptr;
}

SceneObject* SceneObject::Find(std::string_view childPath) const {
  Transform* t = transform_.Find(childPath);
  return t ? t->owner_ : nullptr;
}

bool SceneObject::SendMessage(std::string_view method, const std::string& argument) {
  bool received = false;
  // Each component still present gets the message, even after one has accepted it; the result
  // tells whether at least one did.
  for (auto& c : Snapshot(components_))
    if (c && ComponentRegistry::CallMethod(*c, method, argument)) received = true;
  return received;
}

void SceneObject::DontDestroyOnLoad() {
  // Scenes list only roots, so calling this on a child moves the whole tree it belongs to.
  SceneObject* root = &transform_.root().sceneObject();
  Scene* persistent = SceneManager::PersistentScene();
  // Without this return a second call would move the tree to the end of the root list and walk it
  // again for nothing.
  if (root->scene_ == persistent) return;
  if (root->scene_) root->scene_->RemoveRoot(root);
  persistent->AddRoot(root);
  root->SetSceneRecursive(persistent);
}

bool SceneObject::persistent() const { return scene_ && scene_->isPersistent(); }

SceneObject* SceneObject::FindByName(std::string_view name) {
  auto& s = State();
  std::vector<Scene*> order;
  if (s.activeScene) order.push_back(s.activeScene);
  for (auto& scene : s.scenes)
    if (scene.get() != s.activeScene) order.push_back(scene.get());
  // First pass: roots active in the hierarchy, over all scenes. An active root "Door" in another
  // scene is therefore found before a nested "Door" in the active scene.
  for (Scene* scene : order)
    for (SceneObject* root : scene->rootObjects())
      if (root->activeInHierarchy_ && !root->IsDestroyRequested() && root->name() == name) return root;
  // Second pass: every object at any depth, inactive ones included, parents before their children.
  for (Scene* scene : order)
    for (SceneObject* root : scene->rootObjects()) {
      std::vector<SceneObject*> subtree;
      CollectSubtree(*root, subtree);
      for (SceneObject* o : subtree)
        if (!o->IsDestroyRequested() && o->name() == name) return o;
    }
  return nullptr;
}

void SceneObject::DestroyObject() {
  // Stops a hook that destroys this object again from running the sequence twice.
  if (destroying_) return;
  std::vector<SceneObject*> subtree;
  CollectSubtree(*this, subtree);
  // Marking everything before the first hook also keeps the raw pointers in subtree valid: a
  // nested DestroyObject on one of these objects returns at once.
  for (SceneObject* o : subtree) {
    o->destroying_ = true;
    for (auto& c : o->components_) c->destroying_ = true;  // a hook cannot free a sibling early
  }
  // Index loops: a hook may add components (they are never started and go with the rest).
  for (SceneObject* o : subtree)
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (c->enabledCalled_) {
        // Cleared before the call, so the component already counts as disabled while OnDisable
        // runs. An exception from the hook is logged and the loop goes on.
        EngineAccess::SetEnabledCalled(*c, false);
        RunLoggingExceptions([&] { c->OnDisable(); });
      }
    }
  for (SceneObject* o : subtree)
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      // A component that was never awake gets no OnDestroy, so the two hooks stay paired.
      if (c->awoken_) RunLoggingExceptions([&] { c->OnDestroy(); });
    }

  // Children made by the hooks above are freed with the rest.
  std::vector<SceneObject*> everything;
  CollectSubtree(*this, everything);
  // The whole tree is marked before any of it is freed, so no part is deleted while another still
  // looks alive.
  for (SceneObject* o : everything) {
    o->MarkGone();
    o->transform_.MarkGone();
    for (auto& c : o->components_) c->MarkGone();
  }
  if (transform_.parent_) {
    // Takes this subtree's count off the ancestors. It has to run while parent_ is still set, as
    // that link leads to them.
    transform_.parent_->CountWatchersUp(-transform_.watchedBelow_);
    // Leaving the parent's list keeps the parent's destructor from deleting this object a second
    // time.
    std::erase(transform_.parent_->children_, &transform_);
  } else if (scene_) {
    scene_->RemoveRoot(this);
  }
  transform_.parent_ = nullptr;
  // The destructor frees the children and components; no member may be touched after this line.
  delete this;
}

}  // namespace skiff::engine
