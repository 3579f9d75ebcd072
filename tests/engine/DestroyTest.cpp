// Destroy and handles: deferred destroy keeps an object until the frame's end, the immediate
// form ends it at once, a delay counts game time, and a Ref reads as gone exactly when the
// object is. Scenes: LoadScene destroys the old scene's objects, persistent ones survive.
#include "engine/Scene.h"
#include "engine/Time.h"
#include "tests/engine/KernelTest.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

class DestroyTest : public KernelTest {};

struct Handles {
  Ref<SceneObject> root, child;
  Ref<Probe> component;
  Ref<Transform> transform;
  bool AllAlive() const { return root && child && component && transform; }
  bool AllGone() const { return !root && !child && !component && !transform && root == nullptr; }
};

Handles MakeTree() {
  auto* root = SceneObject::Create("root");
  auto* child = SceneObject::Create("child", root);
  return {root, child, child->AddComponent<Probe>(), &child->transform()};
}

TEST_F(DestroyTest, DeferredDestroyTakesEffectAtTheEndOfTheFrame) {
  Handles h = MakeTree();
  Destroy(h.root.get());
  EXPECT_TRUE(h.AllAlive());
  EXPECT_TRUE(h.root->IsDestroyRequested());
  EXPECT_EQ(SceneObject::FindByName("root"), nullptr);  // a pending destroy is not found
  Step();
  EXPECT_TRUE(h.AllGone());
  EXPECT_EQ(h.component.get(), nullptr);
  EXPECT_TRUE(SceneManager::ActiveScene()->rootObjects().empty());
}

TEST_F(DestroyTest, ImmediateDestroyEndsObjectChildrenAndComponentsAtOnce) {
  Handles h = MakeTree();
  DestroyImmediate(h.root.get());
  EXPECT_TRUE(h.AllGone());
  DestroyImmediate(h.root.get());  // gone handles are ignored
  Destroy(h.child.get());
  Step();
}

TEST_F(DestroyTest, DestroyingAComponentLeavesItsObject) {
  Handles h = MakeTree();
  Destroy(h.component.get());
  Step();
  EXPECT_FALSE(h.component);
  EXPECT_TRUE(h.child);
  EXPECT_EQ(h.child->GetComponent<Probe>(), nullptr);
}

TEST_F(DestroyTest, DelayedDestroyCountsGameTime) {
  struct Case {
    double timeScale;
    float delay;
    int aliveAfterFrames;  // still alive after this many frames, gone after one more
  };
  for (Case c : {Case{1, 0.25f, 2}, Case{0.5, 0.25f, 4}, Case{1, 0.0f, 0}}) {
    Engine::Instance().Reset();
    Time::SetTimeScale(c.timeScale);
    Ref<SceneObject> o = SceneObject::Create("o");
    Destroy(o.get(), c.delay);
    Step(c.aliveAfterFrames);
    EXPECT_TRUE(o) << "delay " << c.delay << " scale " << c.timeScale;
    Step();
    EXPECT_FALSE(o) << "delay " << c.delay << " scale " << c.timeScale;
  }
}

TEST_F(DestroyTest, HandlesCompareByObject) {
  auto* a = SceneObject::Create("a");
  auto* b = SceneObject::Create("b");
  Ref<SceneObject> a1(a), a2(a), b1(b);
  Ref<Object> asObject = a1;
  EXPECT_TRUE(a1 == a2);
  EXPECT_FALSE(a1 == b1);
  EXPECT_TRUE(asObject == a1);
  DestroyImmediate(a);
  EXPECT_TRUE(a1 == nullptr);
  EXPECT_TRUE(a1 == Ref<SceneObject>());
  EXPECT_FALSE(a1 == b1);
}

TEST_F(DestroyTest, LoadSceneDestroysTheOldScenesObjectsButNotPersistentOnes) {
  Ref<SceneObject> old = SceneObject::Create("old");
  Ref<SceneObject> keeper = SceneObject::Create("keeper");
  Ref<SceneObject> keptChild = SceneObject::Create("keptChild", keeper.get());
  keptChild->DontDestroyOnLoad();  // moves the whole hierarchy from its root
  EXPECT_TRUE(keeper->persistent());

  Scene* next = SceneManager::LoadScene(nlohmann::json::parse(R"({"name": "Next", "objects": [{"name": "fresh"}]})"));
  EXPECT_EQ(SceneManager::ActiveScene(), next);
  EXPECT_EQ(SceneObject::FindByName("old"), nullptr);
  Step();
  EXPECT_FALSE(old);
  EXPECT_TRUE(keeper && keptChild);
  ASSERT_NE(SceneObject::FindByName("fresh"), nullptr);
  EXPECT_EQ(SceneObject::FindByName("fresh")->scene(), next);
  EXPECT_EQ(SceneManager::LoadedScenes().size(), 2u);  // Next and the persistent scene

  SceneManager::UnloadScene(SceneManager::PersistentScene());
  EXPECT_EQ(log.Count(LogLevel::Error, "persistent scene"), 1);
  SceneManager::UnloadScene(next);
  Step();
  EXPECT_EQ(SceneObject::FindByName("fresh"), nullptr);
  EXPECT_TRUE(keeper);
}

TEST_F(DestroyTest, ResetDestroysEverythingWithItsHooks) {
  Handles h = MakeTree();
  h.component->tag = "c";
  h.root->DontDestroyOnLoad();
  Step();
  TakeEvents();
  Engine::Instance().Reset();
  EXPECT_TRUE(h.AllGone());
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"c.OnDisable", "c.OnDestroy"}));
  EXPECT_EQ(Time::frameCount(), 0);
}

}  // namespace
}  // namespace skiff::test
