// Scene-object pools over the resources facade: names the manager refuses, one pool per name,
// the budget of the limited pops against the unlimited ones, last-in first-out reuse, parking
// under the hidden root, clearing, and the template's bundle reference.
#include "assets/SceneObjectPool.h"

#include "engine/SceneObject.h"
#include "tests/assets/AssetsFixture.h"

namespace skiff::test {
namespace {

using engine::SceneObject;

class ScenePools : public AssetsFixture {
 protected:
  void SetUp() override {
    AssetsFixture::SetUp();
    SceneObjectPoolMgr::ResetForTests();
    AddHeroBundle("role_1.u");
    AddRecord("Ghost.prefab", "missing_9.u");  // recorded, but no such bundle
    Start();
  }
  void TearDown() override {
    SceneObjectPoolMgr::ResetForTests();
    AssetsFixture::TearDown();
  }

  // One limited pop through the form under test; null when it failed.
  SceneObject* LimitedPop(SceneObjectPool& pool, bool taskForm) {
    if (taskForm) return Run(pool.popAsync());
    SceneObject* got = nullptr;
    bool failed = false;
    pool.pop(SceneObjectPool::ObjectCallback::FromFunction([&](SceneObject* o) { got = o; }),
             Action::FromFunction([&] { failed = true; }));
    EXPECT_EQ(failed, got == nullptr);
    return got;
  }
};

TEST_F(ScenePools, NamesWithoutPoolGiveNull) {
  struct Case {
    const char* name;
    bool viaGet;
  };
  for (const Case c : {Case{"0", false}, Case{"", false}, Case{"0", true}, Case{"", true}, Case{"Missing", false},
                       Case{"Missing", true}}) {
    auto pool = c.viaGet ? SceneObjectPoolMgr::Get(c.name, 5) : SceneObjectPoolMgr::Create(c.name, 5);
    EXPECT_EQ(pool, nullptr) << '"' << c.name << '"' << (c.viaGet ? " via Get" : " via Create");
  }
  EXPECT_TRUE(SceneObjectPoolMgr::poolDict().empty());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ScenePools, OnePoolPerNameTheSecondCreateChangesNothing) {
  int pops = 0;
  auto first = SceneObjectPoolMgr::Create("Hero", 7,
                                          SceneObjectPool::ObjectCallback::FromFunction([&](SceneObject*) { ++pops; }));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->resName, "Hero.prefab");
  EXPECT_EQ(SceneObjectPoolMgr::resName, "Hero.prefab");
  auto second = SceneObjectPoolMgr::Create("Hero", 99, nullptr, nullptr);
  EXPECT_EQ(second, first);
  EXPECT_EQ(SceneObjectPoolMgr::Get("Hero", 1), first);
  EXPECT_EQ(first->poolLimit, 7);
  ASSERT_TRUE(first->pop());
  EXPECT_EQ(pops, 1);
}

TEST_F(ScenePools, LimitThreeGivesTwoObjectsThenFailsUntilOneIsPushed) {
  for (bool taskForm : {false, true}) {
    SCOPED_TRACE(taskForm ? "popAsync()" : "pop(popSucc, popFail)");
    auto pool = std::make_shared<SceneObjectPool>("Hero", "Hero.prefab", 3, nullptr, nullptr);
    SceneObject* a = LimitedPop(*pool, taskForm);
    SceneObject* b = LimitedPop(*pool, taskForm);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_NE(a, b);
    EXPECT_EQ(LimitedPop(*pool, taskForm), nullptr);
    EXPECT_EQ(pool->UsedCount(), 2);
    pool->push(b);
    EXPECT_FALSE(b->activeSelf());
    EXPECT_EQ(LimitedPop(*pool, taskForm), b);
    EXPECT_TRUE(b->activeSelf());
    // The unlimited forms never look at the spent budget.
    EXPECT_TRUE(pool->pop());
    pool->Dispose();
  }
}

TEST_F(ScenePools, CheckLimitSpendsABudgetUnitOfItsOwn) {
  auto pool = std::make_shared<SceneObjectPool>("Hero", "Hero.prefab", 3, nullptr, nullptr);
  EXPECT_TRUE(pool->CheckLimit());        // 2
  EXPECT_TRUE(LimitedPop(*pool, false));  // 1: still makes one
  EXPECT_EQ(pool->poolLimit, 1);
  EXPECT_FALSE(LimitedPop(*pool, false));  // 0
  pool->Dispose();
}

TEST_F(ScenePools, CheckLimitAnswersWhetherBudgetOrAnIdleObjectRemains) {
  auto pool = std::make_shared<SceneObjectPool>("Hero", "Hero.prefab", 1, nullptr, nullptr);
  EXPECT_TRUE(pool->CheckLimit());   // 0 is not yet below zero
  EXPECT_FALSE(pool->CheckLimit());  // -1, nothing idle
  SceneObject* obj = pool->pop();
  pool->push(obj);
  EXPECT_TRUE(pool->CheckLimit());  // -2, but one is idle
  pool->Dispose();
}

TEST_F(ScenePools, IdleObjectsComeBackLastInFirstOutAndADoublePushIsIgnored) {
  auto pool = SceneObjectPoolMgr::Get("Hero");
  std::vector<SceneObject*> made;
  for (int i = 0; i < 3; ++i) made.push_back(pool->pop());
  for (SceneObject* o : made) pool->push(o);
  pool->push(made[0]);  // already idle: not stacked twice
  EXPECT_EQ(pool->Count(), 3);
  EXPECT_EQ(pool->pop(), made[2]);
  EXPECT_EQ(pool->pop(), made[1]);
  EXPECT_EQ(pool->pop(), made[0]);
  EXPECT_NE(pool->pop(), made[0]);
}

TEST_F(ScenePools, AnIdleObjectDestroyedElsewhereIsNeverHandedOut) {
  auto pool = SceneObjectPoolMgr::Get("Hero");
  SceneObject* kept = pool->pop();
  SceneObject* lost = pool->pop();
  pool->push(kept);
  pool->push(lost);
  engine::DestroyImmediate(lost);
  EXPECT_EQ(pool->Count(), 1);
  EXPECT_EQ(pool->pop(), kept);
}

TEST_F(ScenePools, UseHideParksPushedObjectsActiveUnderTheHiddenRoot) {
  auto pool = SceneObjectPoolMgr::Get("Hero");
  pool->UseHide = true;
  SceneObject* obj = pool->pop();
  obj->transform().SetPosition({3, 4, 5});
  pool->push(obj);
  EXPECT_TRUE(obj->activeSelf());
  ASSERT_TRUE(obj->parent());
  EXPECT_EQ(obj->parent()->name(), "PoolHideRoot");
  EXPECT_EQ(obj->transform().position(), (engine::Vector3{-1000000, 0, 0}));
  EXPECT_EQ(SceneObjectPoolMgr::HideRoot()->position(), (engine::Vector3{-1000000, 0, 0}));
  EXPECT_EQ(pool->pop(), obj);
  EXPECT_TRUE(obj->activeSelf());
  EXPECT_EQ(obj->transform().position(), (engine::Vector3{-1000000, 0, 0}));  // not moved back
}

TEST_F(ScenePools, CallbacksSeeEveryHandOutBeforeTheCallersAndEveryTakeBackAfterItIsOff) {
  std::vector<std::string> calls;
  auto pool = SceneObjectPoolMgr::Create("Hero", 10, SceneObjectPool::ObjectCallback::FromFunction([&](SceneObject* o) {
                                           calls.push_back(o->activeSelf() ? "beforePop on" : "beforePop off");
                                         }),
                                         SceneObjectPool::ObjectCallback::FromFunction([&](SceneObject* o) {
                                           calls.push_back(o->activeSelf() ? "beforePush on" : "beforePush off");
                                         }));
  SceneObject* got = nullptr;
  pool->pop(SceneObjectPool::ObjectCallback::FromFunction([&](SceneObject* o) {
              calls.push_back("popSucc");
              got = o;
            }),
            nullptr);
  pool->push(got);
  EXPECT_EQ(calls, (std::vector<std::string>{"beforePop on", "popSucc", "beforePush off"}));
}

TEST_F(ScenePools, ClearDestroysHandedOutAndIdleObjectsAndKeepsThePool) {
  auto pool = SceneObjectPoolMgr::Get("Hero");
  engine::Ref<SceneObject> out(pool->pop());
  engine::Ref<SceneObject> idle(pool->pop());
  pool->push(idle.get());
  SceneObjectPoolMgr::Clear("Hero");
  Step();  // destroys are deferred to the end of the frame
  EXPECT_FALSE(out.alive());
  EXPECT_FALSE(idle.alive());
  EXPECT_EQ(pool->Count(), 0);
  EXPECT_EQ(SceneObjectPoolMgr::Get("Hero"), pool);
  EXPECT_TRUE(pool->sourceSceneObject());
}

TEST_F(ScenePools, TheTemplateHoldsOneBundleReferenceUntilDisposed) {
  auto pool = SceneObjectPoolMgr::Get("Hero");
  EXPECT_EQ(RefCount("role_1.u"), -1000);  // nothing loaded before the first pop
  // Two asynchronous pops race their template loads: one reference is kept.
  auto first = pool->popAsync();
  auto second = pool->popAsync();
  ASSERT_TRUE(Run(first));
  ASSERT_TRUE(Run(second));
  EXPECT_EQ(RefCount("role_1.u"), 1);
  pool->pop();
  EXPECT_EQ(RefCount("role_1.u"), 1);
  SceneObjectPoolMgr::Dispose("Hero");
  EXPECT_EQ(RefCount("role_1.u"), 0);
  EXPECT_FALSE(pool->sourceSceneObject());
  EXPECT_TRUE(SceneObjectPoolMgr::poolDict().empty());
  EXPECT_NE(SceneObjectPoolMgr::Get("Hero"), pool);
}

TEST_F(ScenePools, ClearAllDisposesEveryPool) {
  auto pool = SceneObjectPoolMgr::Get("Hero");
  engine::Ref<SceneObject> out(pool->pop());
  SceneObjectPoolMgr::ClearAll();
  Step();
  EXPECT_FALSE(out.alive());
  EXPECT_TRUE(SceneObjectPoolMgr::poolDict().empty());
  EXPECT_EQ(RefCount("role_1.u"), 0);
}

TEST_F(ScenePools, PushToANameWithoutPoolIsAnErrorAndLeavesTheObject) {
  SceneObject* loose = SceneObject::Create("Loose");
  SceneObjectPoolMgr::Push("Nobody", loose);
  EXPECT_TRUE(Logged("PushError:Nobody"));
  EXPECT_TRUE(loose->activeSelf());
}

TEST_F(ScenePools, ATemplateThatDoesNotLoadFailsEveryPop) {
  auto pool = SceneObjectPoolMgr::Get("Ghost");
  ASSERT_TRUE(pool);
  bool failed = false;
  pool->popAsync(nullptr, Action::FromFunction([&] { failed = true; }));
  for (int i = 0; i < 20 && !failed; ++i) Step();
  EXPECT_TRUE(failed);
  EXPECT_EQ(pool->pop(), nullptr);
  EXPECT_EQ(Run(pool->popAsync()), nullptr);
}

}  // namespace
}  // namespace skiff::test
