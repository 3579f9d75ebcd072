// Tween animations and UITweenAnimation on the test clock (0.25 s a frame, one-second tweens with
// the library's default ease, out-quad: at half time a value is three quarters of the way):
// every kind placed by its record, its value at creation, on play, at half time and at the end,
// the start value put back when the object is disabled, the near-zero starts, endless loops that
// never finish, self-destruction, the finish callback's replacement and silencing, curves from
// the record's asset as ease, record lists and their refusals, and the component driven from Lua.
#include <cmath>
#include <string>
#include <vector>

#include "engine/Record.h"
#include "engine/SceneFile.h"
#include "engine/animation/CurveCodec.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiComponents.h"
#include "lua/LuaManager.h"
#include "motion/TweenAnimation.h"
#include "motion/UITweenAnimation.h"
#include "motion/wrap_motion.h"
#include "tests/assets/AssetsFixture.h"

namespace skiff::test {
namespace {

using engine::Color;
using engine::SceneObject;
using engine::Transform;
using engine::Vector3;
using State = TweenAnimation::AnimationState;
using nlohmann::json;

// A quarter is exact in binary, so four steps add up to exactly one second. Step(2) is therefore
// half time of a one-second tween and Step(4) its end, with no rounding left over.
constexpr float kFrame = 0.25f;
// Out-quad at half time.
constexpr float kHalf = 0.75f;

::testing::AssertionResult Near(Vector3 got, Vector3 want) {
  // Plain distance, so angles passed in here are not wrapped: 359.9 and 0 count as far apart. The
  // tolerance still tells a zero scale from one lifted to 0.001 on each axis, whose distance is
  // about 0.0017. A NaN or infinite distance fails.
  const float d = Vector3::Distance(got, want);
  if (std::isfinite(d) && d < 1e-3f) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), want (" << want.x
                                       << ", " << want.y << ", " << want.z << ")";
}
::testing::AssertionResult Near(Color got, Color want) {
  // The four channel differences are summed, so they share one tolerance. At 1e-4 it is well below
  // the 0.004 alpha that the tests must tell from zero.
  const float d =
      std::fabs(got.r - want.r) + std::fabs(got.g - want.g) + std::fabs(got.b - want.b) + std::fabs(got.a - want.a);
  if (std::isfinite(d) && d < 1e-4f) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a
                                       << "), want (" << want.r << ", " << want.g << ", " << want.b << ", " << want.a
                                       << ")";
}

// Spells a vector the way the records here do, as an object with x, y and z. The codec also takes
// a bare array, which the record list test uses.
json V(float x, float y, float z) { return {{"x", x}, {"y", y}, {"z", z}}; }

// Gives each test a started engine with the motion components registered, one bundle holding a
// curve asset, a clock of fixed frames and a turned panel to hang objects on. Tests build a
// component through Button, then move time on with Step.
class UITweens : public AssetsFixture {
 protected:
  // The component types are registered before any tree is built, because Button names them by
  // string. The bundle is added before Start, so that "Smooth.asset" is there for records to name.
  void SetUp() override {
    AssetsFixture::SetUp();
    engine::RegisterUiComponents();
    RegisterMotionComponents();
    engine::BundleWriter data;
    data.AddJson("Smooth.asset", engine::AssetType::DataAsset,
                 engine::DataAsset::Payload("ACurve", json::parse(R"({"curve": {"keys": [[0, 0], [1, 1]]}})")));
    AddBundle("data_1.u", data);
    Start();
    // The downcast is unchecked: the engine's clock has to be a TestClock by now. From here on a
    // frame lasts kFrame whatever the real time.
    static_cast<engine::TestClock&>(engine::Engine::Instance().clock()).SetDelta(kFrame);
    // The parent moves and turns its child, so world and local values differ.
    parent = SceneObject::Create("Panel");
    parent->transform().SetLocalPosition({10, 0, 0});
    parent->transform().SetLocalEulerAngles({0, 0, 90});
  }
  // Some tests return with tweens or animations still around, so the tweens are killed first,
  // before the base fixture is taken down.
  void TearDown() override {
    engine::Tweens::KillAll();
    AssetsFixture::TearDown();
  }

  // A button under the panel at local (1, 0, 0) (world (10, 1, 0)) with an image and the
  // component holding `parameter`.
  UITweenAnimation* Button(json parameter, bool playOnEnable = false) {
    // The order of the components matters: the saved tree is read back by index, with the image at
    // 0 and the tween component at 1.
    json tree = {{"name", "Button"},
                 {"active", true},
                 {"transform", {{"localPosition", V(1, 0, 0)}}},
                 {"components",
                  {{{"type", "Image"}},
                   {{"type", "UITweenAnimation"},
                    {"fields", {{"playOnEnable", playOnEnable}, {"uiTweenParameter", std::move(parameter)}}}}}}};
    // The object belongs to the scene, not to the caller. The returned pointer dangles once the
    // object is destroyed or the component removes itself.
    SceneObject* object = engine::SceneFile::Instantiate(tree, parent);
    return object->GetComponent<UITweenAnimation>();
  }
  void Step(int frames = 1) {
    // Time moves one frame at a time, so a tween sees each quarter second as an update of its own.
    // The base class has to be named: a bare Step() would pick this method with its default
    // argument and recurse without end.
    for (int i = 0; i < frames; ++i) AssetsFixture::Step();
  }
  static engine::Graphic* GraphicOf(UITweenAnimation* c) { return c->sceneObject().GetComponent<engine::Graphic>(); }
  // A finish action that counts its calls.
  Callback<> Counter(int& calls) {
    // The counter is captured by reference, so it must outlive any run that can still finish.
    return Callback<>::FromFunction([&calls] { ++calls; });
  }

  SceneObject* parent = nullptr;
};

// ---------------------------------------------------------------- the transform kinds

enum class Read { Local, World, Scale, WorldZ, LocalZ };

// Reads the one property a kind drives, in the space its expectations are written in. For
// rotations just z is kept, as the cases turn about that axis alone; a stray turn about x or y
// would go unseen.
Vector3 ReadValue(const Transform& t, Read read) {
  switch (read) {
    case Read::Local:
      return t.localPosition();
    case Read::World:
      return t.position();
    case Read::Scale:
      return t.localScale();
    case Read::WorldZ:
      return {0, 0, t.eulerAngles().z};
    case Read::LocalZ:
      return {0, 0, t.localEulerAngles().z};
  }
  // Reached just for a value outside the enum, since each enumerator returns above.
  return {};
}

// One row of the table: the record's end points, which property to read, and its expected value
// before Play, right after Play with no frame stepped, after two frames and after four. atCreation
// and onPlay are kept apart because MoveFromTo differs between them.
struct KindCase {
  const char* name;
  TweenType type;
  Vector3 vFrom, vTo;
  Read read;
  Vector3 atCreation, onPlay, atHalf, atEnd;
};

// Each atHalf is start + 0.75 * (end - start): MoveToLocal gives 1 + 0.75 * 2 = 2.5, RotateTo
// gives 90 + 0.75 * 80 = 150. Note that the offset rule for world values holds for the moves:
// MoveTo ends at 10 + 2 = 12, while RotateTo ends at 170 itself, not at 90 + 170. A new kind needs
// its row worked out the same way.
const std::vector<KindCase> kKinds = {
    // Local values are absolute.
    {"MoveToLocal", TweenType::MoveToLocal, {}, {3, 0, 0}, Read::Local, {1, 0, 0}, {1, 0, 0}, {2.5f, 0, 0}, {3, 0, 0}},
    {"MoveFromToLocal",
     TweenType::MoveFromToLocal,
     {2, 0, 0},
     {6, 0, 0},
     Read::Local,
     {2, 0, 0},
     {2, 0, 0},
     {5, 0, 0},
     {6, 0, 0}},
    // World values are offsets from where the object was, but the placing puts it at vFrom
    // itself: a zero vFrom sits at the world origin until played, then starts where it was.
    {"MoveTo", TweenType::MoveTo, {}, {2, 0, 0}, Read::World, {10, 1, 0}, {10, 1, 0}, {11.5f, 1, 0}, {12, 1, 0}},
    {"MoveFromTo",
     TweenType::MoveFromTo,
     {0, 0, 0},
     {4, 0, 0},
     Read::World,
     {0, 0, 0},
     {10, 1, 0},
     {13, 1, 0},
     {14, 1, 0}},
    {"ScaleTo", TweenType::ScaleTo, {}, {3, 3, 3}, Read::Scale, {1, 1, 1}, {1, 1, 1}, {2.5f, 2.5f, 2.5f}, {3, 3, 3}},
    // A zero scale is lifted to 0.001 on every axis.
    {"ScaleFromTo",
     TweenType::ScaleFromTo,
     {0, 0, 0},
     {1, 1, 1},
     Read::Scale,
     {0.001f, 0.001f, 0.001f},
     {0.001f, 0.001f, 0.001f},
     Vector3{1, 1, 1} * (0.001f + 0.999f * kHalf),
     {1, 1, 1}},
    // The panel turns its child by 90 degrees.
    {"RotateTo", TweenType::RotateTo, {}, {0, 0, 170}, Read::WorldZ, {0, 0, 90}, {0, 0, 90}, {0, 0, 150}, {0, 0, 170}},
    {"RotateFromTo",
     TweenType::RotateFromTo,
     {0, 0, 100},
     {0, 0, 140},
     Read::WorldZ,
     {0, 0, 100},
     {0, 0, 100},
     {0, 0, 130},
     {0, 0, 140}},
    {"RotateToLocal",
     TweenType::RotateToLocal,
     {},
     {0, 0, 40},
     Read::LocalZ,
     {0, 0, 0},
     {0, 0, 0},
     {0, 0, 30},
     {0, 0, 40}},
    {"RotateFromToLocal",
     TweenType::RotateFromToLocal,
     {0, 0, 10},
     {0, 0, 50},
     Read::LocalZ,
     {0, 0, 10},
     {0, 0, 10},
     {0, 0, 40},
     {0, 0, 50}},
};

// Leaves out the loop type, the ease and self-destruction, so the cases run on the record's
// defaults. vFrom is written even for the kinds that start from the object's present value.
json KindRecord(const KindCase& c) {
  return {{"type", static_cast<int>(c.type)},
          {"duration", 1},
          {"vFrom", V(c.vFrom.x, c.vFrom.y, c.vFrom.z)},
          {"vTo", V(c.vTo.x, c.vTo.y, c.vTo.z)}};
}

TEST_F(UITweens, EveryTransformKindIsPlacedPlayedAndEndsAtFixedFrames) {
  for (const auto& c : kKinds) {
    SCOPED_TRACE(c.name);
    UITweenAnimation* button = Button(KindRecord(c));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->animation(), nullptr);
    const Transform& t = button->transform();
    // Checked before Play, since building the component already places the object. For the kinds
    // without a start of their own this shows that creation leaves the object where it was.
    EXPECT_TRUE(Near(ReadValue(t, c.read), c.atCreation)) << "at creation";
    EXPECT_EQ(button->GetAnimationState(), State::Init);
    EXPECT_EQ(button->animation()->GetAnimationAllTime(), 1.0f);

    int finished = 0;
    button->Play(Counter(finished));
    // No frame has passed yet, so this is the start value that Play itself sets. For MoveFromTo it
    // jumps from the world origin back to (10, 1, 0).
    EXPECT_TRUE(Near(ReadValue(t, c.read), c.onPlay)) << "on play";
    EXPECT_EQ(button->GetAnimationState(), State::Playing);
    Step(2);
    EXPECT_TRUE(Near(ReadValue(t, c.read), c.atHalf)) << "at half time";
    Step(1);
    // Three frames are 0.75 s, so the finish must not have come yet; the fourth frame brings both
    // the end value and the callback.
    EXPECT_EQ(finished, 0);
    Step(1);
    EXPECT_TRUE(Near(ReadValue(t, c.read), c.atEnd)) << "at the end";
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(button->GetAnimationState(), State::Complete);
    // Another full second shows that a completed tween does not finish a second time.
    Step(4);
    EXPECT_EQ(finished, 1);
    // The cases share one panel, so each object goes before the next is made. `button` and `t` are
    // not to be used after this.
    engine::DestroyImmediate(&button->sceneObject());
  }
}

// Runs the same table, but disables the object at half time. The expected value is atCreation and
// not onPlay: for MoveFromTo that is (0, 0, 0) rather than (10, 1, 0).
TEST_F(UITweens, DisablingTheObjectPutsTheStartBackAndPlacesItAgain) {
  for (const auto& c : kKinds) {
    SCOPED_TRACE(c.name);
    UITweenAnimation* button = Button(KindRecord(c));
    button->Play(nullptr);
    Step(2);
    button->sceneObject().SetActive(false);
    // The start value goes back, then the rebuilt animation places the object as at creation.
    EXPECT_TRUE(Near(ReadValue(button->transform(), c.read), c.atCreation));
    // Four frames would carry a surviving tween past its end, so any leftover would show as a
    // changed value.
    Step(4);
    EXPECT_TRUE(Near(ReadValue(button->transform(), c.read), c.atCreation)) << "the old tween still runs";
    EXPECT_EQ(button->GetAnimationState(), State::Init);
    engine::DestroyImmediate(&button->sceneObject());
  }
}

TEST_F(UITweens, PlayOnEnablePlaysAtOnceAndASelfDestroyingComponentKeepsItsValueWhenDisabled) {
  json record = {{"type", static_cast<int>(TweenType::ScaleTo)}, {"duration", 1}, {"vTo", V(3, 3, 3)}};
  // Play is never called here: enabling the new object has to start the tween, so the state is
  // Playing before a single frame has passed.
  UITweenAnimation* playing = Button(record, true);
  EXPECT_EQ(playing->GetAnimationState(), State::Playing);
  Step(2);
  EXPECT_TRUE(Near(playing->transform().localScale(), {2.5f, 2.5f, 2.5f}));

  // The same record with one flag changed, so the different outcome on disabling comes from
  // self-destruction alone.
  record["isAutoDestruction"] = true;
  UITweenAnimation* selfDestroying = Button(record, true);
  Step(2);
  selfDestroying->sceneObject().SetActive(false);
  // The half-time value, 1 + 2 * 0.75 = 2.5, stays; without the flag the scale would go back to 1.
  EXPECT_TRUE(Near(selfDestroying->transform().localScale(), {2.5f, 2.5f, 2.5f}));
}

// ---------------------------------------------------------------- numbers, colours and pauses

TEST_F(UITweens, AValueFromZeroDrivesTheAlphaFrom0004) {
  UITweenAnimation* button =
      Button({{"type", static_cast<int>(TweenType::ValueTo)}, {"duration", 1}, {"fFrom", 0}, {"fTo", 1}});
  engine::Graphic* image = GraphicOf(button);
  // Set after creation, with different red, green and blue, so that the checks below show the
  // tween driving alpha and leaving the other channels as they are.
  image->color = {0.2f, 0.4f, 0.6f, 1};
  button->Play(nullptr);
  Step(2);
  // The start is lifted from 0 to 0.004, so half time is 0.004 + 0.996 * 0.75 = 0.751 and not
  // 0.75. The tolerance of 1e-4 tells the two apart.
  EXPECT_TRUE(Near(image->color, {0.2f, 0.4f, 0.6f, 0.004f + 0.996f * kHalf}));
  Step(2);
  EXPECT_TRUE(Near(image->color, {0.2f, 0.4f, 0.6f, 1}));
  // Reset stops with the start value put back: the lifted one.
  button->Reset();
  EXPECT_TRUE(Near(image->color, {0.2f, 0.4f, 0.6f, 0.004f}));
}

TEST_F(UITweens, AValueWithItsOwnActionLeavesTheGraphicAlone) {
  // No action is set yet, so the component first builds the animation that drives the graphic's
  // alpha.
  UITweenAnimation* button = Button({{"type", static_cast<int>(TweenType::ValueTo)}, {"fFrom", 2}, {"fTo", 6}});
  std::vector<float> seen;
  // Setting the action on the record does not change the animation already built; ResetPlay below
  // rebuilds it from the record. `seen` is captured by reference and must outlive the animation.
  button->uiTweenParameter.actionFloat = Callback<float>::FromFunction([&seen](float v) { seen.push_back(v); });
  button->uiTweenParameter.duration = 1;
  button->ResetPlay();  // the alpha animation built at creation puts its start back first
  // The old animation's start value, fFrom = 2, lands in the alpha as it is, without being clamped
  // to 1.
  EXPECT_EQ(GraphicOf(button)->color.a, 2.0f);
  // A marker value: if the new animation still touched the graphic, this would not survive the
  // four frames.
  GraphicOf(button)->color.a = 0.5f;
  Step(4);
  // One call a frame and none for the start, so index 1 is half time, 2 + 4 * 0.75 = 5, and index
  // 3 is the end.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_FLOAT_EQ(seen[1], 2 + 4 * kHalf);
  EXPECT_FLOAT_EQ(seen[3], 6);
  EXPECT_EQ(GraphicOf(button)->color.a, 0.5f);
  // Going away puts the start back through the action, which must still be there to see it.
  engine::DestroyImmediate(&button->sceneObject());
  EXPECT_FLOAT_EQ(seen.back(), 2);
}

TEST_F(UITweens, AColourFromTransparentStartsAtAlpha0004) {
  UITweenAnimation* button = Button({{"type", static_cast<int>(TweenType::ColorTo)},
                                     {"duration", 1},
                                     {"cFrom", {{"r", 1}, {"g", 0}, {"b", 0}, {"a", 0}}},
                                     {"cTo", {{"r", 0}, {"g", 0}, {"b", 1}, {"a", 1}}}});
  button->Play(nullptr);
  Step(2);
  // Each channel runs on its own from cFrom to cTo: red falls to 0.25, blue rises to 0.75, and
  // alpha goes from the lifted 0.004 to 0.751.
  EXPECT_TRUE(Near(GraphicOf(button)->color, {1 - kHalf, 0, kHalf, 0.004f + 0.996f * kHalf}));
  // Jumps from half time to the end value without any frame passing.
  button->animation()->ImmediatelyComplete();
  EXPECT_TRUE(Near(GraphicOf(button)->color, {0, 0, 1, 1}));
}

TEST_F(UITweens, AMissingGraphicMakesTheSettersDoNothing) {
  // Built without Button, which would add an image. With no action and no graphic there is nothing
  // for the value to drive, yet the run must still take its second and report its finish.
  SceneObject* bare = engine::SceneFile::Instantiate(
      {{"name", "Bare"},
       {"components",
        {{{"type", "UITweenAnimation"},
          {"fields", {{"uiTweenParameter", {{"type", static_cast<int>(TweenType::ValueTo)}, {"duration", 1}}}}}}}}});
  int finished = 0;
  bare->GetComponent<UITweenAnimation>()->Play(Counter(finished));
  Step(4);
  EXPECT_EQ(finished, 1);
}

TEST_F(UITweens, APauseFinishesAfterItsDelayAndASecondPlayStillTakesIt) {
  UITweenAnimation* button = Button({{"type", static_cast<int>(TweenType::Delay)}, {"delay", 1}});
  // The cast proves which kind was built and reaches timeCount, which the base pointer does not
  // offer here. The pointer is used over both runs, so it relies on Play keeping the animation
  // rather than rebuilding it.
  auto* pause = dynamic_cast<TweenDelay*>(button->animation());
  ASSERT_NE(pause, nullptr);
  int finished = 0;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    button->Play(Counter(finished));
    Step(3);
    // Three frames are 0.75 s of a one-second delay, so the count still stands at the runs before
    // this one.
    EXPECT_EQ(finished, run - 1);
    EXPECT_EQ(button->GetAnimationState(), State::Playing);
    Step(1);
    EXPECT_EQ(finished, run);
    // The count has to start again from zero with each Play; if it carried over, the second run
    // would end at once or read 2.
    EXPECT_EQ(pause->timeCount, 1.0f);
  }
}

// ---------------------------------------------------------------- loops and the end

TEST_F(UITweens, EndlessLoopsNeverFinishNorDestroyTheirComponent) {
  // Expected scales after 1.25 s. Out-quad is p * (2 - p): at 0.25 it gives 0.4375 and a scale of
  // 1.875, at 0.75 it gives 0.9375 and a scale of 2.875.
  struct Case {
    TweenLoopType loop;
    float afterFiveFrames;  // a quarter into the second loop
  } cases[] = {
      {TweenLoopType::Loop, 1 + 2 * 0.4375f},      // restarted: out-quad at 1/4
      {TweenLoopType::PingPong, 1 + 2 * 0.9375f},  // coming back: out-quad at 3/4
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.loop));
    // Self-destruction is switched on deliberately: were a loop's end taken for a finish, the
    // component would remove itself and the checks below would catch it.
    UITweenAnimation* button = Button({{"type", static_cast<int>(TweenType::ScaleTo)},
                                       {"duration", 1},
                                       {"loopType", static_cast<int>(c.loop)},
                                       {"vTo", V(3, 3, 3)},
                                       {"isAutoDestruction", true}});
    EXPECT_EQ(button->GetAnimationLoopType(), c.loop);
    int finished = 0;
    button->Play(Counter(finished));
    Step(5);
    EXPECT_NEAR(button->transform().localScale().x, c.afterFiveFrames, 1e-4f);
    // Forty frames are ten more loops, each a chance to finish wrongly.
    Step(40);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(button->GetAnimationState(), State::Playing);
    EXPECT_EQ(button->sceneObject().GetComponent<UITweenAnimation>(), button);
    // Stop is the way out of an endless loop, and leaves the state at Complete although the finish
    // action was not called in the loops before.
    button->Stop();
    EXPECT_EQ(button->GetAnimationState(), State::Complete);
    engine::DestroyImmediate(&button->sceneObject());
  }
}

TEST_F(UITweens, ASelfDestroyingComponentGoesAfterItsFinishAndTheObjectStays) {
  UITweenAnimation* button = Button({{"type", static_cast<int>(TweenType::ScaleFromTo)},
                                     {"duration", 1},
                                     {"vFrom", V(2, 2, 2)},
                                     {"vTo", V(4, 4, 4)},
                                     {"isAutoDestruction", true}});
  // Taken while the component exists, because `button` dangles after the fourth frame.
  SceneObject* object = &button->sceneObject();
  // A Ref can be asked whether its component still lives, which a raw pointer cannot.
  engine::Ref<UITweenAnimation> component = button;
  int finished = 0;
  button->Play(Counter(finished));
  Step(3);
  EXPECT_TRUE(component.alive());
  Step(1);
  EXPECT_EQ(finished, 1);
  // The finish action has been called and the component is gone within the same frame; the object
  // and its image stay.
  EXPECT_FALSE(component.alive());
  EXPECT_EQ(object->GetComponent<UITweenAnimation>(), nullptr);
  EXPECT_NE(object->GetComponent<engine::Graphic>(), nullptr);
  // Gone without putting the start back.
  EXPECT_TRUE(Near(object->transform().localScale(), {4, 4, 4}));
}

TEST_F(UITweens, TheLatestFinishActionIsTheOneCalledAndNullSilencesIt) {
  json record = {{"type", static_cast<int>(TweenType::ScaleTo)}, {"duration", 1}, {"vTo", V(3, 3, 3)}};
  UITweenAnimation* button = Button(record);
  int first = 0, second = 0;
  button->Play(Counter(first));
  button->Play(Counter(second));  // replaces the first, and starts over
  Step(4);
  // Had the second Play added its action instead of replacing the first, both counters would read
  // 1.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);

  int silenced = 0;
  // Starts a new run, so the actions below are set while the tween is already playing.
  button->ResetPlay();
  button->setOnComplete(Counter(silenced));
  // Null takes the action away without stopping the tween; the checks on scale and state below
  // show that it ran to its end.
  button->setOnComplete(nullptr);
  Step(4);
  EXPECT_EQ(silenced, 0);
  EXPECT_TRUE(Near(button->transform().localScale(), {3, 3, 3}));  // the tween still ran
  EXPECT_EQ(button->GetAnimationState(), State::Complete);
}

TEST_F(UITweens, AFinishThatPlaysAgainLeavesTheNewRunPlaying) {
  UITweenAnimation* button =
      Button({{"type", static_cast<int>(TweenType::ScaleTo)}, {"duration", 1}, {"vTo", V(3, 3, 3)}});
  int finished = 0;
  button->Play(Callback<>::FromFunction([&] {
    // Play is called from inside the finish action and replaces the very action that is running.
    // If the component set Complete after the callback returned, it would overwrite the new run's
    // Playing state. The null action keeps the second finish from being counted.
    if (++finished == 1) button->Play(nullptr);
  }));
  Step(4);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(button->GetAnimationState(), State::Playing);
  Step(4);
  EXPECT_EQ(button->GetAnimationState(), State::Complete);
}

TEST_F(UITweens, AnAnimationOrObjectThatGoesMidwayEndsItsTweenQuietly) {
  // The count covers all tweens in the engine, so the checks compare against it rather than
  // against zero.
  const int before = engine::Tweens::TotalPlaying();
  {
    SceneObject* object = SceneObject::Create("Free");
    // The animation lives on the stack and ends with this block, while its object stays in the
    // scene. It loops, so its tween would not end by itself.
    TweenScaleLocal scale(object, {5, 5, 5}, 1, TweenLoopType::Loop, true);
    scale.Play();
    Step(1);
    EXPECT_EQ(engine::Tweens::TotalPlaying(), before + 1);
  }
  Step(1);  // the animation is gone: its tween must not call into it
  EXPECT_EQ(engine::Tweens::TotalPlaying(), before);

  int finished = 0;
  UITweenAnimation* button =
      Button({{"type", static_cast<int>(TweenType::ValueTo)}, {"duration", 1}, {"fFrom", 0}, {"fTo", 1}});
  button->Play(Counter(finished));
  Step(1);
  // Here the whole object goes after one frame. Six more frames are well past the tween's one
  // second, so a surviving tween would have called the finish action.
  engine::Destroy(&button->sceneObject());
  Step(6);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(engine::Tweens::TotalPlaying(), before);
}

TEST_F(UITweens, AKindWithoutATargetGetsAnObjectOfItsOwn) {
  // With a null target the constructor makes an object and places it at the start value, so
  // `target` is usable before Play.
  TweenMoveToLocal move(nullptr, {1, 0, 0}, {3, 0, 0}, 1, TweenLoopType::Once, true);
  ASSERT_TRUE(move.target);
  EXPECT_TRUE(Near(move.target->transform().localPosition(), {1, 0, 0}));
  move.Play();
  Step(4);
  EXPECT_TRUE(Near(move.target->transform().localPosition(), {3, 0, 0}));
  EXPECT_EQ(move.State(), State::Complete);
}

// ---------------------------------------------------------------- the record

TEST_F(UITweens, ARecordsCurveAssetEasesItsTweenIsCountedAndIsWrittenBackByKey) {
  UITweenAnimation* button = Button({{"type", static_cast<int>(TweenType::ScaleTo)},
                                     {"duration", 1},
                                     {"vTo", V(3, 3, 3)},
                                     {"curve", "Smooth.asset"}});
  // The record itself holds the bundle through its curve, before anything is played.
  EXPECT_EQ(RefCount("data_1.u"), 1);
  button->Play(nullptr);
  // Checked at a quarter rather than at half time: the curve gives 0.15625 where the default ease
  // would give 0.4375, a scale of 1.3125 against 1.875.
  Step(1);
  // Keys (0, 0) and (1, 1) with flat tangents: 3p^2 - 2p^3 = 0.15625 at a quarter.
  EXPECT_NEAR(button->transform().localScale().x, 1 + 2 * 0.15625f, 1e-4f);
  // Index 1 is the tween component, after the image in Button's tree. The curve must be saved as
  // its asset key, while the runtime callback must not be saved at all.
  const json fields = engine::SceneFile::SaveTree(button->sceneObject())["components"][1]["fields"];
  EXPECT_EQ(fields["uiTweenParameter"]["curve"], "Smooth.asset");
  EXPECT_FALSE(fields["uiTweenParameter"].contains("actionFloat"));
  engine::Destroy(&button->sceneObject());
  Step(1);
  // Once the object is gone, so is the record that held the curve, and the bundle's count falls
  // back to zero.
  EXPECT_EQ(RefCount("data_1.u"), 0);
}

TEST_F(UITweens, RecordListsReadWholeOrNotAtAll) {
  using Codec = engine::FieldCodec<std::vector<TweenParameter>>;
  // The three elements cover numeric types with vectors and colours as arrays, an asset named by
  // key, and an empty record that takes all its defaults.
  const auto list = Codec::FromJson(json::parse(R"([{"type": 6, "duration": 0.5, "vTo": [1, 2, 3]},
      {"type": 12, "cTo": [0.5, 1, 1, 1], "isAutoDestruction": true, "curve": "Smooth.asset"}, {}])"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].type, TweenType::ScaleFromTo);
  EXPECT_EQ(list[0].duration, 0.5f);
  EXPECT_TRUE(Near(list[0].vTo, {1, 2, 3}));
  EXPECT_TRUE(Near(list[1].cTo, {0.5f, 1, 1, 1}));
  EXPECT_TRUE(list[1].isAutoDestruction);
  ASSERT_TRUE(list[1].curve);
  EXPECT_EQ(list[1].curve->name, "Smooth");
  EXPECT_TRUE(Near(list[2].cFrom, {1, 1, 1, 1}));
  EXPECT_EQ(list[2].loopType, TweenLoopType::Once);
  // This one reference belongs to `list`, which stays alive to the end of the test; the last check
  // relies on that.
  EXPECT_EQ(RefCount("data_1.u"), 1);

  // `says` is a part of the message, not the whole of it. The first case fails at element 1 after
  // element 0 has been read, so it also shows that the message names the right element.
  struct Refusal {
    const char* json;
    const char* says;
  } refusals[] = {
      {R"([{"type": 1}, {"duratoin": 1}])", "element 1: no field \"duratoin\" in this record"},
      {R"([{"duration": "long"}])", "element 0: field \"duration\": expected a number"},
      {R"([{"curve": "Missing.asset"}])", "Missing.asset"},
      {R"({"type": 1})", "expected an array"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.json);
    try {
      Codec::FromJson(json::parse(r.json));
      // Reached when the bad input was accepted instead of throwing.
      ADD_FAILURE() << "read";
    } catch (const engine::FieldError& e) {
      EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
    }
  }
  // Still just the reference held by `list`: the refused reads left none behind.
  EXPECT_EQ(RefCount("data_1.u"), 1);
}

TEST_F(UITweens, ATypeNoKindHasBuildsNothingAndKeepsThePreviousAnimation) {
  // With no kind for the type there is no animation at all, so the calls below have to cope with a
  // null one and answer with defaults, Init and Once.
  UITweenAnimation* none = Button({{"type", 99}});
  EXPECT_EQ(none->animation(), nullptr);
  EXPECT_EQ(none->GetAnimationState(), State::Init);
  EXPECT_EQ(none->GetAnimationLoopType(), TweenLoopType::Once);
  none->Play(nullptr);  // nothing to play
  none->Stop();

  UITweenAnimation* button =
      Button({{"type", static_cast<int>(TweenType::ScaleTo)}, {"loopType", 1}, {"vTo", V(3, 3, 3)}});
  // Kept to compare by address: after the failed rebuild the component must hold this same
  // animation, whose loop type still answers, and not null.
  TweenAnimation* built = button->animation();
  button->uiTweenParameter.type = static_cast<TweenType>(99);
  button->Reset();
  EXPECT_EQ(button->animation(), built);
  EXPECT_EQ(button->GetAnimationLoopType(), TweenLoopType::Loop);
}

// ---------------------------------------------------------------- from Lua

TEST_F(UITweens, ScriptsAddTheComponentSetItsRecordAndPlayIt) {
  LuaManager::ResetForTests();
  // The static initialiser runs once per process, so repeating this test does not add the binder
  // again.
  static const bool bound = [] {
    LuaManager::AddBinder(BindMotion);
    return true;
  }();
  (void)bound;
  engine::lua::LuaState& lua = *LuaManager::LuaState();
  // Pulse, Finished, Values and Counter are globals because the later chunks read them; a local
  // would end with this chunk. The record is changed through `p`, so the field must give the
  // component's own record and not a copy, or ResetPlay would build from the defaults.
  lua.DoString(R"(
    Finished = 0
    local object = SceneObject.New("Pulse")
    Pulse = object:AddComponent("UITweenAnimation")
    local p = Pulse.uiTweenParameter
    p.type = TweenType.ScaleFromTo
    p.duration = 1
    p.loopType = TweenLoopType.Once
    p.vFrom = Vector3.New(0, 0, 0)
    p.vTo = Vector3.New(2, 2, 2)
    Pulse:ResetPlay()
    Pulse:setOnComplete(function() Finished = Finished + 1 end)
    Values = {}
    Counter = TweenValueCallBcak.New(object, function(v) table.insert(Values, v) end, 0, 1, 1, TweenLoopType.Once, true)
    Counter:Play()
  )",
               "test");
  Step(2);
  // Lua counts from 1, so Values[2] is the second frame, half time. Both starts of zero are lifted
  // from script too: the scale reads 0.001 + 1.999 * 0.75 = 1.50025 and the value 0.751.
  auto state = lua.DoString(
      "return Pulse:GetAnimationState(), Pulse.transform.localScale.x, Finished, Values[2], Counter.State", "test");
  ASSERT_EQ(state.size(), 5u);
  EXPECT_EQ(state[0].As<int>(), static_cast<int>(State::Playing));
  EXPECT_NEAR(state[1].As<float>(), 0.001f + 1.999f * kHalf, 1e-4f);
  EXPECT_EQ(state[2].As<int>(), 0);
  EXPECT_NEAR(state[3].As<float>(), 0.004f + 0.996f * kHalf, 1e-5f);
  EXPECT_EQ(state[4].As<int>(), static_cast<int>(State::Playing));
  Step(2);
  state = lua.DoString("return Pulse:GetAnimationState(), Finished, TweenAnimation.AnimationState.Complete", "test");
  EXPECT_EQ(state[0].As<int>(), static_cast<int>(State::Complete));
  EXPECT_EQ(state[1].As<int>(), 1);
  EXPECT_EQ(state[2].As<int>(), static_cast<int>(State::Complete));
  // Tweens go before the Lua state, so none is left that could call a Lua function whose state is
  // gone.
  engine::Tweens::KillAll();
  LuaManager::ResetForTests();
}

}  // namespace
}  // namespace skiff::test
