// The legacy animation's clips, states and events, property curves of transforms, and the
// animator's states and transitions, on the test clock (0.1 s frames unless a case sets another).
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Animation.h"
#include "engine/Clock.h"
#include "engine/Reflection.h"
#include "engine/SceneFile.h"
#include "engine/SceneObject.h"
#include "engine/animation/Animator.h"
#include "engine/animation/ClipCurves.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
namespace {
using namespace skiff::engine;

// Receives animation events by name and writes down each call with the clip time it came at.
class EventSink : public Component {
 public:
  // Calls are kept in the order they came, so a case can compare the whole list as well as count
  // one entry.
  std::vector<std::string> calls;
  void Hit() { calls.push_back("Hit"); }
  // The word goes into the record, so "Say:hello" proves both that the method was found by name
  // and that the event's string reached it.
  void Say(const std::string& word) { calls.push_back("Say:" + word); }
};

// Gives each case one object that holds a sink and an Animation, so the events its clips fire end
// up in sink->calls.
class ClipTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A clip event carries its method only as a string, and the registry turns that string into a
    // member call. "Nobody", used further down, is left out here, which is what makes it an
    // unknown method.
    ComponentRegistry::Register<EventSink>("ClipTestEventSink")
        .Method("Hit", &EventSink::Hit)
        .Method("Say", &EventSink::Say);
    RegisterAnimationComponents();
    object = SceneObject::Create("clipped");
    sink = object->AddComponent<EventSink>();
    animation = object->AddComponent<Animation>();
  }
  // The cast is unchecked, so this holds only while the engine's clock is a TestClock. The new
  // length applies to the frames stepped after the call.
  void SetFrame(double seconds) { static_cast<TestClock&>(Engine::Instance().clock()).SetDelta(seconds); }
  int Count(const std::string& call) const {
    int n = 0;
    // Each comparison adds 0 or 1. The match is on the whole entry, so Count("Say") would not find
    // "Say:hello".
    for (const auto& c : sink->calls) n += c == call;
    return n;
  }

  // SetUp fills these in for each case; the fixture never deletes them.
  SceneObject* object = nullptr;
  EventSink* sink = nullptr;
  Animation* animation = nullptr;
};

// Builds a clip without curves whose events all call Hit with an empty string, one for each given
// time in seconds from the clip's start.
AnimationClip EventClip(std::string name, float length, bool loop, std::vector<float> times) {
  AnimationClip clip{std::move(name), length, loop, {}, nullptr};
  for (float t : times) clip.events.push_back({t, "Hit", ""});
  return clip;
}

TEST_F(ClipTest, SeveralClipsEachWithItsStateLengthAndSpeed) {
  animation->clipName = "idle";
  animation->clipLength = 1.0f;
  animation->AddClip({"attack", 0.5f, false, {}, nullptr});
  animation->AddClip({"walk", 2.0f, true, {}, nullptr});
  // The default clip set through clipName and clipLength counts beside the two added ones: 1 + 2 =
  // 3.
  EXPECT_EQ(animation->GetClipCount(), 3);
  EXPECT_EQ(animation->GetState("none"), nullptr);
  EXPECT_FALSE(animation->Play("none"));

  ASSERT_TRUE(animation->Play("walk"));
  animation->GetState("walk")->speed = 2;
  Step(3);  // 0.6 s of clip time at speed 2
  // Three frames of 0.1 s at speed 2 make 0.6 s, and 0.6 of the clip's 2 s is 0.3. Without the
  // speed it would read 0.15.
  EXPECT_NEAR(animation->GetState("walk")->normalizedTime(), 0.3f, 1e-5);
  EXPECT_TRUE(animation->IsPlaying("walk"));

  ASSERT_TRUE(animation->Play("attack"));  // stops walk
  EXPECT_FALSE(animation->IsPlaying("walk"));
  // Four frames reach 0.4 s of the 0.5 s clip, so it still plays; the single step after them
  // brings it to its end.
  Step(4);
  EXPECT_TRUE(animation->IsPlaying("attack"));
  Step();
  EXPECT_FALSE(animation->IsPlaying("attack"));  // 0.5 s ended
  EXPECT_FLOAT_EQ(animation->GetState("attack")->length, 0.5f);

  animation->Play();  // the default clip
  EXPECT_TRUE(animation->IsPlaying("idle"));
  animation->GetState("idle")->SetNormalizedTime(0.5f);
  // Half of a 1 s clip is 0.5 s. Setting the normalized time moves the same position that
  // playedSeconds reports, with no frame in between.
  EXPECT_DOUBLE_EQ(animation->playedSeconds(), 0.5);
  // Stop also rewinds: the position goes from 0.5 s back to 0, not just on hold.
  animation->Stop();
  EXPECT_FALSE(animation->isPlaying());
  EXPECT_DOUBLE_EQ(animation->playedSeconds(), 0.0);
}

// Each case: clip, frame length, frames stepped, how many times "Hit" fired.
struct EventCase {
  const char* name;
  float length;
  bool loop;
  // Seconds from the start of the clip; a time equal to the length is allowed and means the very
  // end.
  std::vector<float> eventTimes;
  double frame;
  int frames;
  // The total over all the frames, not per frame or per pass.
  int expectedHits;
};

// Joins the fixture with the table of cases, so each row runs as its own test on a fresh object
// with an empty sink.
class ClipEventTest : public ClipTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(ClipEventTest, EventsFireOncePerPassAlsoWhenJumpedOver) {
  const EventCase& c = GetParam();
  // The frame length has to be set before the first step, since the whole count depends on where
  // the frame borders fall.
  SetFrame(c.frame);
  animation->AddClip(EventClip("c", c.length, c.loop, c.eventTimes));
  ASSERT_TRUE(animation->Play("c"));
  Step(c.frames);
  EXPECT_EQ(Count("Hit"), c.expectedHits) << c.name;
}

// The counts follow from frame times frames. Twelve frames of 0.25 s are 3 s, so a looping event
// at 0.5 s comes at 0.5, 1.5 and 2.5: three hits. One frame of 3.2 s covers the same three, and
// 3.5 s is not reached. In the last row 10 s over a 0.001 s clip would be about 10000 passes, so
// the hits stop at kMaxPassesPerStep.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipEventTest,
    ::testing::Values(EventCase{"before its time", 1.0f, false, {0.5f}, 0.1, 4, 0},
                      EventCase{"reached once, never again", 1.0f, false, {0.5f}, 0.1, 20, 1},
                      EventCase{"at the start", 1.0f, false, {0.0f}, 0.1, 3, 1},
                      EventCase{"at the very end of a clip that stops", 1.0f, false, {1.0f}, 0.1, 15, 1},
                      EventCase{"one frame jumps over three events", 1.0f, false, {0.2f, 0.4f, 0.6f}, 0.9, 1, 3},
                      EventCase{"a frame longer than the clip", 1.0f, false, {0.3f}, 5.0, 2, 1},
                      EventCase{"looping: once each pass", 1.0f, true, {0.5f}, 0.25, 12, 3},
                      EventCase{"looping: one frame over three passes", 1.0f, true, {0.5f}, 3.2, 1, 3},
                      EventCase{"looping: end event once a pass", 1.0f, true, {1.0f}, 0.25, 8, 2},
                      EventCase{"looping: a huge frame is capped", 0.001f, true, {0.0f}, 10.0, 1, kMaxPassesPerStep}),
    [](const auto& info) {
      // GoogleTest takes only letters, digits and underscores in a parameterized test's name, so
      // "before its time" becomes "before_its_time". Names must still differ after this, because
      // duplicates are refused.
      std::string n = info.param.name;
      // The cast inside the loop matters: isalnum is undefined for a negative char.
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(ClipTest, EventPassesItsStringAndAnUnknownMethodIsLogged) {
  AnimationClip clip{"talk", 1.0f, false, {{0.1f, "Say", "hello"}, {0.2f, "Nobody", ""}}, nullptr};
  animation->AddClip(clip);
  animation->Play("talk");
  // Three frames reach 0.3 s and so pass both events, the known one at 0.1 s and the unknown one
  // at 0.2 s.
  Step(3);
  EXPECT_EQ(sink->calls, std::vector<std::string>{"Say:hello"});
  // The missing method costs one logged error and does not throw; the call made before it stays in
  // the sink.
  EXPECT_EQ(log.LinesOf(LogLevel::Error).size(), 1u);
  EXPECT_TRUE(log.Contains("Nobody"));
}

TEST_F(ClipTest, ClipCurvesMoveScaleAndTurnTheObjectAndItsChildren) {
  auto* child = SceneObject::Create("arm", object);
  // An empty path binds to the object that holds the Animation, and "arm" to its child of that
  // name. The binding to "missing" has no object to move, and the other three must play on
  // regardless.
  animation->AddClip(MakeCurveClip("pose", {{"", "localPosition.x", AnimationCurve::Linear(0, 0, 1, 10)},
                                            {"", "localScale.y", AnimationCurve::Linear(0, 1, 1, 3)},
                                            {"arm", "localEulerAngles.z", AnimationCurve::Linear(0, 0, 1, 90)},
                                            {"missing", "localPosition.y", AnimationCurve::Linear(0, 0, 1, 1)}}));
  // No length was given: it comes from the last key, at 1 s.
  EXPECT_FLOAT_EQ(animation->FindClip("pose")->length, 1.0f);
  animation->Play("pose");
  // Half of the 1 s clip: x is 5 of 10, the y scale is 1 + 0.5 * 2 = 2, and the arm has turned 45
  // of 90 degrees.
  Step(5);
  EXPECT_NEAR(object->transform().localPosition().x, 5.0f, 1e-4);
  EXPECT_NEAR(object->transform().localScale().y, 2.0f, 1e-4);
  EXPECT_NEAR(object->transform().localScale().x, 1.0f, 1e-6);  // not animated
  EXPECT_NEAR(child->transform().localEulerAngles().z, 45.0f, 1e-3);
  Step(10);  // ends at the last key
  EXPECT_NEAR(object->transform().localPosition().x, 10.0f, 1e-4);
  EXPECT_FALSE(animation->isPlaying());
}

// The first name has a real property with an unknown axis, the second no known property at all.
// Both throw from MakeCurveClip, before any clip could be added or played.
TEST_F(ClipTest, UnknownPropertyIsRefusedWhenTheBindingIsMade) {
  EXPECT_THROW(MakeCurveClip("bad", {{"", "localPosition.q", AnimationCurve::Linear(0, 0, 1, 1)}}), FieldError);
  EXPECT_THROW(MakeCurveClip("bad", {{"", "nonsense", AnimationCurve::Linear(0, 0, 1, 1)}}), FieldError);
}

TEST_F(ClipTest, ClipsWithCurvesAndEventsComeFromTemplates) {
  // The keys are [time, value, in, out]. Both tangents equal the slope from (0, 0) to (1, 2), so
  // the curve is the straight line y = 2t.
  const nlohmann::json clips = nlohmann::json::parse(R"([{"name": "bob", "length": 1, "loop": true,
      "events": [{"time": 0.5, "functionName": "Hit"}],
      "curves": [{"path": "", "property": "localPosition.y", "curve": {"keys": [[0, 0, 2, 2], [1, 2, 2, 2]]}}]}])");
  ComponentRegistry::SetField(*animation, "clips", clips);
  ASSERT_NE(animation->FindClip("bob"), nullptr);
  animation->Play("bob");
  // Six frames reach 0.6 s, where the line gives y = 1.2, and the event at 0.5 s has been passed
  // once.
  Step(6);
  EXPECT_NEAR(object->transform().localPosition().y, 1.2f, 1e-4);
  EXPECT_EQ(Count("Hit"), 1);
  // Written back with its curves, read again the same.
  auto written = ComponentRegistry::GetField(*animation, "clips");
  // Checked before it is dereferenced below, as GetField may come back without a value.
  ASSERT_TRUE(written);
  EXPECT_EQ((*written)[0]["curves"][0]["property"], "localPosition.y");
  EXPECT_EQ((*written)[0]["events"][0]["functionName"], "Hit");
}

// Each refused clip keeps the field as it was and names what is wrong.
TEST_F(ClipTest, BadClipsInTemplatesAreRefusedWhole) {
  // Each pair is the template text and a fragment that the error message must contain.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"([{"name": "a", "length": -1}])", "length"},
      {R"([{"name": "a", "length": 1, "events": [{"time": 2, "functionName": "Hit"}]}])", "past the length"},
      {R"([{"name": "a", "length": 1, "events": [{"time": 0.5}]}])", "functionName"},
      {R"([{"name": "a", "length": 1, "curves": [{"property": "localPosition.x", "curve": {"keys": []}}]}])",
       "no keys"},
      {R"([{"name": "a", "length": 1, "curves": [{"property": "size", "curve": {"keys": [[0, 1]]}}]}])",
       "cannot animate"},
  };
  // This clip shows whether a refused template left traces: after every case it must still be the
  // only one in the field.
  animation->AddClip({"kept", 1, false, {}, nullptr});
  for (const auto& [text, reason] : cases) {
    try {
      ComponentRegistry::SetField(*animation, "clips", nlohmann::json::parse(text));
      ADD_FAILURE() << text << " was taken";
    } catch (const FieldError& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("clip \"a\""), std::string::npos) << e.what();
    }
    // A fatal check, so that a wrongly emptied list ends the test instead of being indexed on the
    // next line.
    ASSERT_EQ(animation->clips.size(), 1u);
    EXPECT_EQ(animation->clips[0].name, "kept");
  }
}

// Play is called from inside the step that is still advancing the same clip. If that step wrote
// its own time back after the event, the state would stand near 0.7 s instead of 0.1 s.
TEST_F(ClipTest, AnEventThatRestartsItsOwnClipWins) {
  class Restarter : public Component {
   public:
    void Again() { sceneObject().GetComponent<Animation>()->Play("c"); }
  };
  ComponentRegistry::Register<Restarter>("ClipTestRestarter").Method("Again", &Restarter::Again);
  object->AddComponent<Restarter>();
  animation->AddClip({"c", 1.0f, false, {{0.5f, "Again", ""}}, nullptr});
  animation->Play("c");
  Step(7);  // the event at 0.5 s (sixth frame) restarts the clip: one frame played since
  EXPECT_TRUE(animation->IsPlaying("c"));
  EXPECT_NEAR(animation->GetState("c")->time, 0.1, 1e-6);
}

class AnimatorTest : public ClipTest {
 protected:
  void SetUp() override {
    ClipTest::SetUp();
    animator = object->AddComponent<Animator>();
    // Each state is a name, its clip and a speed. Attack runs 0.4 s at speed 2, so it lasts 0.2 s,
    // or two frames.
    animator->states = {{"idle", {"idle", 1.0f, true, {{0.5f, "Hit", ""}}, nullptr}, 1},
                        {"attack", {"attack", 0.4f, false, {}, nullptr}, 2},
                        {"run", {"run", 1.0f, true, {}, nullptr}, 1}};
    animator->parameters = {{"speed", AnimatorParameterType::Float, 0},
                            {"attack", AnimatorParameterType::Trigger, 0},
                            {"dead", AnimatorParameterType::Bool, 0}};
    // The fields are from, to, whether an exit time applies, the exit time in passes, and the
    // conditions. "*" leaves from whichever state is current. The last row has no conditions, so
    // attack returns to idle once it has played through.
    animator->transitions = {{"idle", "run", false, 1, {{"speed", AnimatorConditionMode::Greater, 0.5f}}},
                             {"run", "idle", false, 1, {{"speed", AnimatorConditionMode::Less, 0.5f}}},
                             {"*", "attack", false, 1, {{"attack", AnimatorConditionMode::If, 0}}},
                             {"attack", "idle", true, 1, {}}};
  }
  Animator* animator = nullptr;
};

TEST_F(AnimatorTest, StatesParametersTriggersAndExitTimes) {
  Step();
  EXPECT_EQ(animator->currentStateName(), "idle");  // the first state
  // Six frames in all put idle at 0.6 s, past its event at 0.5 s and short of a second pass.
  Step(5);
  EXPECT_EQ(Count("Hit"), 1);  // the idle clip's event
  animator->SetFloat("speed", 1);
  Step();
  EXPECT_EQ(animator->currentStateName(), "run");
  animator->SetTrigger("attack");
  // The frame that takes the transition leaves attack at its start; only the next frame moves it,
  // to 0.5.
  Step();
  EXPECT_EQ(animator->currentStateName(), "attack");
  EXPECT_FALSE(animator->GetBool("attack"));  // not a bool: logged, false
  // The trigger was used up: a second frame does not restart the attack.
  Step();
  EXPECT_EQ(animator->currentStateName(), "attack");
  EXPECT_NEAR(animator->currentNormalizedTime(), 0.5f, 1e-5);  // 0.1 s at speed 2 of 0.4 s
  Step();                                                      // exit time 1 reached
  EXPECT_EQ(animator->currentStateName(), "idle");
}

TEST_F(AnimatorTest, UnknownNamesAreLoggedAndChangeNothing) {
  animator->SetFloat("nope", 1);
  animator->SetInteger("speed", 3);  // a float parameter
  EXPECT_FALSE(animator->Play("nowhere"));
  // One error for each refused call: an unknown parameter, a parameter of another type and an
  // unknown state.
  EXPECT_EQ(log.LinesOf(LogLevel::Error).size(), 3u);
  // The integer 3 was refused, not converted, so the float keeps its initial 0.
  EXPECT_FLOAT_EQ(animator->GetFloat("speed"), 0);
  ASSERT_TRUE(animator->Play("run", 0.5f));
  EXPECT_NEAR(animator->currentNormalizedTime(), 0.5f, 1e-6);
}

TEST_F(AnimatorTest, ExitTimeBeyondOnePassWaitsForLaterPasses) {
  // Replaces the fixture's whole table, so this is the only way out of idle. An exit time of 2.5
  // counts passes: on a 1 s clip it falls at 2.5 s, after 24 frames but on the 25th.
  animator->transitions = {{"idle", "run", true, 2.5f, {}}};
  Step(24);
  EXPECT_EQ(animator->currentStateName(), "idle");
  Step();
  EXPECT_EQ(animator->currentStateName(), "run");
  // The hits came at 0.5 s and 1.5 s. The third would fall at 2.5 s, where the state is left, and
  // is not counted.
  EXPECT_EQ(Count("Hit"), 2);  // two passes of idle played their event
}

TEST_F(AnimatorTest, ReadFromATemplate) {
  auto* other = SceneObject::Create("templated")->AddComponent<Animator>();
  ComponentRegistry::SetField(*other, "states", nlohmann::json::parse(R"([{"name": "a", "clip": {"name": "a",
      "length": 0.2}}, {"name": "b", "clip": {"name": "b", "length": 1, "loop": true}}])"));
  // No exit time or conditions are given, so the defaults decide. Three frames are 0.3 s, enough
  // to finish the 0.2 s clip of "a" and move on.
  ComponentRegistry::SetField(*other, "transitions",
                              nlohmann::json::parse(R"([{"from": "a", "to": "b", "hasExitTime": true}])"));
  Step(3);
  EXPECT_EQ(other->currentStateName(), "b");
}

}  // namespace
}  // namespace skiff::test
