// The skeleton controllers on the engine's test clock: direction folding, playing with a
// completion callback (a replaced callback never fires), speed, pause and stop, sorting with the
// badge, alpha, mixes, skins, bone followers and attachment to another skeleton.
#include <gtest/gtest.h>

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/skeleton/components/SkeletonComponents.h"
#include "engine/ui/SpriteRenderer.h"
#include "motion/skeleton/SkeletonControler.h"
#include "tests/support/EngineTest.h"

namespace skiff {
namespace {

using engine::SceneObject;
using engine::skeleton::SkeletonRenderer;
using engine::skeleton::UISkeleton;

// "hand" 100 units right of the root; "step" lasts 1 s and moves the root 100 units, "wave" 0.5 s.
const char* kHero = R"({
  "skeleton": {"name": "hero"},
  "bones": [{"name": "root"}, {"name": "hand", "parent": "root", "x": 100}],
  "slots": [{"name": "hand", "bone": "hand", "attachment": "hand"}],
  "skins": {"default": {"hand": {"hand": {"width": 10, "height": 10}}},
            "1": {"hand": {"hand": {"path": "hand_one", "width": 10, "height": 10}}}},
  "animations": {
    "step": {"bones": {"root": {"translate": [{"time": 0}, {"time": 1, "x": 100}]}}},
    "wave": {"duration": 0.5},
    "idle": {"duration": 1},
    "atk": {"duration": 1}, "death": {"duration": 1}, "move": {"duration": 1}
  }
})";

// Each test builds a hero from kHero, drives it through the controller, and checks the effect on
// the renderer's skeleton and animation state, which the controller shares with its
// SkeletonRenderer. Time moves only with Step, so callbacks and bone positions can be checked at
// exact moments.
class SkeletonControlerTest : public test::EngineTest {
 protected:
  // Each step is 0.25 s, so "wave" completes after two steps and "idle" after four, and "step"
  // moves the root 25 units a step at speed 1.
  SkeletonControlerTest() : EngineTest(0.25) {}

  // The renderer gets its skeleton before the controller is added, because a controller on an
  // object without a skeleton component does not stay (see WithoutASkeletonTheControlerIsRemoved).
  // A failed load is reported here but does not stop the test.
  SkeletonControler* MakeHero(const char* name = "Hero") {
    auto* object = SceneObject::Create(name);
    auto* renderer = object->AddComponent<SkeletonRenderer>();
    EXPECT_TRUE(renderer->SetSkeletonJson(kHero, "hero.skeleton"));
    return object->AddComponent<SkeletonControler>();
  }
  // Dereferences the component unchecked, so it fits only objects that carry a SkeletonRenderer,
  // as MakeHero's do; the UI controller's object has a UISkeleton instead.
  static SkeletonRenderer& RendererOf(SkeletonControler* c) {
    return *c->sceneObject().GetComponent<SkeletonRenderer>();
  }
};

// Directions 6 to 9 are stored as 10 minus the direction and drawn flipped: 7 becomes 3, 6 becomes
// 4, 9 becomes 1. Those up to 5 are stored as they are.
TEST_F(SkeletonControlerTest, DirectionsAboveFiveAreMirrored) {
  struct Case {
    int dir, stored;
    bool flip;
  };
  // One hero takes all the cases in this order, so an unflipped direction after a flipped one (7
  // then 2, 9 then 1) also shows that the mirroring is undone.
  const Case cases[] = {{7, 3, true}, {2, 2, false}, {5, 5, false}, {6, 4, true}, {9, 1, true}, {1, 1, false}};
  auto* hero = MakeHero();
  for (const auto& c : cases) {
    hero->SetDirection(c.dir);
    EXPECT_EQ(hero->_direct, c.stored) << c.dir;
    EXPECT_EQ(hero->_flip, c.flip) << c.dir;
    EXPECT_EQ(RendererOf(hero).skeleton()->scaleX, c.flip ? -1.0f : 1.0f) << c.dir;
  }
  // SetFlipX hands its argument on as the scale itself, not just its sign.
  hero->SetFlipX(-2);
  EXPECT_EQ(RendererOf(hero).skeleton()->scaleX, -2.0f);
}

TEST_F(SkeletonControlerTest, ASecondPlayAnimDropsTheFirstCallback) {
  auto* hero = MakeHero();
  int first = 0, second = 0, third = 0;
  hero->PlayAnim("step", false, Callback<>::FromFunction([&] { ++first; }));
  // Only 0.25 s of the 1 s animation has passed, so the first callback is still pending when it is
  // replaced.
  Step(1);
  hero->PlayAnim("wave", false, Callback<>::FromFunction([&] { ++second; }));
  Step(2);  // wave completes
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  // The stored callback is cleared once it has fired, which is why the looping "wave" below counts
  // one call and not three.
  EXPECT_FALSE(hero->animCallBack);
  hero->PlayAnim("wave", true, Callback<>::FromFunction([&] { ++third; }));
  Step(6);  // three loops: the callback fires at the first completion only
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(third, 1);
  // No handler may stay subscribed to the state's Completed event, or handlers would pile up from
  // one PlayAnim to the next.
  EXPECT_EQ(RendererOf(hero).state()->Completed.Count(), 0);
}

TEST_F(SkeletonControlerTest, AMissingAnimationKeepsWhatPlaysAndItsCallback) {
  auto* hero = MakeHero();
  int idle = 0, missing = 0;
  hero->PlayAnim("idle", false, Callback<>::FromFunction([&] { ++idle; }));
  // kHero has no "jump": the call logs the name and returns with track 0 and the pending callback
  // untouched.
  hero->PlayAnim("jump", false, Callback<>::FromFunction([&] { ++missing; }));
  EXPECT_EQ(RendererOf(hero).state()->GetCurrent(0)->animation->name, "idle");
  EXPECT_TRUE(log.Contains("no animation \"jump\""));
  // Four steps are 1 s, the whole length of "idle", so its callback is due exactly now.
  Step(4);
  EXPECT_EQ(idle, 1);
  EXPECT_EQ(missing, 0);
}

TEST_F(SkeletonControlerTest, SpeedPauseAndStop) {
  auto* hero = MakeHero();
  hero->PlayAnim("step", false, nullptr);
  hero->ChangeAnimSpeed(2);
  auto* state = RendererOf(hero).state();
  struct Case {
    const char* what;
    std::function<void()> act;
    float timeScale;
  };
  // The cases run in order on one controller, each starting from the state the last one left.
  // Resuming must give 2, not 1, so both Pause and Stop have to leave the changed speed alone.
  const Case cases[] = {{"pause", [&] { hero->Pause(true); }, 0},
                        {"resume at the changed speed", [&] { hero->Pause(false); }, 2},
                        {"stop", [&] { hero->Stop(); }, 0},
                        {"resume after stop", [&] { hero->Pause(false); }, 2}};
  for (const auto& c : cases) {
    c.act();
    EXPECT_EQ(state->timeScale, c.timeScale) << c.what;
  }
  EXPECT_EQ(hero->_animSpeed, 2);
  // 0.25 s at speed 2 is 0.5 s of animation, half of "step", so the root is at 50 of its 100
  // units.
  Step(1);  // 0.25 s at double speed
  EXPECT_NEAR(RendererOf(hero).skeleton()->FindBone("root")->worldX, 50, 1e-3f);
  hero->Pause(true);
  Step(2);
  EXPECT_NEAR(RendererOf(hero).skeleton()->FindBone("root")->worldX, 50, 1e-3f);
  // The controller is still paused here, so playing also lifts the time scale from 0 back to 2.
  hero->PlayAnim("step", false, nullptr);  // playing applies the kept speed
  EXPECT_EQ(state->timeScale, 2);
}

TEST_F(SkeletonControlerTest, SortingAlphaMixesAndSkins) {
  auto* object = SceneObject::Create("Hero");
  auto* renderer = object->AddComponent<SkeletonRenderer>();
  renderer->SetSkeletonJson(kHero, "hero.skeleton");
  auto* hero = object->AddComponent<SkeletonControler>();
  // The public field and the order in use are separate: SetSortingOrder(9) changes what
  // GetSortingOrder returns and leaves the field at 4.
  hero->sortingOrder = 4;
  hero->SetSortingOrder(9);
  EXPECT_EQ(hero->GetSortingOrder(), 9);
  EXPECT_EQ(hero->sortingOrder, 4);
  hero->SetStarRender("Star", 2);
  ASSERT_TRUE(hero->starRender);
  // The badge is drawn one order above the hero, 9 + 1 = 10, and its object is named after the
  // hero's with "Rank" added.
  EXPECT_EQ(hero->starRender->sortingOrder, 10);
  EXPECT_EQ(hero->starRender->sceneObject().name(), "HeroRank");
  EXPECT_EQ(hero->starRender->transform().localScale(), (engine::Vector3{2, 2, 2}));
  // A later change of order has to carry the badge along: 3 + 1 = 4.
  hero->SetSortingOrder(3);
  EXPECT_EQ(hero->starRender->sortingOrder, 4);
  hero->SetAlpha(0.25f);
  EXPECT_EQ(renderer->GetMaterialFloat("_Alpha"), 0.25f);
  auto* state = renderer->state();
  // A default of 0.2 differs from the 0.5 and 0 that SetMix gives its own pairs, so a pair it
  // leaves alone, such as "atk" to "move", shows up as 0.2.
  state->defaultMix = 0.2f;
  hero->SetMix();
  const auto& data = renderer->skeleton()->Data();
  struct Mix {
    const char *from, *to;
    float seconds;
  };
  const Mix mixes[] = {{"atk", "idle", 0.5f}, {"idle", "atk", 0.5f}, {"death", "move", 0},  {"death", "idle", 0},
                       {"move", "death", 0},  {"atk", "move", 0.2f}, {"idle", "step", 0.2f}};
  for (const auto& m : mixes)
    EXPECT_EQ(state->GetMix(data.FindAnimation(m.from), data.FindAnimation(m.to)), m.seconds)
        << m.from << " to " << m.to;
  // The number selects the skin named "1", whose attachment has its own path; in the default skin
  // the path falls back to the attachment's name, "hand".
  hero->SetSkin(1);
  EXPECT_EQ(renderer->skeleton()->FindSlot("hand")->attachment->path, "hand_one");
  hero->SetSkin("default");
  EXPECT_EQ(renderer->skeleton()->FindSlot("hand")->attachment->path, "hand");
  hero->SetSkin("gold");
  EXPECT_TRUE(log.Contains("no skin \"gold\""));
  hero->SetAttachment("hand", "");
  EXPECT_EQ(renderer->skeleton()->FindSlot("hand")->attachment, nullptr);
}

TEST_F(SkeletonControlerTest, BoneFollowersAndAttachment) {
  auto* hero = MakeHero();
  hero->SetPosition(1, 2, 0);
  engine::Transform* hand = hero->GetBoneTran("hand");
  // Asking again for the same bone returns the follower already made, not a second one.
  EXPECT_EQ(hero->GetBoneTran("hand"), hand);
  // kHero has no "tail" bone, yet the caller still gets a transform; after the step it sits at the
  // hero's own position.
  engine::Transform* lost = hero->GetBoneTran("tail");
  EXPECT_EQ(hand->sceneObject().name(), "hand");
  Step(1);
  EXPECT_NEAR(hand->position().x, 2, 1e-4f);  // 1 + 100 units at 100 a world unit
  EXPECT_NEAR(hand->position().y, 2, 1e-4f);
  EXPECT_EQ(lost->position(), (engine::Vector3{1, 2, 0}));

  auto* rider = MakeHero("Rider");
  // Switched off first, to show that AttachToOther activates the rider.
  rider->sceneObject().SetActive(false);
  rider->AttachToOther(&hero->transform(), "hand");
  EXPECT_TRUE(rider->sceneObject().activeSelf());
  Step(1);
  // The hero stands at (1, 2) and its hand at (2, 2) in the world, so (1, 0) is the hand's offset
  // inside the hero: the rider is placed in the hero's space.
  EXPECT_EQ(rider->bpos, (engine::Vector2{1, 0}));
  EXPECT_EQ(rider->transform().localPosition(), (engine::Vector3{1, 0, 0}));
}

TEST_F(SkeletonControlerTest, WithoutASkeletonTheControlerIsRemoved) {
  auto* object = SceneObject::Create("Empty");
  object->AddComponent<SkeletonControler>();
  object->AddComponent<UISkeletonControler>();
  // Neither kind of skeleton component is present, so both controllers are gone after one step; a
  // pointer kept from AddComponent would dangle.
  Step(1);
  EXPECT_EQ(object->GetComponent<SkeletonControler>(), nullptr);
  EXPECT_EQ(object->GetComponent<UISkeletonControler>(), nullptr);
}

TEST_F(SkeletonControlerTest, UiControlerPlaysAndReinitialisesWithASkin) {
  auto* object = SceneObject::Create("Portrait");
  auto* graphic = object->AddComponent<UISkeleton>();
  graphic->Initialize(engine::skeleton::ReadSkeletonData(kHero, "hero.skeleton"), nullptr);
  auto* ui = object->AddComponent<UISkeletonControler>();
  int first = 0, second = 0;
  ui->PlayAnim("idle", false, Callback<>::FromFunction([&] { ++first; }));
  ui->PlayAnim("wave", false, Callback<>::FromFunction([&] { ++second; }));
  // 0.75 s runs past the end of "wave" at 0.5 s, while "idle" was replaced before it advanced at
  // all.
  Step(3);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  ui->SetAttachment("hand", "");
  EXPECT_EQ(graphic->skeleton()->FindSlot("hand")->attachment, nullptr);
  ui->PlayAnim("idle", true, Callback<>::FromFunction([&] { ++first; }));
  // Changing the skin rebuilds the skeleton and its state: track 0 is empty afterwards, the slot
  // is filled from the new skin, and the callback just registered is lost.
  ui->SetSkinName("1");
  EXPECT_EQ(graphic->state()->GetCurrent(0), nullptr);
  EXPECT_EQ(graphic->skeleton()->FindSlot("hand")->attachment->path, "hand_one");
  // 2 s would be two loops of "idle", enough for a surviving callback to fire.
  Step(8);
  EXPECT_EQ(first, 0);
}

}  // namespace
}  // namespace skiff
