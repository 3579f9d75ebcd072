// Component life cycle: which hooks run, in what order, and what happens when objects and
// components change state in the middle of a frame.
#include <functional>

#include "engine/MainThread.h"
#include "engine/Time.h"
#include "tests/engine/KernelTest.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

using Strings = std::vector<std::string>;

// A probe whose Update runs an action once.
class Actor : public Probe {
 public:
  // Holds at most one pending action. Update empties it before running it, so a test must set it
  // again to act in another frame.
  std::function<void(Actor&)> onUpdate;
  void Update() override {
    Probe::Update();
    // The action is moved into a local before the call, so it runs once and stays alive even when
    // it destroys this Actor, as DestroySelfImmediately does. Nothing after the call may touch a
    // member, because the object may be gone.
    if (auto action = std::exchange(onUpdate, nullptr)) action(*this);
  }
};

class LifecycleTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    Time::SetFixedDeltaTime(1000);  // keep fixed steps out of these sequences
  }
  // On an active object AddComponent runs Awake and OnEnable before it returns, so those two are
  // recorded under the default tag. On an inactive object no hook has run yet, and the tag set
  // here covers them all.
  template <class T = Probe>
  T* Add(SceneObject* o, const char* tag) {
    auto* p = o->AddComponent<T>();
    p->tag = tag;
    return p;
  }
};

TEST_F(LifecycleTest, AddedToActiveObjectAwakesAtOnceAndStartsBeforeFirstUpdate) {
  auto* o = SceneObject::Create("o");
  Add(o, "a");
  // The tag is set after AddComponent returns, so Awake/OnEnable were recorded as "probe".
  EXPECT_EQ(TakeEvents(), (Strings{"probe.Awake", "probe.OnEnable"}));
  // Start is not part of AddComponent. It waits for the next frame's start phase, which comes
  // before that frame's Update.
  Step();
  EXPECT_EQ(TakeEvents(), (Strings{"a.Start", "a.Update", "a.LateUpdate"}));
  Step();
  EXPECT_EQ(TakeEvents(), (Strings{"a.Update", "a.LateUpdate"}));
}

TEST_F(LifecycleTest, InactiveObjectGetsNoCallsUntilActivated) {
  auto* parent = SceneObject::Create("parent");
  parent->SetActive(false);
  auto* child = SceneObject::Create("child", parent);
  Add(child, "c");
  Step(2);
  EXPECT_TRUE(TakeEvents().empty());
  // activeSelf is the child's own flag and stays true. activeInHierarchy also depends on the
  // parent, and it is the one that holds back the hooks.
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());

  parent->SetActive(true);
  // The Awake held back since AddComponent runs inside SetActive itself, without waiting for a
  // Step.
  EXPECT_EQ(TakeEvents(), (Strings{"c.Awake", "c.OnEnable"}));
  Step();
  EXPECT_EQ(TakeEvents(), (Strings{"c.Start", "c.Update", "c.LateUpdate"}));
  parent->SetActive(false);
  EXPECT_EQ(TakeEvents(), (Strings{"c.OnDisable"}));
  parent->SetActive(true);
  EXPECT_EQ(TakeEvents(), (Strings{"c.OnEnable"}));  // Awake and Start only once
  Step();
  EXPECT_EQ(TakeEvents(), (Strings{"c.Update", "c.LateUpdate"}));
}

TEST_F(LifecycleTest, DisabledComponentAwakesButStartsOnlyOnceEnabled) {
  auto* o = SceneObject::Create("o");
  // The object is made inactive first so that SetEnabled(false) comes before Awake. On an active
  // object OnEnable would already have run inside AddComponent.
  o->SetActive(false);
  auto* p = Add(o, "p");
  p->SetEnabled(false);
  o->SetActive(true);
  // Awake needs only an active object, while OnEnable and Start also need the component to be
  // enabled.
  EXPECT_EQ(TakeEvents(), (Strings{"p.Awake"}));
  Step();
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_FALSE(p->isActiveAndEnabled());
  p->SetEnabled(true);
  EXPECT_EQ(TakeEvents(), (Strings{"p.OnEnable"}));
  Step();
  EXPECT_EQ(TakeEvents(), (Strings{"p.Start", "p.Update", "p.LateUpdate"}));
}

TEST_F(LifecycleTest, StartRunsInTheSameFrameWhenAddedBeforeTheStartPhase) {
  auto* o = SceneObject::Create("o");
  // Posted work runs ahead of the frame's start phase, so a component added there gets Start,
  // Update and LateUpdate in that same Step.
  MainThread::Post([o] { o->AddComponent<Probe>()->tag = "posted"; });
  Step();
  EXPECT_EQ(TakeEvents(),
            (Strings{"probe.Awake", "probe.OnEnable", "posted.Start", "posted.Update", "posted.LateUpdate"}));
}

// The action receives the acting component and the object updated after it. frame1 lists what
// follows the action within its frame, and frame2 is the complete next frame, which shows that the
// change has settled.
struct MidFrameCase {
  const char* name;
  std::function<void(Actor&, SceneObject& other)> action;
  Strings frame1;  // events of the frame the action runs in, from the action on
  Strings frame2;
};

class MidFrameTest : public LifecycleTest, public ::testing::WithParamInterface<MidFrameCase> {};

TEST_P(MidFrameTest, ChangesDuringUpdateAreSafeAndOrdered) {
  // "first" acts in its Update; "second" is on another object, later in the update order.
  auto* a = SceneObject::Create("a");
  auto* b = SceneObject::Create("b");
  auto* first = Add<Actor>(a, "first");
  Add(b, "second");
  // This frame uses up Awake, OnEnable and Start of both components, so the lists compared later
  // hold just the regular updates and the effects of the action.
  Step();
  TakeEvents();
  first->onUpdate = [](Actor& self) {
    // The marker goes in before the action runs, so hooks that the action triggers directly land
    // after it and are compared.
    Events().push_back("--action--");
    GetParam().action(self, *SceneObject::FindByName("b"));
  };
  Step();
  Strings frame1 = TakeEvents();
  auto at = std::find(frame1.begin(), frame1.end(), "--action--");
  // The test must stop here if the marker is missing, since at + 1 below would step past the end.
  ASSERT_NE(at, frame1.end());
  // Cuts off the marker and what precedes it, including "first.Update", which Probe::Update
  // records before the action is called.
  EXPECT_EQ(Strings(at + 1, frame1.end()), GetParam().frame1);
  Step();
  EXPECT_EQ(TakeEvents(), GetParam().frame2);
}

// The cases share a few rules. Disabling, deactivating or immediately destroying a component runs
// its closing hooks on the spot and cancels the calls it had left in the frame. A deferred destroy
// lets the frame finish first, so "first" still gets its LateUpdate. A component added during
// Update gets Awake and OnEnable at once but no Start, Update or LateUpdate until the next frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, MidFrameTest,
    ::testing::Values(
        MidFrameCase{"DeactivateLaterObject",
                     [](Actor&, SceneObject& b) { b.SetActive(false); },
                     {"second.OnDisable", "first.LateUpdate"},
                     {"first.Update", "first.LateUpdate"}},
        MidFrameCase{"DeactivateOwnObject",
                     [](Actor& self, SceneObject&) { self.sceneObject().SetActive(false); },
                     {"first.OnDisable", "second.Update", "second.LateUpdate"},
                     {"second.Update", "second.LateUpdate"}},
        MidFrameCase{"ActivateNewObject",
                     [](Actor&, SceneObject&) {
                       auto* c = SceneObject::Create("c");
                       // Deactivated before the component is added, so the tag is already "third"
                       // when SetActive(true) runs Awake and OnEnable.
                       c->SetActive(false);
                       c->AddComponent<Probe>()->tag = "third";
                       c->SetActive(true);
                     },
                     {"third.Awake", "third.OnEnable", "second.Update", "first.LateUpdate", "second.LateUpdate"},
                     {"third.Start", "first.Update", "second.Update", "third.Update", "first.LateUpdate",
                      "second.LateUpdate", "third.LateUpdate"}},
        MidFrameCase{"AddComponentDuringUpdate",
                     [](Actor&, SceneObject& b) { b.AddComponent<Probe>(); },
                     {"probe.Awake", "probe.OnEnable", "second.Update", "first.LateUpdate", "second.LateUpdate"},
                     {"probe.Start", "first.Update", "second.Update", "probe.Update", "first.LateUpdate",
                      "second.LateUpdate", "probe.LateUpdate"}},
        MidFrameCase{"DestroySelfDeferred",
                     [](Actor& self, SceneObject&) { Destroy(&self); },
                     {"second.Update", "first.LateUpdate", "second.LateUpdate", "first.OnDisable", "first.OnDestroy"},
                     {"second.Update", "second.LateUpdate"}},
        MidFrameCase{"DestroySelfImmediately",
                     [](Actor& self, SceneObject&) { DestroyImmediate(&self); },
                     {"first.OnDisable", "first.OnDestroy", "second.Update", "second.LateUpdate"},
                     {"second.Update", "second.LateUpdate"}},
        MidFrameCase{"DestroyLaterComponentImmediately",
                     [](Actor&, SceneObject& b) { DestroyImmediate(b.GetComponent<Probe>()); },
                     {"second.OnDisable", "second.OnDestroy", "first.LateUpdate"},
                     {"first.Update", "first.LateUpdate"}},
        MidFrameCase{"DisableLaterComponent",
                     [](Actor&, SceneObject& b) { b.GetComponent<Probe>()->SetEnabled(false); },
                     {"second.OnDisable", "first.LateUpdate"},
                     {"first.Update", "first.LateUpdate"}},
        MidFrameCase{"DisableAndReenableLaterComponent",
                     [](Actor&, SceneObject& b) {
                       // Switching off and on again before its turn costs the component nothing in
                       // this frame: it keeps its place in the order, still gets Update, and Start
                       // does not run a second time.
                       b.GetComponent<Probe>()->SetEnabled(false);
                       b.GetComponent<Probe>()->SetEnabled(true);
                     },
                     {"second.OnDisable", "second.OnEnable", "second.Update", "first.LateUpdate", "second.LateUpdate"},
                     {"first.Update", "second.Update", "first.LateUpdate", "second.LateUpdate"}},
        MidFrameCase{"DestroyLaterObjectImmediately",
                     [](Actor&, SceneObject& b) { DestroyImmediate(&b); },
                     {"second.OnDisable", "second.OnDestroy", "first.LateUpdate"},
                     {"first.Update", "first.LateUpdate"}},
        MidFrameCase{"DisableOwnComponent",
                     [](Actor& self, SceneObject&) { self.SetEnabled(false); },
                     {"first.OnDisable", "second.Update", "second.LateUpdate"},
                     {"second.Update", "second.LateUpdate"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LifecycleTest, ApplicationEventsReachOnlyLiveEnabledComponents) {
  auto* on = SceneObject::Create("on");
  auto* off = SceneObject::Create("off");
  Add(on, "live");
  Add(on, "disabled")->SetEnabled(false);
  Add(off, "inactive");
  off->SetActive(false);
  // Drops the Awake, OnEnable and OnDisable calls recorded during the setup, so only the
  // application events are compared.
  TakeEvents();
  Engine::Instance().SendApplicationPause(true);
  Engine::Instance().SendApplicationFocus(false);
  Engine::Instance().SendApplicationQuit();
  EXPECT_EQ(TakeEvents(), (Strings{"live.Pause(true)", "live.Focus(false)", "live.Quit"}));
}

class Thrower : public Probe {
 public:
  void Update() override {
    // Records the call before throwing, so the count below shows that Update was entered.
    Probe::Update();
    throw std::runtime_error("update failed");
  }
};

TEST_F(LifecycleTest, ExceptionInAHookIsLoggedAndTheFrameGoesOn) {
  auto* o = SceneObject::Create("o");
  Add<Thrower>(o, "thrower");
  Add(o, "next");
  Step(2);
  auto events = TakeEvents();
  // Throwing does not disable the component: it is called again in the second frame, which gives
  // two calls and two logged exceptions.
  EXPECT_EQ(std::count(events.begin(), events.end(), "thrower.Update"), 2);
  // "next" sits on the same object and was added after the thrower, so it would miss its updates
  // if the exception cut the update loop short.
  EXPECT_EQ(std::count(events.begin(), events.end(), "next.Update"), 2);
  EXPECT_EQ(log.Count(LogLevel::Exception, "update failed"), 2);
}

TEST_F(LifecycleTest, DestroyingAnObjectDisablesThenDestroysTheWholeSubtree) {
  auto* root = SceneObject::Create("root");
  auto* child = SceneObject::Create("child", root);
  Add(root, "r");
  Add(child, "c");
  Step();
  TakeEvents();
  DestroyImmediate(root);
  // The hooks go through the subtree in two passes, parent before child in each. By the time the
  // first OnDestroy runs, the components of the whole subtree have had their OnDisable.
  EXPECT_EQ(TakeEvents(), (Strings{"r.OnDisable", "c.OnDisable", "r.OnDestroy", "c.OnDestroy"}));
}

}  // namespace
}  // namespace skiff::test
