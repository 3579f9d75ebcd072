// Base of the plain managers: one instance per T, made on first use.
//
// Instance() reads the pointer without the lock; only when it is still absent does it take
// syslock, test again and construct. The lock is a scoped guard, so it is released on every
// path, also when T's constructor throws (the exception reaches the caller and nothing is
// stored, so the next call tries again). The instance lives until the process ends: it is
// never destroyed, so no manager can be used after its destructor at shut-down.
// A constructor that asks for its own Instance() would otherwise deadlock; it fails instead.
#pragma once

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace skiff {

template <class T>
class SingletonObject {
 public:
  static T& Instance() {
    if (T* existing = _instance.load(std::memory_order_acquire)) return *existing;
    if (constructing_)
      throw std::logic_error("SingletonObject: Instance() called from the constructor of its own type");
    std::lock_guard<std::mutex> lock(syslock);
    T* current = _instance.load(std::memory_order_relaxed);
    if (current == nullptr) {
      constructing_ = true;
      struct Done {
        ~Done() { constructing_ = false; }
      } done;
      current = new T();
      _instance.store(current, std::memory_order_release);
    }
    return *current;
  }

  // True once the instance exists (does not create it).
  static bool HasInstance() { return _instance.load(std::memory_order_acquire) != nullptr; }

 protected:
  SingletonObject() = default;
  ~SingletonObject() = default;

 private:
  static inline std::atomic<T*> _instance{nullptr};
  static inline std::mutex syslock;
  static inline thread_local bool constructing_ = false;
};

}  // namespace skiff
