// Base of everything the engine hands out by handle: scene objects, components, transforms.
// Each object owns a small shared control block that points back at it; Ref<T> keeps the block,
// not the object, so a handle outlives its object and reads as gone once the block is cleared.
// Destroy is deferred to the end of the frame; DestroyImmediate takes effect at once. All of this
// is main-thread only.
#pragma once

#include <memory>
#include <string>

namespace skiff::engine {

class Object;

namespace detail {
struct ObjectControl {
  Object* target = nullptr;
};
}  // namespace detail

class Object {
 public:
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  virtual const std::string& name() const { return name_; }
  virtual void SetName(std::string name) { name_ = std::move(name); }
  int InstanceId() const { return instanceId_; }
  // True until the destroy takes effect (a deferred Destroy keeps it alive to the frame's end).
  bool IsAlive() const { return control_->target != nullptr; }
  // True once Destroy was asked for, whether or not it has taken effect yet.
  bool IsDestroyRequested() const { return destroyRequested_; }

  const std::shared_ptr<detail::ObjectControl>& control() const { return control_; }

 protected:
  explicit Object(std::string name = {});
  // What DestroyImmediate does for this kind of object. The default marks it gone and leaves
  // ownership alone; scene objects and components run their hooks and free themselves.
  virtual void DestroyObject();
  void MarkGone() { control_->target = nullptr; }

 private:
  friend void Destroy(Object*);
  friend void Destroy(Object*, float);
  friend void DestroyImmediate(Object*);

  std::string name_;
  int instanceId_;
  bool destroyRequested_ = false;
  std::shared_ptr<detail::ObjectControl> control_;
};

// At the end of the current frame (or of the next frame when called between frames).
// Destroying a scene object destroys its components and children. Null and gone objects are ignored.
void Destroy(Object* object);
// After delaySeconds of game time, at the end of that frame.
void Destroy(Object* object, float delaySeconds);
// Now: hooks run, handles read as gone, the memory of scene objects and components is freed.
void DestroyImmediate(Object* object);

}  // namespace skiff::engine
