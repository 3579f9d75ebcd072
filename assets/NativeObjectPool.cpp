/*
 * Objects wait here in one stack per class key, and the one pushed last is handed out first. Going
 * in, an object gets OnDispose; coming out with arguments, it gets OnRefresh and then OnCreate.
 * When no idle object is left, the untyped pop falls back on a factory remembered by an earlier
 * typed call.
 */
#include "assets/NativeObjectPool.h"

namespace skiff {

std::map<std::size_t, NativeObjectPool::Stack>& NativeObjectPool::Map() {
  static std::map<std::size_t, Stack> map;
  return map;
}

std::unordered_map<std::size_t, std::function<std::shared_ptr<IRecycle>(const ObjectArgs&)>>&
NativeObjectPool::Factories() {
  static std::unordered_map<std::size_t, std::function<std::shared_ptr<IRecycle>(const ObjectArgs&)>> factories;
  return factories;
}

void NativeObjectPool::push(std::shared_ptr<IRecycle> obj) {
  if (!obj) return;
  // typeid on a dereferenced polymorphic object gives its run-time class, so an Entitiy pushed
  // through an IRecycle pointer is filed under Entitiy.
  const IRecycle& object = *obj;
  const auto key = Key(typeid(object));
  PushUnder(key, std::move(obj));
}

void NativeObjectPool::PushUnder(std::size_t key, std::shared_ptr<IRecycle> obj) {
  if (!obj) return;
  obj->OnDispose();
  Map()[key].push(std::move(obj));
}

std::shared_ptr<IRecycle> NativeObjectPool::TakeTop(std::size_t key, const ObjectArgs* args) {
  auto it = Map().find(key);
  if (it == Map().end() || it->second.empty()) return nullptr;
  auto obj = it->second.top();
  it->second.pop();
  if (args) obj->OnRefresh(*args);
  return obj;
}

void NativeObjectPool::RemoveIfEmpty(std::size_t key) {
  auto it = Map().find(key);
  if (it != Map().end() && it->second.empty()) Map().erase(it);
}

std::shared_ptr<IRecycle> NativeObjectPool::pop(const std::type_info& type, const ObjectArgs& args) {
  const auto key = Key(type);
  if (auto reused = TakeTop(key, &args)) {
    reused->OnCreate();
    RemoveIfEmpty(key);
    return reused;
  }
  auto factory = Factories().find(key);
  if (factory == Factories().end()) return nullptr;
  auto made = factory->second(args);
  made->OnCreate();
  return made;
}

// Drops the pool's shares without another OnDispose; false means the class had no stack.
bool NativeObjectPool::clear(const std::type_info& type) { return Map().erase(Key(type)) > 0; }

void NativeObjectPool::clearAll() { Map().clear(); }

}  // namespace skiff
