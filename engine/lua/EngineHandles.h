// Engine objects cross as weak handles.
//
// A pointer to anything derived from engine::Object is held in Lua through engine::Ref, so once
// the object is destroyed the userdata reads as gone: IsNull(obj) and obj:IsAlive() say so,
// passing it to the host gives nullptr, and using its members is an error that names the class,
// never a dangling access.
#pragma once

#include <concepts>

#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/lua/Stack.h"

namespace skiff::engine::lua {

template <class T>
struct WeakObjectHolder final : Holder {
  WeakObjectHolder(const TypeInfo* t, T* object, bool mostDerived)
      : Holder(t), ref(object), mostDerived_(mostDerived) {}
  void* Get() override {
    T* p = ref.get();
    if (p == nullptr) return nullptr;
    return mostDerived_ ? dynamic_cast<void*>(p) : static_cast<void*>(p);
  }
  bool CanExpire() const override { return true; }
  engine::Ref<T> ref;

 private:
  bool mostDerived_;
};

template <class T>
requires std::derived_from<T, engine::Object>
struct HandleTraits<T> {
  static Holder* New(lua_State* L, T* object, const TypeInfo* type, void*) {
    return NewBox<WeakObjectHolder<T>>(L, 0, type, object, type != &TypeOf<T>());
  }
};

template <class T>
struct Stack<engine::Ref<T>> {
  static void Push(lua_State* L, const engine::Ref<T>& ref) { PushPointer(L, ref.get()); }
  static bool Is(lua_State* L, int i) { return Stack<T*>::Is(L, i); }
  static engine::Ref<T> Get(lua_State* L, int i) { return engine::Ref<T>(ObjectAt<T>(L, i)); }
  static std::string Name() { return Stack<T*>::Name(); }
};

}  // namespace skiff::engine::lua
