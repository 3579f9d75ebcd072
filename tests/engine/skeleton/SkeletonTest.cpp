// The skeleton runtime against poses worked out by hand: bone chains, keyed curves, cross-fades,
// attachments and skins, the order of callbacks, and the reader's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/skeleton/AnimationState.h"

namespace skiff::engine::skeleton {
namespace {

// Absolute tolerance, used alike for positions, degrees and colour channels.
constexpr float kTolerance = 1e-3f;

// Bones: an arm (upper, lower) on a root, a mover for keyed translations, a scaled bone with a
// child. Slots: a hand on the lower arm with skins. Animations for every timeline kind.
const char* kFixture = R"({
  "skeleton": {"name": "arm"},
  "bones": [
    {"name": "lower", "parent": "upper", "x": 10},
    {"name": "root"},
    {"name": "upper", "parent": "root", "length": 10},
    {"name": "mover", "parent": "root"},
    {"name": "big", "parent": "root", "scaleX": 2},
    {"name": "small", "parent": "big", "x": 5}
  ],
  "slots": [
    {"name": "hand", "bone": "lower", "attachment": "fist"},
    {"name": "body", "bone": "root", "attachment": "torso", "color": "ff0000ff"},
    {"name": "skin", "bone": "root", "attachment": "cloth"}
  ],
  "skins": {
    "default": {
      "hand": {"fist": {"width": 4, "height": 2}, "palm": {"path": "open_palm", "width": 4, "height": 4}},
      "body": {"torso": {"type": "mesh", "vertices": [0, 0, 1, 0, 0, 1], "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2]}},
      "skin": {"cloth": {"type": "mesh", "uvs": [0, 0], "triangles": [],
                         "weights": [[["upper", 2, 0, 0.5], ["lower", 2, 0, 0.5]]]}}
    },
    "gold": {"hand": {"fist": {"path": "gold_fist", "width": 6, "height": 2}}}
  },
  "events": {"foot": {"int": 7, "string": "left"}},
  "animations": {
    "raise": {"bones": {"upper": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]},
                        "lower": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}},
    "slide": {"bones": {"mover": {"translate": [
      {"time": 0, "x": 0, "curve": "stepped"}, {"time": 1, "x": 10}, {"time": 2, "x": 20, "curve": [0.3333333, 1, 0.6666667, 1]},
      {"time": 3, "x": 40, "curve": [0.3333333, 0, 0.6666667, 0]}, {"time": 4, "x": 60}]}}},
    "grow": {"bones": {"big": {"scale": [{"time": 0}, {"time": 1, "x": 3, "y": 0.5}]}}},
    "left": {"bones": {"mover": {"translate": [{"time": 0, "x": -10}, {"time": 1, "x": -10}]}}},
    "right": {"bones": {"mover": {"translate": [{"time": 0, "x": 10}, {"time": 1, "x": 10}]}}},
    "open": {"slots": {"hand": {"attachment": [{"time": 0.5, "name": "palm"}]},
                       "body": {"color": [{"time": 0, "color": "ff0000ff"}, {"time": 1, "color": "0000ff00"}]}},
             "drawOrder": [{"time": 0.5, "order": ["skin", "body", "hand"]}]},
    "step": {"events": [{"time": 0.5, "name": "foot"}, {"time": 1, "name": "foot", "int": 8}]},
    "wave": {"duration": 2}
  }
})";

// The data is declared first because members are initialised in declaration order and both the
// skeleton and the state are built from it.
struct Rig {
  std::shared_ptr<const SkeletonData> data = ReadSkeletonData(kFixture, "arm.json");
  Skeleton skeleton{data};
  AnimationState state{data};

  // Plays one frame. The order matters: Update moves the track times, Apply writes the local pose
  // for those times, and the world transforms are then derived from that pose. Without the last
  // call the world positions the tests read would still be those of the previous frame.
  void Step(float seconds) {
    state.Update(seconds);
    state.Apply(skeleton);
    skeleton.UpdateWorldTransform();
  }
  // The name must be one of the fixture's bones, as the result is dereferenced unchecked.
  const Bone& BoneNamed(const char* name) { return *skeleton.FindBone(name); }
};

TEST(SkeletonPoseTest, TwoBoneArmRotatesAtHalfTime) {
  Rig rig;
  rig.state.SetAnimation(0, "raise", false);
  rig.Step(0.5f);
  const Bone& lower = rig.BoneNamed("lower");
  // Upper at 45 degrees puts the elbow at 10 * (cos 45, sin 45); the lower bone adds 45 more.
  EXPECT_NEAR(lower.worldX, 10 * std::cos(3.14159265f / 4), kTolerance);
  EXPECT_NEAR(lower.worldY, 10 * std::sin(3.14159265f / 4), kTolerance);
  EXPECT_NEAR(lower.WorldRotationX(), 90, kTolerance);
  // A point 10 units along the lower bone, which now points straight up: it keeps the elbow's x
  // and adds 10 to its y, 7.0711 + 10 = 17.0711.
  const Vector2 tip = lower.LocalToWorld({10, 0});
  EXPECT_NEAR(tip.x, 7.0711f, kTolerance);
  EXPECT_NEAR(tip.y, 17.0711f, kTolerance);
}

TEST(SkeletonPoseTest, TranslateKeysSteppedLinearAndBezier) {
  struct Case {
    float time, x;
  };
  // Bezier x controls at thirds make time fraction = curve parameter, so y is the cubic itself:
  // controls (1, 1) give 0.875 at the middle, (0, 0) give 0.125.
  const Case cases[] = {
      {0.5f, 0}, {0.99f, 0}, {1.0f, 10}, {1.5f, 15}, {2.5f, 20 + 20 * 0.875f}, {3.5f, 40 + 20 * 0.125f}, {9, 60}};
  // A new rig for each case, so that each time is reached in one step from zero. The times cover
  // the stepped key holding 0 until exactly 1 s, the linear stretch (halfway from 10 to 20 is 15),
  // both Bezier stretches (37.5 and 42.5), and 9 s, where the last key's 60 is held.
  for (const auto& c : cases) {
    Rig rig;
    rig.state.SetAnimation(0, "slide", false);
    rig.Step(c.time);
    EXPECT_NEAR(rig.BoneNamed("mover").worldX, c.x, 2e-3f) << "at " << c.time;
  }
}

// The curve's value at a time fraction by bisecting the whole curve to double precision: what
// the sampled curve's quicker search must agree with.
double BisectedBezier(double x1, double y1, double x2, double y2, double fraction) {
  // One coordinate of a cubic Bezier whose ends are fixed at 0 and 1: the term of the first end
  // vanishes and that of the last is just u cubed.
  auto coordinate = [](double u, double p1, double p2) {
    const double v = 1 - u;
    return 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u;
  };
  // Looks for the parameter u whose x equals the fraction, then returns y at that u. Halving works
  // because x never decreases along u while both x controls lie in 0 to 1, as they do in the cases
  // below. Sixty halvings leave an interval finer than a double can resolve near 1.
  double low = 0, high = 1;
  for (int i = 0; i < 60; ++i) {
    const double mid = (low + high) / 2;
    (coordinate(mid, x1, x2) < fraction ? low : high) = mid;
  }
  return coordinate((low + high) / 2, y1, y2);
}

TEST(SkeletonCurveTest, BezierMatchesTheCurveEverywhere) {
  // Ease curves, flat ends (a zero slope where Newton steps fail), overshooting y controls and
  // x controls at the bounds.
  const float controls[][4] = {
      {0.3f, 0, 0.7f, 1},        {0.42f, 0, 1, 1},          {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 1, 1, 0}, {1, 0, 0, 1},
      {0.1f, -0.5f, 0.9f, 1.5f}, {1.0f / 3, 1, 2.0f / 3, 1}};
  // With controls (1, 0, 0, 1) x is also flat in the middle: its slope is 3(1 - 2u) squared, which
  // is zero at u = 0.5. The rows (0, 0, 0, 0) and (1, 1, 1, 1) have equal x and y, so they come
  // out as a straight line.
  for (const auto& c : controls) {
    Curve sampled;
    sampled.SetBezier(c[0], c[1], c[2], c[3]);
    Curve unsampled;  // controls set by hand: searched over the whole curve
    unsampled.kind = Curve::Kind::Bezier;
    unsampled.cx1 = c[0], unsampled.cy1 = c[1], unsampled.cx2 = c[2], unsampled.cy2 = c[3];
    // Steps of 0.005 with both ends included, so fractions 0 and 1 are checked as well.
    for (int step = 0; step <= 200; ++step) {
      const double fraction = step / 200.0;
      const double expected = BisectedBezier(c[0], c[1], c[2], c[3], fraction);
      EXPECT_NEAR(sampled.Apply(static_cast<float>(fraction)), expected, 1e-5)
          << "controls " << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " at " << fraction;
      EXPECT_NEAR(unsampled.Apply(static_cast<float>(fraction)), expected, 1e-5)
          << "unsampled, controls " << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " at " << fraction;
    }
    // Fractions outside 0 to 1 are held at the nearer end instead of following the cubic further.
    EXPECT_EQ(sampled.Apply(-1), 0) << "before the start";
    EXPECT_NEAR(sampled.Apply(2), 1, 1e-6) << "after the end";
  }
}

// Bones a and b keyed at the same times with the same curve; c at those times with another
// curve; d at other times. Timelines are read bone by bone in name order, rotate before translate.
const char* kAlikeFixture = R"({
  "bones": [{"name": "root"}, {"name": "a", "parent": "root"}, {"name": "b", "parent": "root"},
            {"name": "c", "parent": "root"}, {"name": "d", "parent": "root"}],
  "animations": {"alike": {"bones": {
    "a": {"rotate": [{"time": 0, "angle": 0, "curve": [0.3, 0, 0.7, 1]}, {"time": 1, "angle": 90}, {"time": 2, "angle": 30}],
          "translate": [{"time": 0, "curve": [0.3, 0, 0.7, 1]}, {"time": 1, "x": 4, "y": -2}, {"time": 2, "x": 1}]},
    "b": {"rotate": [{"time": 0, "angle": 10, "curve": [0.3, 0, 0.7, 1]}, {"time": 1, "angle": -50}, {"time": 2, "angle": 0}]},
    "c": {"rotate": [{"time": 0, "angle": 0, "curve": [0.1, 0.9, 0.2, 1]}, {"time": 1, "angle": 90}, {"time": 2, "angle": 30}],
          "translate": [{"time": 0, "curve": [0.1, 0.9, 0.2, 1]}, {"time": 1, "x": 4}, {"time": 2, "y": 3}]},
    "d": {"rotate": [{"time": 0, "angle": 0, "curve": [0.3, 0, 0.7, 1]}, {"time": 0.5, "angle": 90}, {"time": 2, "angle": 30}]}
  }}}
})";

// A timeline may reuse another's key lookup when both times and curves match, but it must still
// blend its own values: a and b share a lookup while a turns to 90 degrees and b to -50.
TEST(SkeletonPoseTest, TimelinesKeyedAlikeShareTheirKeyLookupOnly) {
  const auto data = ReadSkeletonData(kAlikeFixture, "alike.json");
  const Animation& shared = *data->FindAnimation("alike");
  std::vector<int> links;
  for (const auto& timeline : shared.timelines) links.push_back(timeline.sharesKeysWith);
  // The order is a rotate, a translate, b rotate, c rotate, c translate, d rotate. A link is the
  // index of the first timeline keyed alike, or -1 for none. Rotate and translate may share, as
  // a's two do. c has the right times but another curve and d the right curve but other times, so
  // neither links to 0.
  EXPECT_EQ(links, (std::vector<int>{-1, 0, 0, -1, 3, -1}));
  // The loaded data is const and also drives the other skeleton, so the links are cleared on a
  // copy. That copy gives the reference result.
  Animation alone = shared;  // every timeline looks up its own keys
  for (auto& timeline : alone.timelines) timeline.sharesKeysWith = -1;
  Skeleton withSharing(data), without(data);
  // Times run from 0 to 2.2 s, past the last key at 2 s, so holding the final value is compared
  // too.
  for (int step = 0; step <= 44; ++step) {
    const float time = 0.05f * static_cast<float>(step);
    // Both skeletons go back to setup before each sample, so a difference at one time cannot carry
    // over into the next.
    withSharing.SetBonesToSetupPose();
    without.SetBonesToSetupPose();
    ApplyAnimation(shared, withSharing, time, 1);
    ApplyAnimation(alone, without, time, 1);
    for (size_t i = 0; i < without.Bones().size(); ++i) {
      // Rotation, x and y are compared as local bone values, so no world transform has to be
      // worked out first.
      const Bone &got = withSharing.Bones()[i], &want = without.Bones()[i];
      EXPECT_NEAR(got.rotation, want.rotation, 1e-5f) << got.data->name << " at " << time;
      EXPECT_NEAR(got.x, want.x, 1e-5f) << got.data->name << " at " << time;
      EXPECT_NEAR(got.y, want.y, 1e-5f) << got.data->name << " at " << time;
    }
  }
}

TEST(SkeletonPoseTest, ScaleKeyMultipliesSetupScaleAndMovesChildren) {
  Rig rig;
  rig.state.SetAnimation(0, "grow", false);
  rig.Step(0.5f);
  const Bone& big = rig.BoneNamed("big");
  // The key at time 0 names no scale and counts as 1, so halfway to 3 the keyed x is 2. For y,
  // halfway from 1 to 0.5 is 0.75, on a setup scale of 1.
  EXPECT_NEAR(big.scaleX, 4, kTolerance);  // setup 2 times keyed 2
  EXPECT_NEAR(big.scaleY, 0.75f, kTolerance);
  // The child sits at x 5 in its parent's space, so the parent's scale of 4 carries it to 20.
  EXPECT_NEAR(rig.BoneNamed("small").worldX, 20, kTolerance);
}

TEST(SkeletonPoseTest, HorizontalFlipMirrorsWorldPositions) {
  Rig rig;
  // The flip is set on the skeleton and no bone is edited, so it has to reach the bones through
  // the world transforms. Unflipped, both bones are at x 10: lower by its own offset, small as 5
  // times its parent's scale of 2.
  rig.skeleton.scaleX = -1;
  rig.skeleton.UpdateWorldTransform();
  EXPECT_NEAR(rig.BoneNamed("lower").worldX, -10, kTolerance);
  EXPECT_NEAR(rig.BoneNamed("small").worldX, -10, kTolerance);
}

TEST(SkeletonPoseTest, RegionAndMeshVerticesFollowTheirBones) {
  Rig rig;
  rig.state.SetAnimation(0, "raise", false);
  rig.Step(1);  // upper 90, lower 180 in the world: the elbow at (0, 10)
  const auto hand = rig.skeleton.WorldVertices(*rig.skeleton.FindSlot("hand"));
  // Four corners, stored as x, y pairs.
  ASSERT_EQ(hand.size(), 8u);
  // The 4 x 2 rectangle turned half a turn: its bottom-left corner (-2, -1) lands at (2, 11).
  EXPECT_NEAR(hand[0], 2, kTolerance);
  EXPECT_NEAR(hand[1], 11, kTolerance);
  // A weighted mesh: its one vertex is listed once per bone, each time with a position in that
  // bone's space and a weight. Both entries here are (2, 0) with weight 0.5.
  const auto cloth = rig.skeleton.WorldVertices(*rig.skeleton.FindSlot("skin"));
  ASSERT_EQ(cloth.size(), 2u);
  // Half of (0, 2) on the upper bone and half of (0, 10) + (-2, 0) on the lower one.
  EXPECT_NEAR(cloth[0], -1, kTolerance);
  EXPECT_NEAR(cloth[1], 6, kTolerance);
  const auto torso = rig.skeleton.WorldVertices(*rig.skeleton.FindSlot("body"));
  // The torso has no weights and hangs on the root, which stays at the origin unturned, so its
  // vertices come back exactly as written.
  EXPECT_EQ(torso, (std::vector<float>{0, 0, 1, 0, 0, 1}));
}

TEST(SkeletonMixTest, CrossFadeWeightsPosesByMixFraction) {
  struct Case {
    float step, x;
  };
  // Steps add up to 0.1, 0.3 and 0.5 s after the switch. With a mix of 0.4 s the new animation
  // weighs 0.25, 0.75 and then 1, giving -10 + 20 * 0.25 = -5, then 5, then 10. Each animation
  // holds a constant x, so only the weights can move the bone.
  const Case cases[] = {{0.1f, -5}, {0.2f, 5}, {0.2f, 10}};
  Rig rig;
  rig.state.SetMix("left", "right", 0.4f);
  rig.state.SetAnimation(0, "left", true);
  rig.Step(0.1f);
  EXPECT_NEAR(rig.BoneNamed("mover").worldX, -10, kTolerance);
  rig.state.SetAnimation(0, "right", true);
  for (const auto& c : cases) {
    rig.Step(c.step);
    EXPECT_NEAR(rig.BoneNamed("mover").worldX, c.x, kTolerance);
  }
}

TEST(SkeletonMixTest, DefaultMixAppliesToUnlistedPairs) {
  struct Case {
    float defaultMix, x;
  };
  // No pair is listed, so the default decides: 0 switches at once and gives 10, while 1 s is a
  // quarter through after 0.25 s and gives -5.
  const Case cases[] = {{0, 10}, {1, -5}};
  for (const auto& c : cases) {
    Rig rig;
    rig.state.defaultMix = c.defaultMix;
    rig.state.SetAnimation(0, "left", true);
    rig.Step(0.1f);
    rig.state.SetAnimation(0, "right", true);
    rig.Step(0.25f);
    EXPECT_NEAR(rig.BoneNamed("mover").worldX, c.x, kTolerance) << "default mix " << c.defaultMix;
  }
}

TEST(SkeletonSlotTest, AttachmentColourAndDrawOrderKeys) {
  Rig rig;
  rig.state.SetAnimation(0, "open", false);
  // Still ahead of the keys at 0.5 s, so the attachment and the draw order must be those of the
  // setup pose.
  rig.Step(0.4f);
  EXPECT_EQ(rig.skeleton.FindSlot("hand")->attachment->path, "fist");
  EXPECT_EQ(rig.skeleton.DrawOrder(), (std::vector<int>{0, 1, 2}));
  rig.Step(0.2f);
  EXPECT_EQ(rig.skeleton.FindSlot("hand")->attachment->path, "open_palm");
  // The key names its slots as skin, body, hand; the result holds their indices in the skeleton's
  // slot list, hence 2, 1, 0.
  EXPECT_EQ(rig.skeleton.DrawOrder(), (std::vector<int>{2, 1, 0}));
  // At 0.6 s the colour is 60% of the way from opaque red to transparent blue, with alpha blended
  // like the other channels.
  const Color body = rig.skeleton.FindSlot("body")->color;
  EXPECT_NEAR(body.r, 0.4f, kTolerance);
  EXPECT_NEAR(body.b, 0.6f, kTolerance);
  EXPECT_NEAR(body.a, 0.4f, kTolerance);
}

TEST(SkeletonSlotTest, SkinSwitchReplacesAttachmentsAndFallsBackToDefault) {
  Rig rig;
  // A reference to the live slot, so the checks below see each change without looking the slot up
  // again.
  Slot& hand = *rig.skeleton.FindSlot("hand");
  EXPECT_EQ(hand.attachment->path, "fist");
  // Changing the skin replaces the attachment already shown with the new skin's one of the same
  // name, without a call to SetAttachment.
  EXPECT_TRUE(rig.skeleton.SetSkin("gold"));
  EXPECT_EQ(hand.attachment->path, "gold_fist");
  EXPECT_TRUE(rig.skeleton.SetAttachment("hand", "palm"));  // only in the default skin
  EXPECT_EQ(hand.attachment->path, "open_palm");
  // A skin that does not exist is refused and gold stays current.
  EXPECT_FALSE(rig.skeleton.SetSkin("silver"));
  EXPECT_EQ(rig.skeleton.CurrentSkin()->name, "gold");
  // An unknown attachment and an unknown slot both answer false and leave the hand as it was;
  // "foot" is an event in the fixture, not a slot.
  EXPECT_FALSE(rig.skeleton.SetAttachment("hand", "claw"));
  EXPECT_FALSE(rig.skeleton.SetAttachment("foot", "palm"));
  EXPECT_EQ(hand.attachment->path, "open_palm");
  // An empty name is a valid request that clears the slot, so it answers true, unlike an unknown
  // name.
  EXPECT_TRUE(rig.skeleton.SetAttachment("hand", ""));
  EXPECT_EQ(hand.attachment, nullptr);
  EXPECT_TRUE(rig.skeleton.SetSkin("default"));
}

// Records every callback as one line.
struct Recorder {
  std::vector<std::string> lines;
  // The callbacks capture this, so a recorder must stay at its address for as long as the state
  // can still fire. It has to be made before the first SetAnimation, which reports its start at
  // once.
  explicit Recorder(AnimationState& state) {
    state.Start.Add(
        Callback<TrackEntry&>::FromFunction([this](TrackEntry& e) { lines.push_back("start " + e.animation->name); }));
    state.End.Add(
        Callback<TrackEntry&>::FromFunction([this](TrackEntry& e) { lines.push_back("end " + e.animation->name); }));
    state.Completed.Add(Callback<TrackEntry&>::FromFunction(
        [this](TrackEntry& e) { lines.push_back("complete " + e.animation->name); }));
    state.EventFired.Add(Callback<TrackEntry&, const Event&>::FromFunction([this](TrackEntry& e, const Event& ev) {
      lines.push_back("event " + ev.data->name + " " + std::to_string(ev.intValue) + " " + ev.stringValue + " in " +
                      e.animation->name);
    }));
  }
  // Hands over the lines and leaves the list empty, so each check sees just what happened since
  // the previous one.
  std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

TEST(SkeletonCallbackTest, LoopReportsEventsThenCompletionEveryCycle) {
  Rig rig;
  Recorder log(rig.state);
  rig.state.SetAnimation(0, "step", true);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"start step"}));
  // The animation lasts 1 s, to its last key. 1.25 s passes the events at 0.5 and 1 and the end of
  // the cycle; the event on the end itself must come before the completion. The first key gives no
  // int or string and takes 7 and "left" from the event's definition, while the second overrides
  // the int with 8.
  rig.Step(1.25f);
  EXPECT_EQ(log.Take(),
            (std::vector<std::string>{"event foot 7 left in step", "event foot 8 left in step", "complete step"}));
  rig.Step(1.0f);
  EXPECT_EQ(log.Take(),
            (std::vector<std::string>{"event foot 7 left in step", "event foot 8 left in step", "complete step"}));
  // From 2.25 to 2.35 s, where there is neither a key nor a cycle end.
  rig.Step(0.1f);
  EXPECT_TRUE(log.Take().empty());
  rig.Step(2.0f);  // two whole cycles in one update
  // Two events and a completion for each of the two cycles; none may be dropped when one update
  // spans several.
  EXPECT_EQ(log.Take().size(), 6u);
}

TEST(SkeletonCallbackTest, QueuedEntriesStartAfterTheirDelay) {
  struct Case {
    const char* name;
    bool loopFirst;
    float delay;
    std::vector<float> steps;
    std::vector<std::string> expected;
  };
  // A positive delay counts from the start of the entry before, so 0.45 switches ahead of the
  // event at 0.5. Zero or less counts from its end at 1 s: 0 lets it complete first, and -0.3
  // switches at 0.7, after the first event but before the second and the completion. In each case
  // the old entry's end is reported before the new one's start.
  const Case cases[] = {
      {"explicit delay", true, 0.45f, {0.4f, 0.2f}, {"start step", "end step", "start wave"}},
      {"delay counted from the end",
       false,
       0,
       {0.4f, 0.4f, 0.4f},
       {"start step", "event foot 7 left in step", "event foot 8 left in step", "complete step", "end step",
        "start wave"}},
      {"negative delay before the end",
       false,
       -0.3f,
       {0.6f, 0.2f},
       {"start step", "event foot 7 left in step", "end step", "start wave"}},
  };
  for (const auto& c : cases) {
    Rig rig;
    Recorder log(rig.state);
    rig.state.SetAnimation(0, "step", c.loopFirst);
    rig.state.AddAnimation(0, "wave", false, c.delay);
    for (float s : c.steps) rig.Step(s);
    EXPECT_EQ(log.Take(), c.expected) << c.name;
    // An assertion rather than an expectation, because the next line dereferences the entry.
    ASSERT_NE(rig.state.GetCurrent(0), nullptr);
    EXPECT_EQ(rig.state.GetCurrent(0)->animation->name, "wave") << c.name;
  }
}

TEST(SkeletonCallbackTest, AddOnEmptyTrackWaitsForItsDelay) {
  Rig rig;
  Recorder log(rig.state);
  rig.state.AddAnimation(1, "step", false, 0.5f);
  // Discards whatever adding the entry reported; only the timing of the event matters here.
  log.Take();
  rig.Step(0.6f);
  EXPECT_TRUE(log.Take().empty());  // 0.1 s into it: the first event is at 0.5
  // Now 1.05 s in total, or 0.55 s into the animation, just past its first event.
  rig.Step(0.45f);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"event foot 7 left in step"}));
}

TEST(SkeletonCallbackTest, ListenerMaySetAnimationsFromCompletion) {
  Rig rig;
  Recorder log(rig.state);
  // Changes the track from inside one of its own callbacks, while the update is still running. The
  // name check limits the reaction to "step", so a completed "wave" would not start itself again.
  rig.state.Completed.Add(Callback<TrackEntry&>::FromFunction([&](TrackEntry& e) {
    if (e.animation->name == "step") rig.state.SetAnimation(0, "wave", false);
  }));
  rig.state.SetAnimation(0, "step", false);
  // Past the end at 1 s, so the completion and the switch it causes both fall within this one
  // step.
  rig.Step(1.5f);
  EXPECT_EQ(log.Take(),
            (std::vector<std::string>{"start step", "event foot 7 left in step", "event foot 8 left in step",
                                      "complete step", "end step", "start wave"}));
}

TEST(SkeletonTimeScaleTest, ZeroFreezesStateOrTrack) {
  struct Case {
    const char* name;
    float stateScale, trackScale, x;
  };
  // The two scales multiply. Over 1.5 s in total, 2 * 1 reaches 3 s, where the key is 40, and 2 *
  // 0.5 reaches 1.5 s, where x is 15. A zero on either side keeps the track at its start.
  const Case cases[] = {{"state", 0, 1, 0}, {"track", 1, 0, 0}, {"double", 2, 1, 40}, {"both", 2, 0.5f, 15}};
  for (const auto& c : cases) {
    Rig rig;
    Recorder log(rig.state);
    rig.state.timeScale = c.stateScale;
    rig.state.SetAnimation(0, "slide", false)->timeScale = c.trackScale;
    rig.Step(0.75f);
    rig.Step(0.75f);
    EXPECT_NEAR(rig.BoneNamed("mover").worldX, c.x, kTolerance) << c.name;
  }
  Rig frozen;
  Recorder log(frozen.state);
  frozen.state.SetAnimation(0, "step", true);
  frozen.state.timeScale = 0;
  frozen.Step(5);
  // The start is reported even though time stands still, but no event or completion follows.
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"start step"}));
  EXPECT_EQ(frozen.state.GetCurrent(0)->trackTime, 0);
}

TEST(SkeletonStateTest, MissingAnimationLogsAndKeepsTheCurrentOne) {
  Rig rig;
  std::vector<std::string> errors;
  // The sink collects only error lines. It refers to a local list, so it has to be removed before
  // this function ends.
  const int sink = Log::AddSink([&](LogLevel level, std::string_view line) {
    if (level == LogLevel::Error) errors.emplace_back(line);
  });
  rig.state.SetAnimation(0, "raise", true);
  EXPECT_EQ(rig.state.SetAnimation(0, "jump", false), nullptr);
  EXPECT_EQ(rig.state.AddAnimation(0, "jump", false, 0), nullptr);
  // Removed ahead of the ASSERT below, which returns from the test when it fails and would leave
  // the sink pointing at a dead list.
  Log::RemoveSink(sink);
  ASSERT_EQ(errors.size(), 2u);
  // The message must name both the animation asked for and the skeleton it was looked up in.
  EXPECT_NE(errors[0].find("\"jump\""), std::string::npos);
  EXPECT_NE(errors[0].find("\"arm\""), std::string::npos);
  EXPECT_EQ(rig.state.GetCurrent(0)->animation->name, "raise");
}

TEST(SkeletonReaderTest, BadInputIsRefusedNamingFileAndElement) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Each input breaks one rule, and its message leads from the file to the element at fault. In
  // the mesh case there is one vertex, so index 0 is good and 1 is the first to be reported.
  const Case cases[] = {
      {R"({"bones": [{"name": "a", "parent": "ghost"}]})", "bad.json: bone \"a\": parent \"ghost\" is missing"},
      {R"({"bones": [{"name": "a", "parent": "b"}, {"name": "b", "parent": "a"}]})",
       "bad.json: bone \"a\": its parents form a cycle"},
      {R"({"bones": [{"name": "a", "parent": "a"}]})", "bad.json: bone \"a\": its parents form a cycle"},
      {R"({"bones": [{"name": "a"}, {"name": "a"}]})", "bad.json: bone \"a\": named twice"},
      {R"({"bones": []})", "bad.json: skeleton: no bones"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "b"}]})",
       "bad.json: slot \"s\": bone \"b\" is unknown"},
      {R"({"bones": [{"name": "a"}], "animations": {"go": {"bones": {"leg": {"rotate": [{"angle": 1}]}}}}})",
       "bad.json: animation \"go\", bone \"leg\": the bone is unknown"},
      {R"({"bones": [{"name": "a"}], "animations": {"go": {"slots": {"hat": {"color": [{}]}}}}})",
       "bad.json: animation \"go\", slot \"hat\": the slot is unknown"},
      {R"({"bones": [{"name": "a"}], "skins": {"default": {"hat": {}}}})",
       "bad.json: skin \"default\", slot \"hat\": the slot is unknown"},
      {R"({"bones": [{"name": "a"}], "animations": {"go": {"bones": {"a": {"rotate": [{"curve": "wobbly"}]}}}}})",
       "bad.json: animation \"go\", bone \"a\", rotate: \"curve\""},
      {R"({"bones": [{"name": "a"}], "animations": {"go": {"bones": {"a": {"rotate": [{"time": 1}, {"time": 0}]}}}}})",
       "bad.json: animation \"go\", bone \"a\", rotate: keys are not in time order"},
      {R"({"bones": [{"name": "a"}], "animations": {"go": {"events": [{"name": "boom"}]}}})",
       "bad.json: animation \"go\", events: event \"boom\" is unknown"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": {"default": {"s": {"m": {"type": "mesh", "vertices": [0, 0], "uvs": [0, 0], "triangles": [0, 1, 2]}}}}})",
       "bad.json: skin \"default\", slot \"s\", attachment \"m\": triangle index 1 has no vertex"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a", "color": "red"}]})",
       "bad.json: slot \"s\": colour \"red\""},
      {R"({"bones": )", "bad.json: JSON: "},
  };
  for (const auto& c : cases) {
    try {
      ReadSkeletonData(c.json, "bad.json");
      // Records a failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const SkeletonDataError& e) {
      // rfind with position 0 can match only at the very start, so this is a prefix test. The rest
      // of the message is left open, such as the JSON parser's own text after "JSON: ".
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

TEST(SkeletonReaderTest, RegionsMustBeInTheAtlas) {
  const auto data = ReadSkeletonData(kFixture, "arm.json");
  // The sprites the fixture draws: the path where an attachment gives one, such as "open_palm" for
  // the palm, and otherwise the attachment's own name.
  const std::vector<std::string> all = {"fist", "open_palm", "torso", "cloth", "gold_fist"};
  auto knows = [](std::vector<std::string> names) {
    // The list is captured by value because the returned function outlives the parameter it came
    // from.
    return [names](std::string_view sprite) { return std::find(names.begin(), names.end(), sprite) != names.end(); };
  };
  EXPECT_NO_THROW(CheckRegions(*data, "arm.json", knows(all)));
  try {
    // Just the gold skin's sprite is left out, so skins other than the default one must be checked
    // too. The error names the attachment "fist" and the sprite "gold_fist" separately, as the two
    // differ.
    CheckRegions(*data, "arm.json", knows({"fist", "open_palm", "torso", "cloth"}));
    ADD_FAILURE() << "a sprite no atlas has was accepted";
  } catch (const SkeletonDataError& e) {
    EXPECT_STREQ(e.what(),
                 "arm.json: skin \"gold\", slot \"hand\", attachment \"fist\": sprite \"gold_fist\" is in no atlas");
  }
}

}  // namespace
}  // namespace skiff::engine::skeleton
