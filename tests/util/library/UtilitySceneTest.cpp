// The scene-tree, component, layer, rotation and camera members of Utility on built trees,
// stepped on the engine's test clock; then the background tasks and the physical address.
#include "util/library/Utility_Scene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "engine/Animation.h"
#include "engine/Layer.h"
#include "engine/MainThread.h"
#include "engine/bundle/Assets.h"
#include "engine/ui/Camera.h"
#include "engine/ui/SpriteRenderer.h"
#include "files/Utility_Archive.h"
#include "tests/support/EngineTest.h"
#include "tests/support/MathExpect.h"
#include "util/library/Utility_Tasks.h"

namespace skiff::test {
namespace {

namespace U = Utility;
using engine::SceneObject;
using engine::Vector3;

// root ─ a ─ t ─ a
//      │   └ u
//      ├ t
//      └ b (inactive) ─ t
class UtilitySceneTest : public EngineTest {
 protected:
  // The order of the Create calls sets the order of siblings, and the expected lists below depend
  // on it. Names repeat, three times t and twice a, so a search has to show which one it meets
  // first.
  void SetUp() override {
    EngineTest::SetUp();
    root = SceneObject::Create("root");
    a = SceneObject::Create("a", root);
    at = SceneObject::Create("t", a);
    ata = SceneObject::Create("a", at);
    au = SceneObject::Create("u", a);
    t = SceneObject::Create("t", root);
    b = SceneObject::Create("b", root);
    bt = SceneObject::Create("t", b);
    // This clears b's own flag and leaves bt's alone. bt is inactive through its parent, so
    // switching b on again is enough to bring it back.
    b->SetActive(false);
  }
  SceneObject *root, *a, *at, *ata, *au, *t, *b, *bt;
};

TEST_F(UtilitySceneTest, SearchesGoDepthFirstEachChildBeforeTheNext) {
  EXPECT_EQ(U::DeepFind(root, "t"), at);  // a's subtree comes before root's own t
  EXPECT_EQ(U::DeepFindChild(root, "u"), au);
  EXPECT_EQ(U::DeepFind(root, "none"), nullptr);
  EXPECT_EQ(U::DeepFind(nullptr, "t"), nullptr);
  EXPECT_EQ(U::DeepFindChildren(root, "t"), (std::vector<SceneObject*>{at, t, bt}));
  EXPECT_EQ(U::DeepFindChildren(root, "a"), (std::vector<SceneObject*>{a, ata}));  // the child, then its grandchild
  // The object asked about is left out of its own list. Null gives no value at all, as opposed to
  // the empty list of an object without children.
  EXPECT_EQ(U::GetAllChildren(root), (std::vector<SceneObject*>{a, at, ata, au, t, b, bt}));
  EXPECT_FALSE(U::GetAllChildren(nullptr).has_value());
  EXPECT_EQ(U::DirectFind("a/t/a", root), ata);
  // A path starts at root's direct children. root's own t has no child a, and the t under a, which
  // has one, is not tried.
  EXPECT_EQ(U::DirectFind("t/a", root), nullptr);
}

TEST_F(UtilitySceneTest, ComponentSearchAppendsParentFirst) {
  root->AddComponent<engine::Animation>();
  ata->AddComponent<engine::Animation>();
  t->AddComponent<engine::Animation>();
  // au has no Animation, so it can be in the result only because it was there before. root itself
  // is searched too, unlike in GetAllChildren.
  std::vector<engine::Transform*> list{&au->transform()};  // the list so far is kept
  U::DeepFindComponent<engine::Animation>(&root->transform(), list);
  EXPECT_EQ(list, (std::vector<engine::Transform*>{&au->transform(), &root->transform(), &ata->transform(),
                                                   &t->transform()}));
}

TEST_F(UtilitySceneTest, DestroyingChildrenSkipsInactiveOnesUnlessAsked) {
  // a and t go with their subtrees; b is inactive and stays, and bt with it. The tree is read
  // after Step(), so the call need not remove anything at once.
  U::DestoryAllChildren(root, false);
  Step();
  EXPECT_EQ(U::GetAllChildren(root), (std::vector<SceneObject*>{b, bt}));
  U::DestoryAllChildren(&root->transform(), true);
  Step();
  EXPECT_TRUE(U::GetAllChildren(root)->empty());
}

TEST_F(UtilitySceneTest, DestroyListsCloneAndGetOrAdd) {
  auto* animation = a->AddComponent<engine::Animation>();
  animation->clipName = "walk";
  // Position, scale and the active flag leave their defaults here so that the copy shows them
  // being reset. Were they left alone, the checks on the clone would pass without any reset.
  a->transform().SetLocalPosition({1, 2, 3});
  a->transform().SetLocalScale({2, 2, 2});
  a->SetActive(false);
  engine::Animation* copy = U::Clone(animation);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, animation);
  EXPECT_EQ(copy->clipName, "walk");
  EXPECT_EQ(copy->sceneObject().parent(), root);
  EXPECT_TRUE(copy->sceneObject().activeSelf());
  ExpectNear(Vector3::zero(), copy->transform().localPosition(), "clone's position");
  ExpectNear(Vector3::one(), copy->transform().localScale(), "clone's scale");
  EXPECT_EQ(U::Clone<engine::Animation>(nullptr), nullptr);

  EXPECT_EQ(U::GetOrAddComponent<engine::Animation>(a), animation);
  auto* added = U::GetOrAddComponent<engine::Animation>(t);
  EXPECT_EQ(t->GetComponent<engine::Animation>(), added);

  // The Ref reads as null once the object is destroyed, while the fixture's plain pointer t would
  // dangle. It must be taken before the call.
  const engine::Ref<SceneObject> owner(t);
  U::Destory(std::vector<engine::Animation*>{added, nullptr});
  Step();
  EXPECT_EQ(owner.get(), nullptr);  // the component's object went
  EXPECT_EQ(U::DeepFind(root, "t"), at);
}

TEST_F(UtilitySceneTest, ActiveTransformAndLayers) {
  U::SetActiveIfNeed(b, true);
  EXPECT_TRUE(bt->activeInHierarchy());
  U::SetActiveIfNeed(nullptr, true);

  au->transform().SetLocalRotation(engine::Quaternion::Euler(0, 0, 30));
  U::ReSetTransform(&au->transform(), &t->transform(), {4, 5, 6});
  EXPECT_EQ(au->parent(), t);
  ExpectNear({4, 5, 6}, au->transform().localPosition(), "position");
  EXPECT_TRUE(engine::Quaternion::Approximately(au->transform().localRotation(), engine::Quaternion::Identity()));
  U::ReSetTransform(nullptr, nullptr, {});

  // The layer reaches ata two levels down and does not climb to root. au is not in the list
  // because ReSetTransform has moved it under t.
  U::SetLayer(a, "UI");
  for (SceneObject* o : {a, at, ata}) EXPECT_EQ(o->layer(), engine::LayerMask::kUILayer) << o->name();
  EXPECT_EQ(root->layer(), 0);
  U::SetLayer(&a->transform(), 2);
  EXPECT_EQ(ata->layer(), 2);
  U::SetLayer(a, "NoSuchLayer");  // logged, nothing changes
  EXPECT_EQ(ata->layer(), 2);
  EXPECT_TRUE(log.Contains("NoSuchLayer"));
}

TEST_F(UtilitySceneTest, AnimationStateTimes) {
  auto* animation = a->AddComponent<engine::Animation>();
  animation->clipName = "walk";
  animation->clipLength = 2.0f;
  EXPECT_EQ(U::GetAnimationStateTime(animation, "walk"), 2.0f);
  EXPECT_EQ(U::GetAnimationStateTime(animation, "run"), 0.0f);
  EXPECT_EQ(U::GetAnimationStateTime(nullptr, "walk"), 0.0f);
  U::SetAnimationStateNTime(animation, "walk", 0.25f);
  EXPECT_DOUBLE_EQ(animation->playedSeconds(), 0.5);
  // No state is called run, so the position stays at 0.5 seconds. Applied to walk by mistake, 0.75
  // would give 1.5.
  U::SetAnimationStateNTime(animation, "run", 0.75f);
  EXPECT_DOUBLE_EQ(animation->playedSeconds(), 0.5);
  // Every clip of the component is a named state, not only the default one.
  animation->AddClip({"jump", 4.0f, false, {}, nullptr});
  EXPECT_EQ(U::GetAnimationStateTime(animation, "jump"), 4.0f);
  U::SetAnimationStateNTime(animation, "jump", 0.75f);
  EXPECT_DOUBLE_EQ(animation->GetState("jump")->time, 3.0);
  EXPECT_DOUBLE_EQ(animation->playedSeconds(), 0.5);
}

TEST_F(UtilitySceneTest, RenderColourGoesOnACopyOfTheFirstRenderersMaterial) {
  // The renderer sits below an inactive branch's sibling: the first switched-on one in tree order.
  auto* hidden = bt->AddComponent<engine::SpriteRenderer>();
  // a is root's first child, so at comes before t and bt in tree order and its renderer is the one
  // to be coloured.
  auto* first = at->AddComponent<engine::SpriteRenderer>();
  auto* second = t->AddComponent<engine::SpriteRenderer>();
  auto shared = std::make_shared<engine::Material>("Glow.mat", "Sprites/Glow",
                                                   nlohmann::json{{"_Color", {1, 1, 1, 1}}, {"_Power", 2}});
  // Both renderers hold the same material object, so a colour written into it would change second
  // as well. Comparing the pointers shows whether first was given a copy.
  first->material = shared;
  second->material = shared;

  U::SetRenderColor(root, "_Color", engine::Color{1, 0, 0, 0.5f});
  ASSERT_NE(first->material, nullptr);
  EXPECT_NE(first->material, shared) << "the shared material itself was changed";
  EXPECT_EQ(first->material->shader(), "Sprites/Glow");
  EXPECT_EQ(first->material->properties().at("_Power"), 2);
  const auto colour = first->material->GetColor("_Color");
  ASSERT_TRUE(colour.has_value());
  EXPECT_EQ(colour->r, 1.0f);
  EXPECT_EQ(colour->g, 0.0f);
  EXPECT_EQ(colour->a, 0.5f);
  EXPECT_EQ(shared->GetColor("_Color")->g, 1.0f);
  EXPECT_EQ(second->material, shared);
  EXPECT_EQ(hidden->material, nullptr);

  // A renderer on the default material gets one of its own; no renderer, nothing happens.
  auto* plain = SceneObject::Create("plain")->AddComponent<engine::SpriteRenderer>();
  U::SetRenderColor(&plain->sceneObject(), "_TintColor", engine::Color{0, 0, 1, 1});
  ASSERT_NE(plain->material, nullptr);
  EXPECT_EQ(plain->material->GetColor("_TintColor")->b, 1.0f);
  auto* bare = SceneObject::Create("bare");
  U::SetRenderColor(bare, "_Color", engine::Color{});
  U::SetRenderColor(nullptr, "_Color", engine::Color{});
  EXPECT_EQ(bare->GetComponentInChildren<engine::Renderer>(true), nullptr);
}

TEST_F(UtilitySceneTest, PlaneRotationsPointTheLocalXAxis) {
  auto& tran = au->transform();
  // Among the directions are the exact opposite of the x axis, where the axis of the turn is not
  // unique, and one of length 3, whose length must not matter.
  for (Vector3 dir : {Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{-1, 0, 0}, Vector3{0, -3, 0}, Vector3{1, 1, 0}}) {
    U::RotateToDir2D(&tran, dir, false);
    ExpectNear(dir.normalized(), tran.TransformDirection(Vector3::right()), "x along the direction");
    U::RotateToDir2D(&tran, dir, true);  // a half turn about x: x stays, y turns over
    ExpectNear(dir.normalized(), tran.TransformDirection(Vector3::right()), "x after the flip");
    // For the direction (1, 0, 0) the cross product with (0, 0, 1) is (0, -1, 0): x still points
    // right while y points down.
    ExpectNear(Vector3::Cross(dir.normalized(), Vector3::forward()), tran.TransformDirection(Vector3::up()),
               "y flipped");
  }
  // With root moved, world and local positions differ. In world terms (1, 4, 0) minus (1, 1, 0) is
  // (0, 3, 0), straight up; au's local position is zero and would give the slanted (1, 4, 0)
  // instead.
  root->transform().SetPosition({1, 1, 0});
  tran.SetPosition({1, 1, 0});
  U::RotateToPoint2D(&tran, {1, 4, 0}, false);
  ExpectNear(Vector3::up(), tran.TransformDirection(Vector3::right()), "toward the point");
  t->transform().SetPosition({-5, 1, 0});
  U::RotateToTran2D(&tran, &t->transform(), false);
  ExpectNear(Vector3::left(), tran.TransformDirection(Vector3::right()), "toward the object");
}

TEST_F(UtilitySceneTest, CameraCornersAndTheMainCamerasMatrix) {
  auto* camera = SceneObject::Create("Camera")->AddComponent<engine::Camera>();
  camera->orthographic = false;
  camera->fieldOfView = 90.0f;
  camera->SetAspect(2.0f);
  camera->transform().SetPosition({0, 0, -10});
  // The field of view is vertical: half the height at distance 1 is tan 45° = 1, and the aspect
  // makes half the width 2. The plane lies at z = -10 + 1. Corners run top left, top right, bottom
  // left, bottom right.
  const auto corners = U::GetCameraFovPositionByDistance(*camera, 1.0f);
  const Vector3 expected[] = {{-2, 1, -9}, {2, 1, -9}, {-2, -1, -9}, {2, -1, -9}};
  for (int i = 0; i < 4; ++i)
    ExpectNear(expected[i], corners[static_cast<std::size_t>(i)], "corner " + std::to_string(i));

  // At distance 3 the half height is 3 and the half width 6. The camera's left is now +z, so the
  // top left corner is (3, 3, -10 + 6).
  camera->transform().SetRotation(engine::Quaternion::Euler(0, 90, 0));  // looking along +x
  ExpectNear({3, 3, -4}, U::GetCameraFovPositionByDistance(*camera, 3.0f)[0], "turned top left");

  U::MainCamera = nullptr;
  EXPECT_TRUE(U::GetMainCameraVPMatrix().isIdentity());
  U::MainCamera = camera;
  Step();
  EXPECT_EQ(U::GetMainCameraVPMatrix(), camera->previousViewProjectionMatrix());
  EXPECT_EQ(U::GetMainCameraVPMatrix(), camera->viewProjectionMatrix());
  // The test does not clear MainCamera; the function has to notice by itself that the camera is
  // gone and return the identity.
  engine::Destroy(&camera->sceneObject());
  Step();
  EXPECT_TRUE(U::GetMainCameraVPMatrix().isIdentity());  // gone with its object
}

class UtilityTasksTest : public EngineTest {};

TEST_F(UtilityTasksTest, WaitAllTaskWaitsForEveryActionAndEmptiesTheList) {
  std::atomic<int> done{0};
  for (int i = 0; i < 200; ++i) U::RunActionTask([&] { done.fetch_add(1); });
  std::promise<void> started;
  U::RunActionTask(started.get_future().share());  // an already started task is kept too
  // The wait below would never end without this, as the last task is pending until then. Tasks
  // that have already finished still count in the 201, because a wait is what empties the list.
  started.set_value();
  EXPECT_EQ(U::taskList.size, 201);
  U::WaitAllTaskBlocking();
  EXPECT_EQ(done.load(), 200);
  EXPECT_EQ(U::taskList.size, 0);
}

TEST_F(UtilityTasksTest, ATaskThatWaitsForMainThreadWorkDoesNotDeadlock) {
  std::atomic<int> ranOnMain{0};
  for (int i = 0; i < 20; ++i) {
    // Each task blocks until the main thread has run its action, and the main thread is the one
    // waiting below. The wait must therefore run posted work meanwhile. handled is a local of the
    // task and outlives the action because the task waits for it.
    U::RunActionTask([&] {
      std::promise<void> handled;
      engine::MainThread::Post([&] {
        if (engine::MainThread::IsMainThread()) ranOnMain.fetch_add(1);
        handled.set_value();
      });
      handled.get_future().wait();
    });
  }
  U::WaitAllTaskBlocking();
  EXPECT_EQ(ranOnMain.load(), 20);
}

TEST_F(UtilityTasksTest, TheAsyncFormCompletesAFrameAfterTheTasks) {
  std::atomic<int> done{0};
  int posted = 0;
  for (int i = 0; i < 10; ++i) U::RunActionTask([&] { done.fetch_add(1); });
  U::RunActionTaskOnMainThread([&] { ++posted; });  // the Lua form's: runs when the main thread drains
  // The call itself sees the tasks and the posted action through, as both counts show before a
  // frame is stepped. What comes later is the completion of the returned object.
  auto waiting = U::WaitAllTask();
  EXPECT_EQ(done.load(), 10);
  EXPECT_EQ(posted, 1);
  EXPECT_FALSE(waiting.IsCompleted());
  Step(2);
  EXPECT_TRUE(waiting.IsCompleted());
}

TEST_F(UtilityTasksTest, AFailingActionIsLoggedAndTheRestFinish) {
  std::atomic<int> done{0};
  // The exception must not come out of the wait, nor keep the second action from running.
  U::RunActionTask([] { throw std::runtime_error("action broke"); });
  U::RunActionTask([&] { done.fetch_add(1); });
  U::WaitAllTaskBlocking();
  EXPECT_EQ(done.load(), 1);
  EXPECT_TRUE(log.Contains("action broke"));
}

TEST(UtilityMacAddress, TheLastEthernetInterfaceInOneTextForm) {
  using NI = U::NetworkInterface;
  struct Case {
    std::vector<NI> interfaces;
    std::string expected;
  } cases[] = {
      {{{"lo", false, {0, 0, 0, 0, 0, 0}},
        {"eth0", true, {0x00, 0x16, 0x3E, 0x5A, 0x1B, 0x2C}},
        {"eth1", true, {0xAA, 0xBB, 0xCC, 0x01, 0x02, 0x03}},
        {"tun0", false, {}}},
       "AABBCC010203"},
      {{{"eth0", true, {0x00, 0x16, 0x3E, 0x5A, 0x1B, 0x2C}}}, "00163E5A1B2C"},
      {{{"lo", false, {1, 2}}}, "previous"},  // no Ethernet: the scratch text stays
  };
  for (const auto& c : cases) {
    // tempString is shared and keeps the last result. Without this reset the case that has no
    // Ethernet interface would find the address of the case before it.
    U::tempString = "previous";
    U::SetNetworkInterfaceSource([&] { return c.interfaces; });
    EXPECT_EQ(U::GetMacAddress(), c.expected);
    EXPECT_EQ(U::tempString, c.expected);
  }
  // The source set in the loop refers to c, which no longer exists here, so it must be replaced
  // before the interfaces are read again.
  U::SetNetworkInterfaceSource({});
  for (const NI& ni : U::NetworkInterfaces())  // the system's own list reads
    EXPECT_FALSE(ni.name.empty());
}

}  // namespace
}  // namespace skiff::test
