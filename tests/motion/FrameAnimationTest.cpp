// Flip-books, the delayed animation, the graphic bridge and the frame clock on the test clock:
// frames shown against the time passed (several a frame when the frame is long), the end of a
// list that does not loop, the delay disabled early, clip curves writing a property block that
// the bridge copies onto the graphic, and the clock's loop, stop and capped frame time.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Animation.h"
#include "engine/AssetReference.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/animation/ClipCurves.h"
#include "engine/bundle/Assets.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/SpriteRenderer.h"
#include "engine/ui/UiComponents.h"
#include "motion/FrameAnimation.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
namespace {
using engine::AnimationCurve;
using engine::Color;
using engine::SceneObject;
using engine::Sprite;
using engine::Vector3;

// Makes a new Sprite per frame, so the tests can tell frames apart by pointer. The names f0, f1
// and so on are only for reading, and the null texture is enough because nothing here draws. The
// period of the result is 1 / frameRate, so Frames(10, 10) lasts one second.
std::shared_ptr<SequenceFrameData> Frames(int count, float frameRate) {
  auto data = std::make_shared<SequenceFrameData>();
  for (int i = 0; i < count; ++i)
    data->frameName.push_back(std::make_shared<Sprite>("f" + std::to_string(i), nullptr, engine::Rect{0, 0, 4, 4},
                                                       engine::Vector2{0.5f, 0.5f}));
  data->frameRate = frameRate;
  return data;
}

// A parameterised case's name for the test list: its description with only letters and digits.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  // A copy, because the loop rewrites it in place; info.param belongs to the test registry.
  std::string n = info.param.name;
  // The cast matters: std::isalnum is undefined for a negative char. "past one second: hidden"
  // becomes "past_one_second__hidden". GoogleTest refuses duplicate names within a suite, so two
  // descriptions must still differ once their punctuation has turned into underscores.
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

// Base of the tests here. Each test picks its own frame length with SetFrame, builds objects with
// Hidden so that fields are in place before the components wake, and then advances time with Step.
class FrameAnimationTest : public EngineTest {
 protected:
  void SetUp() override {
    // The engine comes first: the registrations below and SetFrame work on what the base fixture
    // has set up.
    EngineTest::SetUp();
    engine::RegisterUiComponents();
    RegisterFrameAnimationComponents();
    // Sprite keys read as named sprites without bundles (another fixture may have left its resolver).
    engine::AssetResolver::Install(nullptr);
  }
  static void SetFrame(double seconds) {
    // The cast is unchecked, so the engine's clock must be the TestClock. The value holds for the
    // following steps until it is set again.
    static_cast<engine::TestClock&>(engine::Engine::Instance().clock()).SetDelta(seconds);
  }
  // An inactive object: fields are set before its components wake.
  static SceneObject* Hidden(const char* name) {
    SceneObject* o = SceneObject::Create(name);
    // Components added from here on stay asleep until the test calls SetActive(true), so their
    // wake-up sees the finished fields rather than the defaults.
    o->SetActive(false);
    return o;
  }
};

// A list of 10 frames at 10 per second: frame k shows once more than k × 0.1 s have passed.
struct FlipCase {
  const char* name;
  bool loop;
  double frame;
  // Number of engine steps of length frame; the time passed is the product of the two.
  int frames;
  // Reaches 10, one past the last valid index, when a list that does not loop has ended.
  int expectedIndex;
  // Checked against both the renderer's enabled state and the component's own active flag, which
  // must agree.
  bool expectedShown;
};

class SequenceFrameTiming : public FrameAnimationTest, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(SequenceFrameTiming, ShowsTheFrameOfTheTimePassed) {
  const FlipCase& c = GetParam();
  SetFrame(c.frame);
  SceneObject* o = Hidden("flip");
  auto* renderer = o->AddComponent<engine::SpriteRenderer>();
  auto* flip = o->AddComponent<SequenceFrame>();
  // Ten frames and a period of 0.1 s, the numbers the cases below are worked out from.
  flip->asset = Frames(10, 10);
  flip->loop = c.loop;
  o->SetActive(true);  // enabled: Reset shows frame 0
  EXPECT_EQ(renderer->sprite, flip->asset->frameName[0]);
  Step(c.frames);
  EXPECT_EQ(flip->frameIndex, c.expectedIndex) << c.name;
  EXPECT_EQ(renderer->enabled(), c.expectedShown) << c.name;
  EXPECT_EQ(flip->active, c.expectedShown) << c.name;
  // At the end the index is 10 and frameName[10] does not exist, so the sprite is compared only
  // while one is shown.
  if (c.expectedShown) {
    EXPECT_EQ(renderer->sprite, flip->asset->frameName[c.expectedIndex]) << c.name;
  }
}

// The total times stay clear of exact multiples of 0.1 s, so rounding cannot change an index. 4 ×
// 0.03 = 0.12 s gives 1, 33 × 0.03 = 0.99 s gives 9, and 34 × 0.03 = 1.02 s ends the list.
// Looping, 4 × 0.37 = 1.48 s is 14 steps, and 14 mod 10 = 4; 101 × 0.03 = 3.03 s is 30 steps,
// which lands on 0 again.
INSTANTIATE_TEST_SUITE_P(Cases, SequenceFrameTiming,
                         ::testing::Values(FlipCase{"not yet a period", false, 0.03, 3, 0, true},
                                           FlipCase{"just past one period", false, 0.03, 4, 1, true},
                                           FlipCase{"past three periods", false, 0.03, 11, 3, true},
                                           FlipCase{"last frame still shown", false, 0.03, 33, 9, true},
                                           FlipCase{"past one second: hidden", false, 0.03, 34, 10, false},
                                           FlipCase{"one long frame steps three", false, 0.35, 1, 3, true},
                                           FlipCase{"looping wraps", true, 0.37, 4, 4, true},
                                           FlipCase{"looping long after the end", true, 0.03, 101, 0, true}),
                         CaseName<FlipCase>);

TEST_F(FrameAnimationTest, SequenceFrameKeepsTheRendererColourUntilItsFirstStepThenShowsItOpaque) {
  // One and a half periods of 0.1 s: the first step advances one frame and leaves 0.05 s over,
  // which the second half of the test depends on.
  SetFrame(0.15);
  SceneObject* o = Hidden("tinted");
  auto* renderer = o->AddComponent<engine::SpriteRenderer>();
  renderer->color = {0.5f, 0.25f, 0.75f, 0.3f};
  auto* flip = o->AddComponent<SequenceFrame>();
  flip->asset = Frames(3, 10);
  o->SetActive(true);
  // Waking shows frame 0 but must leave the colour alone, so the alpha is still the 0.3 set above.
  EXPECT_FLOAT_EQ(renderer->color.a, 0.3f);
  Step();
  EXPECT_EQ(flip->frameIndex, 1);
  // The step replaces the alpha only; the tint set by the owner of the renderer survives.
  EXPECT_FLOAT_EQ(renderer->color.r, 0.5f);
  EXPECT_FLOAT_EQ(renderer->color.b, 0.75f);
  EXPECT_FLOAT_EQ(renderer->color.a, 1.0f);
  // Reset keeps the accumulated time: 0.05 s left over, so one more 0.15 s frame steps twice.
  flip->Reset();
  EXPECT_EQ(flip->frameIndex, 0);
  // Compared with a tolerance because the remainder comes from float subtraction.
  EXPECT_NEAR(flip->delta(), 0.05f, 1e-5);
  Step();
  // 0.05 + 0.15 = 0.2 s, two periods. Had Reset dropped the remainder, the index would be 1.
  EXPECT_EQ(flip->frameIndex, 2);
}

TEST_F(FrameAnimationTest, SequenceImageFrameScalesItsImageAndHidesItAtTheEnd) {
  SetFrame(0.25);
  SceneObject* o = Hidden("image flip");
  auto* image = o->AddComponent<engine::Image>();
  auto* flip = o->AddComponent<SequenceImageFrame>();
  // Set while the object is inactive, because the scale is applied on waking: localScale is
  // checked before the first step.
  flip->scale = 2;
  flip->loop = false;
  flip->asset = Frames(4, 10);
  o->SetActive(true);
  EXPECT_FLOAT_EQ(o->transform().localScale().y, 2.0f);
  Step();  // 0.25 s: two frames
  EXPECT_EQ(flip->frameIndex, 2);
  EXPECT_EQ(image->sprite, flip->asset->frameName[2]);
  // The remainder of 0.05 s plus 0.25 s gives three more periods, but two steps already lead from
  // index 2 to 4, the end of the list.
  Step();  // 0.5 s: past the fourth frame
  EXPECT_FALSE(image->enabled());
  Step(5);  // stays past the end without reading a frame that is not there
  // The index rests at the frame count, 4, instead of growing with the time that passes.
  EXPECT_EQ(flip->frameIndex, 4);
  // GetFrameName throws for an index outside the list; the log is checked so that such a throw
  // inside an update would not go unnoticed.
  EXPECT_EQ(log.LinesOf(engine::LogLevel::Exception).size(), 0u);
  // Reset undoes the end of the list: it goes back to frame 0 and enables the image that the end
  // had disabled.
  flip->Reset();
  EXPECT_TRUE(image->enabled());
  EXPECT_EQ(image->sprite, flip->asset->frameName[0]);
}

TEST_F(FrameAnimationTest, SequenceFrameDataGivesItsFramesAndRefusesIndexesOutside) {
  auto data = Frames(3, 10);
  EXPECT_EQ(data->GetFrameName(2), data->frameName[2]);
  // For three frames the valid indexes are 0 to 2, so 3 is the first one refused at the top and -1
  // the first at the bottom.
  EXPECT_THROW(data->GetFrameName(3), std::out_of_range);
  EXPECT_THROW(data->GetFrameName(-1), std::out_of_range);
}

TEST_F(FrameAnimationTest, FlipBookReadsItsDataInlineFromATemplate) {
  SetFrame(0.2);
  SceneObject* o = Hidden("templated flip");
  auto* renderer = o->AddComponent<engine::SpriteRenderer>();
  auto* flip = o->AddComponent<SequenceFrame>();
  // The field takes a JSON object in place of a reference to an asset and builds the frame data
  // from it. It is set while the object is inactive, so the wake-up can work out rate and
  // allCount.
  engine::ComponentRegistry::SetField(
      *flip, "asset", nlohmann::json::parse(R"({"frameName": ["a.png", "b.png", "c.png"], "frameRate": 4})"));
  // An assertion rather than an expectation, since the rest of the test reads through this
  // pointer.
  ASSERT_TRUE(flip->asset);
  o->SetActive(true);
  // rate is the period in seconds, 1 / frameRate = 1 / 4, not the frames per second.
  EXPECT_FLOAT_EQ(flip->rate, 0.25f);
  EXPECT_EQ(flip->allCount, 3);
  Step(2);  // 0.4 s: one frame of 0.25 s
  EXPECT_EQ(flip->frameIndex, 1);
  EXPECT_EQ(renderer->sprite, flip->asset->frameName[1]);
  // A frameRate that is not a number must fail as a FieldError before the component's field is
  // touched.
  EXPECT_THROW(engine::ComponentRegistry::SetField(*flip, "asset", nlohmann::json::parse(R"({"frameRate": "x"})")),
               engine::FieldError);
  EXPECT_TRUE(flip->asset);  // the earlier data is kept
}

// Sets up a delay of 0.5 s on a clock of 0.1 s a frame, so the wait spans five frames. The tests
// stop a frame or more to either side of that point, where rounding of the summed time does not
// matter.
class AnimationDelayTest : public FrameAnimationTest {
 protected:
  void SetUp() override {
    FrameAnimationTest::SetUp();
    SetFrame(0.1);
    object = Hidden("delayed");
    animation = object->AddComponent<engine::Animation>();
    animation->clipName = "show";
    // Long enough that the animation is still running when the tests look at it, at most a few
    // frames after its start.
    animation->clipLength = 2;
    delay = object->AddComponent<AnimationDelay>();
    delay->m_waittime = 0.5f;
    delay->isRealTime = false;
    delay->localScale = {0.25f, 0.25f, 0.25f};
    // Last, because waking the object starts the wait; the wait time and the scale must be set by
    // then.
    object->SetActive(true);
  }
  // These three point into the scene and own nothing. Once the object has been destroyed and a
  // frame has passed they must not be used.
  SceneObject* object = nullptr;
  engine::Animation* animation = nullptr;
  AnimationDelay* delay = nullptr;
};

TEST_F(AnimationDelayTest, HoldsTheObjectAtItsScaleThenPlays) {
  EXPECT_FLOAT_EQ(object->transform().localScale().x, 0.25f);
  // isPlay is true during the wait as well, before the animation itself has started.
  EXPECT_TRUE(delay->isPlay());
  // 0.4 s have passed, still short of 0.5 s; the three further frames reach 0.7 s.
  Step(4);
  EXPECT_FALSE(animation->isPlaying());
  Step(3);
  EXPECT_FLOAT_EQ(object->transform().localScale().x, 1.0f);
  EXPECT_TRUE(animation->isPlaying());
  // isPlay drops once the animation has been started; from then on animation->isPlaying() tells
  // whether it runs.
  EXPECT_FALSE(delay->isPlay());
}

TEST_F(AnimationDelayTest, DisabledEarlyStaysAtItsScaleAndIsNotRescheduled) {
  // Disabled at 0.2 s. The ten frames that follow go well past 0.5 s, so a wait that had survived
  // would have shown itself by restoring the scale and playing.
  Step(2);
  delay->SetEnabled(false);
  Step(10);
  EXPECT_FLOAT_EQ(object->transform().localScale().x, 0.25f);
  EXPECT_FALSE(animation->isPlaying());
  EXPECT_FALSE(delay->isWaiting());
  delay->SetEnabled(true);  // still counted as playing: nothing new is scheduled
  Step(10);
  EXPECT_FALSE(delay->isWaiting());
  EXPECT_FALSE(animation->isPlaying());
  EXPECT_FLOAT_EQ(object->transform().localScale().x, 0.25f);
}

TEST_F(AnimationDelayTest, DestroyedWhileWaitingDoesNothingLater) {
  // One frame first, so that the object is destroyed in the middle of the wait rather than before
  // it.
  Step();
  engine::Destroy(object);
  Step(10);
  // The wait would have ended during the ten frames; touching the destroyed object then would be
  // expected to leave an error or an exception in the log.
  EXPECT_EQ(log.LinesOf({engine::LogLevel::Error, engine::LogLevel::Exception}).size(), 0u);
}

TEST_F(FrameAnimationTest, AnimationDelayWithoutAnAnimationRemovesItselfAndLeavesTheObjectAlone) {
  // Created active, unlike in the other tests, so the delay wakes inside AddComponent and looks
  // for its Animation there and then.
  SceneObject* o = SceneObject::Create("no animation");
  auto* delay = o->AddComponent<AnimationDelay>();
  // The component can still be read here: its removal takes effect with the next Step.
  EXPECT_FALSE(delay->isPlay());
  EXPECT_FLOAT_EQ(o->transform().localScale().x, 1.0f);  // not hidden
  Step();
  EXPECT_EQ(o->GetComponent<AnimationDelay>(), nullptr);
}

// Follows a value along its whole way: the clip writes the renderer's property block, the bridge
// reads the block for its enabled entries, and the result lands in the image's colour or in a
// material copy owned by the bridge.
TEST_F(FrameAnimationTest, ClipCurvesDriveTheGraphicThroughTheRenderersPropertyBlock) {
  SetFrame(0.25);
  auto shared = std::make_shared<engine::Material>("glow", "UI/Glow", nlohmann::json::object());
  SceneObject* o = Hidden("glowing");
  auto* image = o->AddComponent<engine::Image>();
  image->material = shared;
  auto* renderer = o->AddComponent<engine::SpriteRenderer>();
  auto* bridge = o->AddComponent<GraphicAnimation>();
  // Each entry names a property, its type and whether it is copied. _Glow is there twice, the
  // second time as a Texture; the value read below shows that this entry does not disturb the
  // float.
  bridge->Property = {{"_Tint", "Color", true},
                      {"_Glow", "Float", true},
                      {"_Offset", "Vector", true},
                      {"_Off", "Float", false},
                      {"_Glow", "Texture", true}};
  auto* animation = o->AddComponent<engine::Animation>();
  animation->AddClip(engine::MakeCurveClip("pulse", {{"", "material._Tint.r", AnimationCurve::Linear(0, 0, 1, 1)},
                                                     {"", "material._Tint.a", AnimationCurve::Linear(0, 1, 1, 0)},
                                                     {"", "material._Glow", AnimationCurve::Linear(0, 2, 1, 4)},
                                                     {"", "material._Off", AnimationCurve::Linear(0, 5, 1, 5)},
                                                     {"", "material._Offset.y", AnimationCurve::Linear(0, 0, 1, -8)}}));
  o->SetActive(true);
  EXPECT_EQ(renderer->material, shared);  // handed the graphic's material when created
  // The block appears only once a clip writes to it, so the next step has nothing to copy.
  EXPECT_FALSE(renderer->HasPropertyBlock());
  Step();  // nothing written yet: the graphic keeps its values
  EXPECT_FLOAT_EQ(image->color.a, 1.0f);

  animation->Play("pulse");
  // Two frames of 0.25 s put the clip at 0.5, halfway along its linear curves: _Tint.r is 0.5,
  // _Tint.a 0.5, _Glow 3 and _Offset.y -4.
  Step(2);  // clip time 0.5
  EXPECT_NEAR(image->color.r, 0.5f, 1e-5);
  EXPECT_NEAR(image->color.a, 0.5f, 1e-5);
  // Stops the test here if no copy was made, since the lines below read through it.
  ASSERT_NE(bridge->graphicMat(), nullptr);
  // A missing value becomes -1 and fails the comparison, instead of reading an empty optional.
  EXPECT_NEAR(bridge->graphicMat()->GetFloat("_Glow").value_or(-1), 3.0f, 1e-5);
  EXPECT_NEAR(bridge->graphicMat()->GetVector("_Offset").value_or(engine::Vector4{}).y, -4.0f, 1e-5);
  EXPECT_FALSE(bridge->graphicMat()->GetFloat("_Off"));  // its entry is not enabled
  // Written on a copy: another graphic sharing the material keeps its values.
  EXPECT_NE(bridge->graphicMat(), shared);
  // The original material must not have gained the property at all, not merely hold a different
  // value.
  EXPECT_FALSE(shared->GetFloat("_Glow"));
  EXPECT_EQ(image->material, bridge->graphicMat());
}

TEST_F(FrameAnimationTest, ClipCurvesColourAGraphicOrASpriteRenderer) {
  SetFrame(0.5);
  // The path in a curve is relative to the object with the Animation: an empty path means that
  // object, "world" its child of that name.
  SceneObject* ui = SceneObject::Create("ui");
  auto* image = ui->AddComponent<engine::Image>();
  SceneObject* world = SceneObject::Create("world", ui);
  auto* sprite = world->AddComponent<engine::SpriteRenderer>();
  auto* animation = ui->AddComponent<engine::Animation>();
  animation->AddClip(engine::MakeCurveClip("fade", {{"", "color.a", AnimationCurve::Linear(0, 1, 1, 0)},
                                                    {"world", "color.g", AnimationCurve::Linear(0, 1, 1, 0.5f)}}));
  animation->Play("fade");
  // One frame puts the clip at 0.5: alpha from 1 to 0 gives 0.5, and green from 1 to 0.5 gives
  // 0.75.
  Step();
  EXPECT_NEAR(image->color.a, 0.5f, 1e-5);
  EXPECT_NEAR(sprite->color.g, 0.75f, 1e-5);
  // The first curve has an empty path, so its alpha must not reach the child.
  EXPECT_FLOAT_EQ(sprite->color.a, 1.0f);
}

// Four names unless a case says otherwise; the colour is the image's.
struct ClockCase {
  const char* name;
  // How many sprite names the clock is given; it steps through their number, and the names
  // themselves are identical.
  int names;
  int fps;
  bool loop;
  double frame;
  int frames;
  int expectedIndex;
  bool expectedPlaying;
  // 1 while something is shown, 0 once a list that does not loop has cleared its image.
  float expectedAlpha;
};

class SpriteAnimationClock : public FrameAnimationTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(SpriteAnimationClock, StepsByItsRate) {
  const ClockCase& c = GetParam();
  SetFrame(c.frame);
  SceneObject* o = Hidden("clock");
  auto* image = o->AddComponent<engine::Image>();
  auto* clock = o->AddComponent<SpriteAnimation>();
  o->SetActive(true);
  clock->mSpriteNames.assign(static_cast<std::size_t>(c.names), "n");
  clock->SetFramesPerSecond(c.fps);
  clock->SetLoop(c.loop);
  // Starts the count afresh after the names, the rate and the loop flag were changed on a
  // component that is already awake.
  clock->ResetToBeginning();
  Step(c.frames);
  EXPECT_EQ(clock->frameIndex, c.expectedIndex) << c.name;
  EXPECT_EQ(clock->isPlaying(), c.expectedPlaying) << c.name;
  EXPECT_FLOAT_EQ(image->color.a, c.expectedAlpha) << c.name;
}

// At 30 a second, 0.12 s is three periods. Twice 0.27 s at 10 a second is five steps: looping, 5
// mod 4 = 1; otherwise the fourth step ends the list and the index returns to 0. The 5 s frame
// counts as 1 s, exactly eight periods of 0.125 s, yet gives 7, because a step needs more than a
// full period to have passed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpriteAnimationClock,
    ::testing::Values(ClockCase{"one long frame steps three", 4, 30, true, 0.12, 1, 3, true, 1},
                      ClockCase{"looping wraps", 4, 10, true, 0.27, 2, 1, true, 1},
                      ClockCase{"not looping stops and clears", 4, 10, false, 0.27, 2, 0, false, 0},
                      ClockCase{"a frame counts one second at most", 20, 8, true, 5.0, 1, 7, true, 1},
                      ClockCase{"one name never steps", 1, 30, true, 0.5, 3, 0, true, 1},
                      ClockCase{"no rate never steps", 4, 0, true, 0.5, 3, 0, true, 1}),
    CaseName<ClockCase>);

TEST_F(FrameAnimationTest, SpriteAnimationPauseAndPlay) {
  SetFrame(0.1);
  SceneObject* o = SceneObject::Create("paused");
  auto* renderer = o->AddComponent<engine::SpriteRenderer>();
  auto* clock = o->AddComponent<SpriteAnimation>();
  clock->mSpriteNames = {"a", "b", "c"};
  clock->SetFramesPerSecond(4);
  clock->Pause();
  // 0.5 s while paused. This time must not be saved up: added to the 0.3 s below it would give
  // three steps instead of one.
  Step(5);
  EXPECT_EQ(clock->frameIndex, 0);
  clock->Play();
  Step(3);  // 0.3 s > one period of 0.25 s
  EXPECT_EQ(clock->frameIndex, 1);
  clock->SetColor({0, 0, 1, 0.5f});
  // With no Image on the object, the colour goes to its SpriteRenderer.
  EXPECT_FLOAT_EQ(renderer->color.b, 1.0f);
  EXPECT_EQ(clock->frames(), 3);
}

}  // namespace
}  // namespace skiff::test
