// Base of the manager components: one registered instance per T.
//
// The creation hook (Awake) registers the component unless a live instance of T is already
// registered: then it logs "管理器{0}重复添加" with T's short name on the engine's error log and
// destroys the newcomer, the first instance staying registered. The destruction hook
// (OnDestroy) clears the slot only when it holds this very component, so a duplicate's end
// leaves the first instance in place. The slot is a weak handle: it reads as empty once the
// instance is gone, however it went.
//
// Overriders call Singleton<T>::Awake() first and Singleton<T>::OnDestroy() last. A duplicate's
// own Awake continues after the base (its destroy is deferred to the end of the frame);
// IsRegisteredInstance() tells it to skip its own set-up.
#pragma once

#include "core/StringExtensions.h"
#include "core/TypeName.h"
#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Ref.h"

namespace skiff {

template <class T>
class Singleton : public engine::Component {
 public:
  // The registered instance, or nullptr.
  static T* Instance() { return instance_.get(); }

  void Awake() override {
    T* self = static_cast<T*>(this);
    T* current = instance_.get();
    if (current != nullptr && current != self) {
      engine::Log::Error(StringExtensions::Format("管理器{0}重复添加", ShortTypeName<T>()));
      engine::Destroy(this);
      return;
    }
    instance_ = engine::Ref<T>(self);
  }

  bool IsRegisteredInstance() const { return instance_.get() == static_cast<const T*>(this); }

 protected:
  void OnDestroy() override {
    if (IsRegisteredInstance()) instance_.reset();
  }

 private:
  static inline engine::Ref<T> instance_;
};

}  // namespace skiff
