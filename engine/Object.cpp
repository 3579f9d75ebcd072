// Object identity, the control block behind Ref<T>, and the three ways to destroy.
#include "engine/Object.h"

#include <atomic>

#include "engine/EngineState.h"
#include "engine/Time.h"

namespace skiff::engine {
namespace {
// Relaxed increments are enough, since the ids only have to differ and order no other memory.
std::atomic<int> nextInstanceId{1};
}

Object::Object(std::string name)
    : name_(std::move(name)),
      instanceId_(nextInstanceId.fetch_add(1, std::memory_order_relaxed)),
      control_(std::make_shared<detail::ObjectControl>()) {
  control_->target = this;
}

// Handles share the block, so clearing it here also covers an object deleted without a destroy
// call.
Object::~Object() { control_->target = nullptr; }

void Object::DestroyObject() { MarkGone(); }

void Destroy(Object* object) {
  // The request flag keeps an object from being queued twice.
  if (!object || !object->IsAlive() || object->destroyRequested_) return;
  object->destroyRequested_ = true;
  State().pendingDestroy.emplace_back(object);
}

void Destroy(Object* object, float delaySeconds) {
  if (!object || !object->IsAlive()) return;
  if (delaySeconds <= 0) return Destroy(object);
  // The request flag stays unset while the delay runs, so a plain Destroy can still queue the
  // object sooner.
  State().delayedDestroy.push_back({Ref<Object>(object), Time::time() + delaySeconds});
}

void DestroyImmediate(Object* object) {
  if (!object || !object->IsAlive()) return;
  // Set before the hooks run, so a Destroy made from inside them returns early.
  object->destroyRequested_ = true;
  object->DestroyObject();
}

}  // namespace skiff::engine
