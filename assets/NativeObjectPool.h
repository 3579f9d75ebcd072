// NativeObjectPool: plain objects reused instead of made anew, one stack per class.
//
// The key of a stack is the hash of the class's type identity. The typed push files an object
// under its type argument, the untyped push under its run-time class, and a pop takes only from
// the stack of the class it names; a stack emptied by a pop leaves the map. Objects are held by
// shared pointers: whoever popped one owns a share until it is pushed back. A class is made
// by its parameterless constructor, or by a constructor taking the argument list where a call
// carries one. The untyped pop can make only classes the pool has met through a typed call.
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stack>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "assets/IRecycle.h"
#include "engine/Callback.h"

namespace skiff {

class NativeObjectPool {
 public:
  using Stack = std::stack<std::shared_ptr<IRecycle>>;

  template <class T>
  static void Initialize(int capacity) {
    for (int i = 0; i < capacity; ++i) push<T>(std::make_shared<T>());
  }
  template <class T>
  static void Initialize(int capacity, const ObjectArgs& args) {
    for (int i = 0; i < capacity; ++i) push<T>(std::make_shared<T>(args));
  }

  template <class T>
  static void push(std::shared_ptr<T> obj) {
    RememberFactory<T>();
    PushUnder(Key<T>(), std::move(obj));
  }
  static void push(std::shared_ptr<IRecycle> obj);

  template <class T>
  static std::shared_ptr<T> pop() {
    RememberFactory<T>();
    if (auto reused = TakeTop(Key<T>(), nullptr)) {
      reused->OnCreate();
      RemoveIfEmpty(Key<T>());
      return std::static_pointer_cast<T>(reused);
    }
    auto made = std::make_shared<T>();
    made->OnCreate();
    return made;
  }

  template <class T>
  static std::shared_ptr<T> pop(const Callback<std::shared_ptr<T>>& callBack, const ObjectArgs& args) {
    RememberFactory<T>();
    const std::size_t key = Key<T>();
    if (auto reused = TakeTop(key, &args)) {
      auto typed = std::static_pointer_cast<T>(reused);
      if (!typed->OnCreate()) {
        Map()[key].push(reused);  // straight back, without OnDispose
        return typed;
      }
      RemoveIfEmpty(key);
      callBack(typed);
      return typed;
    }
    auto made = std::make_shared<T>(args);
    if (!made->OnCreate()) {
      push<T>(made);
      return made;
    }
    callBack(made);
    return made;
  }

  static std::shared_ptr<IRecycle> pop(const std::type_info& type, const ObjectArgs& args);

  template <class T>
  static bool clear() {
    return clear(typeid(T));
  }
  static bool clear(const std::type_info& type);
  static void clearAll();

  // The stacks by type key; for inspection.
  static std::map<std::size_t, Stack>& ObjectPoolMap() { return Map(); }
  template <class T>
  static std::size_t Key() {
    return std::type_index(typeid(T)).hash_code();
  }
  static std::size_t Key(const std::type_info& type) { return std::type_index(type).hash_code(); }
  // Idle objects of a class (0 when it has no stack).
  template <class T>
  static std::size_t IdleCount() {
    auto it = Map().find(Key<T>());
    return it == Map().end() ? 0 : it->second.size();
  }

 private:
  static std::map<std::size_t, Stack>& Map();
  static std::unordered_map<std::size_t, std::function<std::shared_ptr<IRecycle>(const ObjectArgs&)>>& Factories();
  template <class T>
  static void RememberFactory() {
    if constexpr (std::is_constructible_v<T, const ObjectArgs&>)
      Factories().try_emplace(Key<T>(), [](const ObjectArgs& args) { return std::make_shared<T>(args); });
    else if constexpr (std::is_default_constructible_v<T>)
      Factories().try_emplace(Key<T>(), [](const ObjectArgs&) { return std::make_shared<T>(); });
  }
  static void PushUnder(std::size_t key, std::shared_ptr<IRecycle> obj);
  // Pops the top of the key's stack (OnRefresh(args) first when args are given); nullptr when none.
  static std::shared_ptr<IRecycle> TakeTop(std::size_t key, const ObjectArgs* args);
  static void RemoveIfEmpty(std::size_t key);
};

}  // namespace skiff
