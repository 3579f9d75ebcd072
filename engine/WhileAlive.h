// WhileAlive(object, &T::Member): a callback that calls the member while the object lives and
// does nothing once it is destroyed. It is what a component hands to downloads, timers and event
// lists that may call back after its end. The object is held through a weak handle, so the
// callback never reaches a destroyed object; like FromFunction, its identity is the made callback.
#pragma once

#include "engine/Callback.h"
#include "engine/Ref.h"

namespace skiff {

template <class T, class... Args>
Callback<Args...> WhileAlive(T* object, void (T::*member)(Args...)) {
  return Callback<Args...>::FromFunction([ref = engine::Ref<T>(object), member](Args... args) {
    if (T* live = ref.get()) (live->*member)(std::forward<Args>(args)...);
  });
}

}  // namespace skiff
