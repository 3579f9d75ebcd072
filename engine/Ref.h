// Ref<T>: a weak handle to an engine object. It shares the object's control block, so it is
// safe to keep past the object's end: get() answers nullptr and alive() false from the moment the
// destroy takes effect. Two handles are equal when they reach the same live object (or both none).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

#include "engine/Object.h"

namespace skiff::engine {

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) {
    if (object) control_ = static_cast<const Object*>(object)->control();
  }
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : control_(other.control_) {}

  T* get() const {
    static_assert(std::is_base_of_v<Object, T>, "Ref<T> needs T derived from Object");
    if (!control_ || !control_->target) return nullptr;
    return static_cast<T*>(control_->target);
  }
  bool alive() const { return get() != nullptr; }
  explicit operator bool() const { return alive(); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  void reset() { control_.reset(); }

  template <class U>
  bool operator==(const Ref<U>& other) const {
    return get() == other.get();
  }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  bool operator==(const T* object) const { return get() == object; }

 private:
  template <class U>
  friend class Ref;
  std::shared_ptr<detail::ObjectControl> control_;
};

template <class T>
Ref(T*) -> Ref<T>;

template <class T>
void Destroy(const Ref<T>& ref) {
  Destroy(static_cast<Object*>(ref.get()));
}
template <class T>
void DestroyImmediate(const Ref<T>& ref) {
  DestroyImmediate(static_cast<Object*>(ref.get()));
}

}  // namespace skiff::engine
