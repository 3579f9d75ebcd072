// Component state changes. Awake/OnEnable/OnDisable all come from one idempotent refresh that
// compares what ran with what the component's state now asks for, so activation, enabling and
// destruction cannot run a hook twice or skip one.
#include "engine/Component.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <typeindex>

#include "engine/EngineState.h"
#include "engine/Reflection.h"

namespace skiff::engine {
namespace {
// Owner handed to the next Component constructor on this thread; null outside BeginConstruct and
// EndConstruct, which is how a component made any other way is caught.
thread_local SceneObject* constructingOwner = nullptr;

const std::string& DemangledName(const std::type_info& type) {
  static std::map<std::type_index, std::string> names;
  auto it = names.find(type);
  if (it != names.end()) return it->second;
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  // Map nodes don't move on insertion, so references returned earlier stay valid as names are
  // added.
  return names.emplace(type, std::move(name)).first->second;
}
}  // namespace

// The returned previous owner must go back through EndConstruct, so that constructions can nest.
SceneObject* SceneObject::BeginConstruct() { return std::exchange(constructingOwner, this); }
void SceneObject::EndConstruct(SceneObject* previous) { constructingOwner = previous; }

Component::Component() : sceneObject_(constructingOwner) {
  if (!sceneObject_) throw std::logic_error("components are made by SceneObject::AddComponent");
  constructingOwner = nullptr;  // members built by this constructor are not ours
}

Component::~Component() { EngineAccess::Unregister(*this); }

Transform& Component::transform() const { return sceneObject_->transform(); }
const std::string& Component::name() const { return sceneObject_->name(); }
void Component::SetName(std::string name) { sceneObject_->SetName(std::move(name)); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // While awakeSuspended is nonzero only the flag changes, and no hook runs from here.
  if (State().awakeSuspended == 0) EngineAccess::Refresh(*this);
}

bool Component::isActiveAndEnabled() const { return enabled_ && sceneObject_->activeInHierarchy(); }

std::string_view Component::TypeName() const {
  if (const ComponentType* type = ComponentRegistry::Find(typeid(*this))) return type->name;
  return DemangledName(typeid(*this));
}

void Component::DestroyObject() {
  if (destroying_) return;
  // Set before any hook runs: a hook that destroys this component again returns above, and Refresh
  // ignores it from here on.
  destroying_ = true;
  if (enabledCalled_) {
    EngineAccess::SetEnabledCalled(*this, false);
    RunLoggingExceptions([&] { OnDisable(); });
  }
  // OnDestroy pairs with Awake, so a component that never woke goes without either hook.
  if (awoken_) RunLoggingExceptions([&] { OnDestroy(); });
  MarkGone();
  sceneObject_->RemoveComponent(this);  // frees this
}

void EngineAccess::Register(Component& c) {
  auto& s = State();
  // Taken before the push, so it is the index the component is about to get; componentFlags must
  // grow in step with components.
  c.slot_ = s.components.size();
  s.components.push_back(&c);
  s.componentFlags.push_back(SlotFlags(c));
  s.pendingStart.push_back(&c);
}

void EngineAccess::Unregister(Component& c) {
  auto& s = State();
  // The slot may no longer be ours, as Reset empties the table, so the entry is checked before it
  // is cleared.
  if (c.slot_ < s.components.size() && s.components[c.slot_] == &c) {
    // Nulling instead of erasing keeps the other slots' indices valid for a phase that is walking
    // the table.
    s.components[c.slot_] = nullptr;
    s.componentFlags[c.slot_] = 0;
    s.componentsHaveHoles = true;
  }
  // RunStarts has already nulled the entry of a started component, so only unstarted ones need the
  // search.
  if (!c.started_) std::replace(s.pendingStart.begin(), s.pendingStart.end(), &c, static_cast<Component*>(nullptr));
}

void EngineAccess::Refresh(Component& c) {
  if (c.destroying_) return;
  const bool live = c.sceneObject_->activeInHierarchy();
  if (live && !c.awoken_) {
    c.awoken_ = true;
    Ref<Component> self(&c);
    RunLoggingExceptions([&] { c.Awake(); });
    if (!self) return;  // Awake destroyed it
  }
  // Read afresh instead of reusing live, since Awake may have disabled the component or
  // deactivated its object.
  const bool shouldBeEnabled = c.awoken_ && c.enabled_ && c.sceneObject_->activeInHierarchy() && !c.destroying_;
  if (shouldBeEnabled && !c.enabledCalled_) {
    // The flag changes before the hook. If OnEnable calls SetEnabled(false), the nested Refresh
    // then sees enabledCalled_ true and runs OnDisable; set afterwards, the component would stay
    // live while disabled.
    SetEnabledCalled(c, true);
    RunLoggingExceptions([&] { c.OnEnable(); });
  } else if (!shouldBeEnabled && c.enabledCalled_) {
    SetEnabledCalled(c, false);
    RunLoggingExceptions([&] { c.OnDisable(); });
  }
}

}  // namespace skiff::engine
