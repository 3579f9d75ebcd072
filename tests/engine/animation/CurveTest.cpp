// Keyframed curves against values worked out by hand: flat, linear and one-key curves, Hermite
// segments with tangents, steps, every wrap mode on each side, and the file form with what it
// refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/AssetReference.h"
#include "engine/animation/CurveCodec.h"

namespace skiff::engine {
namespace {

// 0 at t=0 rising to 4 at t=2: slope 2, so v(t) = 2t on the keyed span.
AnimationCurve Ramp(WrapMode pre, WrapMode post) {
  // The arguments are start time, start value, end time and end value. The keyed span is 2 s,
  // which is the period the wrap modes repeat.
  AnimationCurve curve = AnimationCurve::Linear(0, 0, 2, 4);
  curve.preWrapMode = pre;
  curve.postWrapMode = post;
  return curve;
}

// Outside the keys the time is first folded into the span, then read as 2t. Looping takes 5 to 5 -
// 2 * 2 = 1, value 2, and -0.5 to 1.5, value 3. Ping-pong mirrors every other span: 2.5 becomes 4
// - 2.5 = 1.5, value 3, while 4.5 is on its way out again at 0.5, value 1.
TEST(AnimationCurve, KeyedValuesByHand) {
  // Used in two ways: as an out tangent it makes a segment a step, and as a time it cannot be
  // folded into the span, so the curve must settle on an end key.
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    // Keys are written as time, value, in tangent, out tangent.
    AnimationCurve curve;
    float time;
    float expected;
  } cases[] = {
      {"empty is 0", AnimationCurve(), 0.7f, 0},
      {"flat", AnimationCurve::Constant(0, 1, 3), 0.5f, 3},
      {"one key before it", AnimationCurve({{1, 5, 0, 0}}), -10, 5},
      {"one key after it", AnimationCurve({{1, 5, 0, 0}}), 100, 5},
      {"linear at a quarter", Ramp(WrapMode::Clamp, WrapMode::Clamp), 0.5f, 1},
      {"linear at the middle", Ramp(WrapMode::Clamp, WrapMode::Clamp), 1, 2},
      {"linear on a key", Ramp(WrapMode::Clamp, WrapMode::Clamp), 2, 4},
      // Flat tangents 0 -> 1 over 1 s: h01(s) = -2s^3 + 3s^2.
      {"ease midpoint", AnimationCurve({{0, 0, 0, 0}, {1, 1, 0, 0}}), 0.5f, 0.5f},
      {"ease quarter", AnimationCurve({{0, 0, 0, 0}, {1, 1, 0, 0}}), 0.25f, 0.15625f},
      // A hump 0 -> 0 over 2 s, leaving at slope 1 and arriving at slope -1:
      // v = h10*dt*1 + h11*dt*(-1); s = 0.5: 0.125*2 + 0.125*2 = 0.5.
      {"hump midpoint", AnimationCurve({{0, 0, 0, 1}, {2, 0, -1, 0}}), 1, 0.5f},
      // s = 0.25: h10 = 0.140625, h11 = -0.046875: 0.28125 + 0.09375.
      {"hump quarter", AnimationCurve({{0, 0, 0, 1}, {2, 0, -1, 0}}), 0.5f, 0.375f},
      // Second segment (1,1) slope 1 -> (3,5) slope 2, s = 0.5: 0.5*1 + 0.125*2*1 + 0.5*5 - 0.125*2*2.
      {"three keys, second segment", AnimationCurve({{0, 0, 1, 1}, {1, 1, 1, 1}, {3, 5, 2, 2}}), 2, 2.75f},
      {"step holds the left key", AnimationCurve({{0, 1, 0, inf}, {1, 7, 0, 0}}), 0.99f, 1},
      {"step reaches the right key on it", AnimationCurve({{0, 1, 0, inf}, {1, 7, 0, 0}}), 1, 7},
      {"clamp before", Ramp(WrapMode::Clamp, WrapMode::Clamp), -1, 0},
      {"clamp after", Ramp(WrapMode::Clamp, WrapMode::Clamp), 3, 4},
      {"loop after", Ramp(WrapMode::Clamp, WrapMode::Loop), 2.5f, 1},
      {"loop two spans after", Ramp(WrapMode::Clamp, WrapMode::Loop), 5, 2},
      {"loop before", Ramp(WrapMode::Loop, WrapMode::Clamp), -0.5f, 3},
      {"ping-pong after, coming back", Ramp(WrapMode::Clamp, WrapMode::PingPong), 2.5f, 3},
      {"ping-pong after, going again", Ramp(WrapMode::Clamp, WrapMode::PingPong), 4.5f, 1},
      {"ping-pong before", Ramp(WrapMode::PingPong, WrapMode::Clamp), -0.5f, 1},
      {"pre mode does not touch after", Ramp(WrapMode::Loop, WrapMode::Clamp), 2.5f, 4},
      {"post mode does not touch before", Ramp(WrapMode::Clamp, WrapMode::Loop), -0.5f, 0},
      {"NaN time reads the first key", Ramp(WrapMode::Loop, WrapMode::Loop), std::nanf(""), 0},
      {"infinite time looping reads the last key", Ramp(WrapMode::Loop, WrapMode::Loop), inf, 4},
      {"minus infinity ping-pong reads the first key", Ramp(WrapMode::PingPong, WrapMode::PingPong), -inf, 0},
  };
  for (const auto& c : cases) {
    // Names the row in any failure, since all rows share the one check below.
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.curve.Evaluate(c.time), c.expected, 1e-5f);
  }
}

// Keys go in out of order, 2 then 0.5 then 1, and must come out sorted by time.
TEST(AnimationCurve, LengthSpanAndKeysAddedInOrder) {
  AnimationCurve curve;
  EXPECT_EQ(curve.length(), 0);
  EXPECT_EQ(curve.timeSpan(), 0);
  EXPECT_TRUE(curve.AddKey({2, 4, 0, 0}));
  // A single key has no extent, so the span is still 0 although its time is 2.
  EXPECT_EQ(curve.timeSpan(), 0);
  EXPECT_TRUE(curve.AddKey({0.5f, 1, 0, 0}));
  EXPECT_TRUE(curve.AddKey({1, 2, 0, 0}));
  // A second key at time 1 is refused and does not overwrite: keys[1] still has the value 2, not
  // 9.
  EXPECT_FALSE(curve.AddKey({1, 9, 0, 0}));
  ASSERT_EQ(curve.length(), 3);
  EXPECT_EQ(curve.keys[0].time, 0.5f);
  EXPECT_EQ(curve.keys[1].value, 2);
  EXPECT_EQ(curve.keys[2].time, 2);
  // Last time minus first: 2 - 0.5 = 1.5. The span is not measured from zero.
  EXPECT_FLOAT_EQ(curve.timeSpan(), 1.5f);
  // An empty text means the keys are in order.
  EXPECT_TRUE(curve.OrderProblem().empty());
}

TEST(CurveCodec, RoundTripsEveryMember) {
  // The second key has a different number in every member, so two members swapped on the way out
  // or back would show.
  AnimationCurve curve({{0, 1, 0, std::numeric_limits<float>::infinity()}, {0.5f, -2, 3, 4}});
  curve.preWrapMode = WrapMode::PingPong;
  curve.postWrapMode = WrapMode::Loop;
  const auto json = FieldCodec<AnimationCurve>::ToJson(curve);
  // JSON has no number for infinity, so a step's tangent is written as a word and must be read
  // back as infinite, which is checked further down.
  EXPECT_EQ(json["keys"][0]["outTangent"], "Infinity");
  EXPECT_EQ(json["postWrapMode"], "Loop");
  const auto back = FieldCodec<AnimationCurve>::FromJson(json);
  ASSERT_EQ(back.length(), 2);
  EXPECT_EQ(back.keys[1].time, 0.5f);
  EXPECT_EQ(back.keys[1].value, -2);
  EXPECT_EQ(back.keys[1].inTangent, 3);
  EXPECT_EQ(back.keys[1].outTangent, 4);
  EXPECT_TRUE(std::isinf(back.keys[0].outTangent));
  EXPECT_EQ(back.preWrapMode, WrapMode::PingPong);
  EXPECT_EQ(back.postWrapMode, WrapMode::Loop);
}

// The first key uses the two-number form and the second the four-number one. A wrap mode may also
// be a number, and one that is left out reads as Clamp.
TEST(CurveCodec, ShortFormsAndDefaults) {
  const auto curve = FieldCodec<AnimationCurve>::FromJson(
      nlohmann::json::parse(R"({"keys": [[0, 0], [1, 2, 2, 2]], "postWrapMode": 2})"));
  ASSERT_EQ(curve.length(), 2);
  // Tangents that are not given are 0, so the curve leaves this key flat; no slope is worked out
  // from the neighbouring key.
  EXPECT_EQ(curve.keys[0].outTangent, 0);
  EXPECT_EQ(curve.keys[1].inTangent, 2);
  EXPECT_EQ(curve.preWrapMode, WrapMode::Clamp);
  EXPECT_EQ(curve.postWrapMode, WrapMode::PingPong);
}

// Key numbers in the messages count from zero, so the third key is "key 2". Times must strictly
// rise: an equal time is refused just like an earlier one.
TEST(CurveCodec, RefusesWhatIsNotACurve) {
  struct Case {
    const char* json;
    // A fragment of the error, matched anywhere in its text.
    const char* message;
  } cases[] = {
      {R"({"keys": [[0, 0], [1, 1], [0.5, 3]]})", "key 2 at time 0.500000 is not after key 1 at time 1.000000"},
      {R"({"keys": [[1, 0], [1, 1]]})", "key 1 at time 1.000000 is not after key 0"},
      {R"({"keys": [[0, 0, 1]]})", "key 0: a key is [time, value] or [time, value, in, out]"},
      {R"({"keys": [{"time": 0, "val": 1}]})", "key 0: no field \"val\" in a key"},
      {R"({"keys": [[0, 0]], "postWrapMode": "Bounce"})", "expected a wrap mode"},
      {R"({"keys": [[0, 0, "Up", 0]]})", "expected a tangent"},
      {R"({"key": []})", "no field \"key\" in a curve"},
      {R"([[0, 0]])", "expected a curve"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      FieldCodec<AnimationCurve>::FromJson(nlohmann::json::parse(c.json));
      // Reached only when the reader did not throw; the curve it returned is of no interest here.
      ADD_FAILURE() << "read";
    } catch (const FieldError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(CurveAssets, ACurveTakesItsNameAndInlineTablesNeedNoResolver) {
  // The name is passed in beside the JSON, which holds only the curve.
  const ACurve arc = ReadACurve("Arc", nlohmann::json::parse(R"({"curve": {"keys": [[0, 0], [1, 1]]}})"));
  EXPECT_EQ(arc.name, "Arc");
  EXPECT_EQ(arc.curve.length(), 2);
  // What is written can be read again under the same name with its second key intact.
  EXPECT_EQ(ReadACurve("Arc", WriteACurve(arc)).curve.keys[1].value, 1);

  const CurveConfig config = ReadCurveConfig(nlohmann::json::parse(
      R"({"curveList": [{"name": "Jump", "curve": {"keys": [[0, 0], [0.5, 1], [1, 0]]}}, null]})"));
  // The null entry is kept as an empty pointer and not dropped, so later entries keep their index.
  ASSERT_EQ(config.curveList.size(), 2u);
  ASSERT_NE(config.curveList[0], nullptr);
  EXPECT_EQ(config.curveList[0]->name, "Jump");
  // Time 0.5 is exactly on the middle key, so the value is that key's 1.
  EXPECT_NEAR(config.curveList[0]->curve.Evaluate(0.5f), 1, 1e-6f);
  EXPECT_EQ(config.curveList[1], nullptr);

  // Takes the resolver away, so an entry that only names an asset cannot be looked up. The setting
  // is not local to this test's objects.
  AssetResolver::Install(nullptr);
  try {
    // The error says entry 1 because the null before it counts as entry 0.
    ReadCurveConfig(nlohmann::json::parse(R"({"curveList": [null, "Arc.asset"]})"));
    ADD_FAILURE() << "read";
  } catch (const FieldError& e) {
    EXPECT_NE(std::string(e.what()).find("curveList entry 1: asset \"Arc.asset\": no asset resolver"),
              std::string::npos)
        << e.what();
  }
}

// Here problems come back as text and nothing is thrown. A reference counts under its file name
// without the extension, so "Arc.asset" clashes with an inline curve called "Arc" as well as with
// a second reference. The type "Curves" is accepted with any content.
TEST(CurveAssets, WhatTheContentBuildRefuses) {
  struct Case {
    const char* type;
    const char* data;
    const char* problem;  // empty: accepted
  } cases[] = {
      {"ACurve", R"({"curve": {"keys": [[0, 0], [1, 1]]}})", ""},
      {"ACurve", R"({"curve": {"keys": []}})", "the curve has no keys"},
      {"ACurve", R"({})", "the curve has no keys"},
      {"ACurve", R"({"curve": {"keys": [[1, 0], [0, 1]]}})", "key 1 at time 0.000000 is not after key 0"},
      {"CurveConfig",
       R"({"curveList": ["Arc.asset", {"asset": "Jump.asset"}, null, {"name": "Dip", "curve": {"keys": [[0, 0]]}}]})",
       ""},
      {"CurveConfig", R"({"curveList": ["Arc.asset", "Jump.asset", "Arc.asset"]})",
       "the curve table names \"Arc\" twice (entries 0 and 2)"},
      {"CurveConfig", R"({"curveList": [{"name": "Arc", "curve": {"keys": [[0, 0]]}}, {"asset": "Arc.asset"}]})",
       "the curve table names \"Arc\" twice (entries 0 and 1)"},
      {"CurveConfig", R"({"curveList": [{"name": "Dip", "curve": {"keys": []}}]})",
       "curveList entry 0 (\"Dip\"): the curve has no keys"},
      {"CurveConfig", R"({"curveList": [{"curve": {"keys": [[0, 0]]}}]})",
       "curveList entry 0: a curve entry has no \"name\""},
      {"CurveConfig", R"({"curveList": [{"name": "Up", "curve": {"keys": [[0, 0], [0, 1]]}}]})",
       "curveList entry 0: key 1 at time 0.000000 is not after key 0"},
      {"CurveConfig", R"({"curves": []})", "no field \"curves\" in a curve table"},
      {"Curves", R"({"anything": 1})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.data);
    const std::string problem = CurveAssetProblem(c.type, nlohmann::json::parse(c.data));
    // Acceptance needs its own exact check: searching for an empty text succeeds in every string,
    // so the other branch would pass even when a problem was reported.
    if (std::string(c.problem).empty()) EXPECT_EQ(problem, "");
    else EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

}  // namespace
}  // namespace skiff::engine
