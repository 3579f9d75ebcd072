/*
 * Reuses scene objects made from one template per pool, with a manager that finds pools by asset
 * name. A pop ensures the template, takes an idle object or makes one, then lists it as used; a
 * push parks it and moves it back to the idle list. Both lists hold handles, since objects can be
 * destroyed behind the pool's back. The pool holds a single counted reference for its template,
 * given back on disposal.
 */
#include "assets/SceneObjectPool.h"

#include <algorithm>

#include "assets/AssetBundleManager.h"
#include "assets/ResourcesMgr.h"
#include "assets/formats/AssetRecord.h"
#include "core/StringExtensions.h"
#include "engine/Log.h"
#include "engine/bundle/Assets.h"

namespace skiff {

using engine::Ref;
using engine::SceneObject;

// The template is loaded by assetName but unloaded by resName, so both must stand for the same
// record.
SceneObjectPool::SceneObjectPool(std::string asset, std::string res, int limit, ObjectCallback pop, ObjectCallback push)
    : assetName(std::move(asset)),
      resName(std::move(res)),
      beforePop(std::move(pop)),
      beforePush(std::move(push)),
      poolLimit(limit) {}

SceneObjectPool::~SceneObjectPool() { Dispose(); }

// Entries whose object was destroyed elsewhere stay listed until a pop or clear drops them, so the
// list's size alone would count too many.
int SceneObjectPool::Count() const {
  return static_cast<int>(std::count_if(m_pool.begin(), m_pool.end(), [](const Held& i) { return i.handle.alive(); }));
}

int SceneObjectPool::UsedCount() const {
  return static_cast<int>(std::count_if(m_used.begin(), m_used.end(), [](const Held& h) { return h.handle.alive(); }));
}

// ---------------------------------------------------------------- template

void SceneObjectPool::KeepTemplate(std::shared_ptr<engine::SceneObjectTemplate> loaded) {
  if (!loaded) return;
  if (m_source) {
    // A second load raced the first: one reference is enough.
    AssetBundleManager::Instance().UnloadAsset(resName);
    return;
  }
  m_source = std::move(loaded);
}

void SceneObjectPool::ForgetTemplate() {
  // The held template stands for the one reference this pool owes, so a second call finds none and
  // unloads nothing.
  if (!m_source) return;
  m_source.reset();
  AssetBundleManager::Instance().UnloadAsset(resName);
}

engine::Task<> SceneObjectPool::EnsureTemplateAsync() {
  if (m_source) co_return;
  auto self = weak_from_this().lock();  // the pool outlives the load even if the manager drops it
  KeepTemplate(co_await ResourcesMgr::LoadSceneObjectAsync(assetName));
}

void SceneObjectPool::EnsureTemplate() {
  if (!m_source) KeepTemplate(ResourcesMgr::LoadSceneObject(assetName));
}

engine::Task<> SceneObjectPool::WarmUp() { co_await EnsureTemplateAsync(); }

// ---------------------------------------------------------------- pops

SceneObject* SceneObjectPool::TakeIdle() {
  // Takes from the back and discards dead entries on the way: with A below a destroyed object, the
  // dead entry is dropped and A is returned.
  while (!m_pool.empty()) {
    SceneObject* obj = m_pool.back().handle.get();
    m_pool.pop_back();
    if (obj) return obj;
  }
  return nullptr;
}

SceneObject* SceneObjectPool::Instantiate() {
  if (!m_source) return nullptr;
  // Bypasses ResourcesMgr's instance tables, so destroying such an object gives back no reference;
  // the template's count covers them all.
  SceneObject* obj = m_source->Instantiate();
  if (obj) obj->SetName(assetName);
  return obj;
}

void SceneObjectPool::SpendBudget() {
  // Stops at INT_MIN because decrementing further would be signed overflow, which is undefined.
  if (poolLimit > INT_MIN) --poolLimit;
}

SceneObject* SceneObjectPool::TakeOrMakeLimited() {
  if (SceneObject* idle = TakeIdle()) return idle;
  // Only a miss spends budget, and it is spent before the test. With poolLimit 3 and nothing idle,
  // two calls leave 2 and 1 and make an object each; the third leaves 0 and returns null.
  SpendBudget();
  return poolLimit >= 1 ? Instantiate() : nullptr;
}

SceneObject* SceneObjectPool::TakeOrMakeUnlimited() {
  if (SceneObject* idle = TakeIdle()) return idle;
  return Instantiate();
}

// Listed as handed out before the callbacks run, so a callback that pushes the object straight
// back leaves it idle and not also "used".
void SceneObjectPool::HandOut(SceneObject* obj) {
  // With UseHide the object was parked while still active, so there is nothing to switch on.
  if (!UseHide) obj->SetActive(true);
  m_used.push_back({obj, Ref<SceneObject>(obj)});
  beforePop(obj);
}

engine::Task<SceneObject*> SceneObjectPool::popAsync() {
  auto self = weak_from_this().lock();
  co_await EnsureTemplateAsync();
  SceneObject* obj = TakeOrMakeLimited();
  if (obj) HandOut(obj);
  co_return obj;
}

// Ignores the budget, unlike the task form, so popFail here means that no object could be made
// from the template.
void SceneObjectPool::popAsync(ObjectCallback popSucc, Action popFail) {
  [](SceneObjectPool* pool, std::shared_ptr<SceneObjectPool> keep, ObjectCallback succ, Action fail) -> engine::Task<> {
    co_await pool->EnsureTemplateAsync();
    SceneObject* obj = pool->TakeOrMakeUnlimited();
    if (!obj) {
      fail();
      co_return;
    }
    // beforePop runs inside HandOut and may destroy the object. The handle detects that, and then
    // neither callback is called.
    Ref<SceneObject> handle(obj);
    pool->HandOut(obj);
    if (handle.alive()) succ(obj);
    (void)keep;
  }(this, weak_from_this().lock(), std::move(popSucc), std::move(popFail))
                                                                                                            .Forget();
}

void SceneObjectPool::pop(ObjectCallback popSucc, Action popFail) {
  EnsureTemplate();
  SceneObject* obj = TakeOrMakeLimited();
  // Reached both when the template is missing and when the budget is used up.
  if (!obj) {
    popFail();
    return;
  }
  Ref<SceneObject> handle(obj);
  HandOut(obj);
  if (handle.alive()) popSucc(obj);
}

SceneObject* SceneObjectPool::pop() {
  EnsureTemplate();
  SceneObject* obj = TakeOrMakeUnlimited();
  if (obj) HandOut(obj);
  return obj;
}

bool SceneObjectPool::CheckLimit() {
  // Asking costs a unit too: with poolLimit 1 and nothing idle, the first call leaves 0 and
  // returns true, the next leaves -1 and returns false.
  SpendBudget();
  return poolLimit >= 0 || Count() > 0;
}

// ---------------------------------------------------------------- push and clear

void SceneObjectPool::push(SceneObject* obj) {
  if (obj == nullptr) return;
  // Pushing an idle object again does nothing. The handle is compared as well, because a new
  // object may sit at the address of a destroyed one.
  for (const Held& idle : m_pool)
    if (idle.address == obj && idle.handle.get() == obj) return;
  if (UseHide) {
    obj->transform().SetParent(SceneObjectPoolMgr::HideRoot());
    obj->transform().SetPosition(SceneObjectPoolMgr::hidePos);
  } else {
    obj->SetActive(false);
  }
  // Runs before the object is listed as idle, so a pop made inside the callback cannot hand out
  // this same object.
  beforePush(obj);
  m_pool.push_back({obj, Ref<SceneObject>(obj)});
  auto used = std::find_if(m_used.begin(), m_used.end(),
                           [obj](const Held& h) { return h.address == obj && h.handle.get() == obj; });
  // The last entry fills the gap, so the used list keeps no order. An object the pool never handed
  // out is simply added to the idle ones.
  if (used != m_used.end()) {
    *used = std::move(m_used.back());
    m_used.pop_back();
  }
}

void SceneObjectPool::Clear(bool) {
  // Both lists are emptied before anything is destroyed, so a push or pop triggered by a destroy
  // cannot disturb the loops. Objects still handed out are destroyed too.
  auto idle = std::move(m_pool);
  auto used = std::move(m_used);
  m_pool.clear();
  m_used.clear();
  for (const Held& entry : used)
    if (SceneObject* obj = entry.handle.get()) ResourcesMgr::Destroy(obj);
  for (const Held& entry : idle)
    if (SceneObject* obj = entry.handle.get()) ResourcesMgr::Destroy(obj);
}

void SceneObjectPool::Dispose() {
  // Instances go before the template they came from. The destructor calls this again, which finds
  // empty lists and no template.
  Clear(true);
  ForgetTemplate();
}

// ---------------------------------------------------------------- manager

std::map<std::string, std::shared_ptr<SceneObjectPool>>& SceneObjectPoolMgr::Pools() {
  // Never destroyed: a pool's disposal talks to the bundle manager, which may be gone at exit.
  static auto* pools = new std::map<std::string, std::shared_ptr<SceneObjectPool>>();
  return *pools;
}

namespace {
Ref<engine::Transform>& HideRootHandle() {
  static Ref<engine::Transform> root;
  return root;
}
}  // namespace

engine::Transform* SceneObjectPoolMgr::HideRoot() {
  // A root that has been destroyed leaves a dead handle, and the next call builds a new one.
  // DontDestroyOnLoad keeps it, and the objects parked under it, across scene loads.
  if (engine::Transform* root = HideRootHandle().get()) return root;
  SceneObject* made = SceneObject::Create("PoolHideRoot");
  made->transform().SetPosition(hidePos);
  made->DontDestroyOnLoad();
  HideRootHandle() = Ref<engine::Transform>(&made->transform());
  return &made->transform();
}

std::shared_ptr<SceneObjectPool> SceneObjectPoolMgr::Create(const std::string& asset, int limit,
                                                            SceneObjectPool::ObjectCallback pop,
                                                            SceneObjectPool::ObjectCallback push) {
  if (Unnamed(asset)) return nullptr;
  // An existing pool is returned as it is; the limit and callbacks passed this time are ignored.
  if (auto it = Pools().find(asset); it != Pools().end()) return it->second;
  if (!AssetRecordMgr::CheckAssetName(asset, ".prefab", resName)) return nullptr;
  auto pool = std::make_shared<SceneObjectPool>(asset, resName, limit, std::move(pop), std::move(push));
  Pools()[asset] = pool;
  return pool;
}

std::shared_ptr<SceneObjectPool> SceneObjectPoolMgr::Get(const std::string& asset, int limit) {
  if (Unnamed(asset)) return nullptr;
  if (auto it = Pools().find(asset); it != Pools().end()) return it->second;
  return Create(asset, limit);
}

void SceneObjectPoolMgr::Clear(const std::string& name) {
  // Empties the pool but keeps it registered with its template, so the next pop need not load
  // again.
  if (auto it = Pools().find(name); it != Pools().end()) it->second->Clear(true);
}

void SceneObjectPoolMgr::Dispose(const std::string& name) {
  auto it = Pools().find(name);
  if (it == Pools().end()) return;
  // The local share keeps the pool alive after the erase, and disposal runs when the name no
  // longer leads to it.
  auto pool = it->second;
  Pools().erase(it);
  pool->Dispose();
}

void SceneObjectPoolMgr::Push(const std::string& name, SceneObject* obj) {
  auto it = Pools().find(name);
  if (it == Pools().end()) {
    engine::Log::Error(StringExtensions::Format("PushError:{0}", name));
    return;
  }
  it->second->push(obj);
}

void SceneObjectPoolMgr::ClearAll() {
  // Moved out first, so a lookup made during disposal works on the emptied map and not on the one
  // being walked.
  auto pools = std::move(Pools());
  Pools().clear();
  for (auto& [name, pool] : pools) pool->Dispose();
}

void SceneObjectPool::AbandonForTests() {
  // Drops handles and template without destroying or unloading anything, which leaves the
  // destructor's Dispose with no work.
  m_pool.clear();
  m_used.clear();
  m_source.reset();
}

void SceneObjectPoolMgr::ResetForTests() {
  // Must precede the clear, since clearing runs the pool destructors, which would otherwise call
  // the bundle manager.
  for (auto& [name, pool] : Pools()) pool->AbandonForTests();
  Pools().clear();
  HideRootHandle() = Ref<engine::Transform>();
  resName.clear();
}

}  // namespace skiff
