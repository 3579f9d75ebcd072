// SceneObjectPool and SceneObjectPoolMgr: instantiated scene objects kept for reuse.
//
// A pool holds the instances of one template: idle ones on a stack (switched off, or parked under
// the hidden root at hidePos when UseHide is set), handed-out ones in a list. A pop takes the most
// recently pushed idle object before it instantiates a new one. The template is loaded through the
// resources facade on first need and keeps one counted bundle reference, given back when the pool
// forgets it (Dispose, the manager's Dispose and ClearAll). The limited pops spend the budget
// poolLimit (a pool made with limit N makes at most N - 1 objects through them); the unlimited
// ones never touch it.
//
// Objects are held by weak handles: an object someone else destroyed is skipped, never handed out.
// A push of an object that is already idle here is ignored, so it cannot be handed out twice.
// Two asynchronous loads of the template racing each other keep one reference (the later one is
// given back at once). The manager keeps one pool per bare asset name. Main thread only.
#pragma once

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Callback.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Task.h"

namespace skiff::engine {
class SceneObjectTemplate;
}

namespace skiff {

class SceneObjectPool : public std::enable_shared_from_this<SceneObjectPool> {
 public:
  using ObjectCallback = Callback<engine::SceneObject*>;

  SceneObjectPool(std::string asset, std::string res, int limit, ObjectCallback pop, ObjectCallback push);
  ~SceneObjectPool();
  SceneObjectPool(const SceneObjectPool&) = delete;
  SceneObjectPool& operator=(const SceneObjectPool&) = delete;

  std::string assetName;
  std::string resName;
  ObjectCallback beforePop;
  ObjectCallback beforePush;
  int poolLimit;
  bool UseHide = false;

  // Idle objects (alive ones).
  int Count() const;
  // Handed-out objects not yet pushed back (alive ones).
  int UsedCount() const;
  const std::shared_ptr<engine::SceneObjectTemplate>& sourceSceneObject() const { return m_source; }

  engine::Task<> WarmUp();
  // Limited; null when the budget is spent and nothing is idle, or the template does not load.
  engine::Task<engine::SceneObject*> popAsync();
  // Unlimited; the callbacks run on the main thread when the object is there (at once when the
  // template is loaded already).
  void popAsync(ObjectCallback popSucc, Action popFail);
  // Limited.
  void pop(ObjectCallback popSucc, Action popFail);
  // Unlimited; null when the template does not load.
  engine::SceneObject* pop();
  // Spends one unit of the budget; true when it was not spent yet or an object is idle.
  bool CheckLimit();
  void push(engine::SceneObject* obj);
  // Destroys every handed-out and idle object; the flag has no effect.
  void Clear(bool destroy = false);
  // Clear, then forget the template (giving its bundle reference back).
  void Dispose();
  // Drops objects and template without destroying or giving anything back; for tests.
  void AbandonForTests();

 private:
  engine::Task<> EnsureTemplateAsync();
  void EnsureTemplate();
  void KeepTemplate(std::shared_ptr<engine::SceneObjectTemplate> loaded);
  void ForgetTemplate();
  engine::SceneObject* TakeIdle();
  engine::SceneObject* Instantiate();
  // The limited rule of step 2: one unit of budget for a new instance.
  engine::SceneObject* TakeOrMakeLimited();
  engine::SceneObject* TakeOrMakeUnlimited();
  void HandOut(engine::SceneObject* obj);
  void SpendBudget();

  // Idle objects (top at the back) and handed-out ones. The address beside the handle makes a
  // search a scan of plain pointers; the handle confirms a match is that object, alive.
  struct Held {
    engine::SceneObject* address;
    engine::Ref<engine::SceneObject> handle;
  };
  std::vector<Held> m_pool;
  std::vector<Held> m_used;  // in no particular order
  std::shared_ptr<engine::SceneObjectTemplate> m_source;
};

class SceneObjectPoolMgr {
 public:
  static inline engine::Vector3 hidePos = engine::Vector3::left() * 1000000.0f;
  // Record key found by the last Create.
  static inline std::string resName;

  // Made on first use ("PoolHideRoot", a persistent root at hidePos); made again if destroyed.
  static engine::Transform* HideRoot();

  static std::shared_ptr<SceneObjectPool> Create(const std::string& asset, int limit,
                                                 SceneObjectPool::ObjectCallback pop = nullptr,
                                                 SceneObjectPool::ObjectCallback push = nullptr);
  static std::shared_ptr<SceneObjectPool> Get(const std::string& asset, int limit = INT_MAX);
  static void Clear(const std::string& name);
  static void Dispose(const std::string& name);
  static void Push(const std::string& name, engine::SceneObject* obj);
  static void ClearAll();

  static const std::map<std::string, std::shared_ptr<SceneObjectPool>>& poolDict() { return Pools(); }
  // Forgets every pool (abandoned, see AbandonForTests) and the hidden root; for tests.
  static void ResetForTests();

 private:
  static std::map<std::string, std::shared_ptr<SceneObjectPool>>& Pools();
  static bool Unnamed(const std::string& asset) { return asset.empty() || asset == "0"; }
};

}  // namespace skiff
