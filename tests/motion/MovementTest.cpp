// Movements on the test clock (0.5 s a frame, the manager's pass driven by the engine's frame):
// positions of every kind at fixed frames against closed-form values, the loop and end rules,
// the scale change, lost sources and targets, recycling and removal from inside a pass, late
// objects, the recycling of movements by their own kind, and bad durations, speeds and names.
#include <cmath>
#include <functional>
#include <limits>

#include "engine/Component.h"
#include "engine/animation/CurveAssets.h"
#include "lua/LuaLoader.h"
#include "lua/LuaManager.h"
#include "motion/Bezier.h"
#include "motion/CurveMgr.h"
#include "motion/IMovementMgr.h"
#include "motion/MovementKinds.h"
#include "motion/wrap_motion.h"
#include "tests/assets/AssetsFixture.h"
#include "tests/support/MathExpect.h"
#include "util/TimeTask.h"

namespace skiff::test {
namespace {

using engine::SceneObject;
using engine::Transform;
using engine::Vector3;
using State = IMovement::iMovementState;
using MovementPtr = std::shared_ptr<IMovement>;

// Expected positions throughout are worked out for this value. As a power of two it keeps times
// such as 0.5, 1 and 1.5 exact in float, which lets some tests compare progress with plain
// equality.
constexpr float kFrame = 0.5f;

// What the game root does for movements each frame.
class MovementDriver : public engine::Component {
 public:
  // Without a component making this call no movement would advance, since the manager is not a
  // component itself.
  void Update() override { IMovementMgr::Update(); }
};

::testing::AssertionResult Near(Vector3 got, Vector3 want) { return WithinDistance(got, want); }

// Gives each test a fresh movement manager, object pools and curve table, a loaded "Hero" pool, a
// "Coin" pool that is still cold, and a source and target four units apart. One Frame is one pass
// of the manager.
class Movements : public AssetsFixture {
 protected:
  void SetUp() override {
    AssetsFixture::SetUp();
    // The managers keep static state that outlives a test, so it is cleared here as well as in
    // TearDown.
    SceneObjectPoolMgr::ResetForTests();
    IMovementMgr::ResetForTests();
    CurveMgr::SetCurves({});
    AddHeroBundle("role_1.u");
    engine::BundleWriter coin;
    coin.AddJson("Coin.prefab", engine::AssetType::SceneObjectTemplate, {{"name", "Coin"}, {"active", true}});
    AddBundle("coin_2.u", coin);
    // Both bundles are added before this, so that their assets are known once the asset system
    // starts.
    Start();
    SceneObject::Create("Driver")->AddComponent<MovementDriver>();
    static_cast<engine::TestClock&>(engine::Engine::Instance().clock()).SetDelta(kFrame);
    // Only "Hero" is warmed up. Tests that need an object to arrive some frames after Create use
    // "Coin" instead.
    Run(IMovementMgr::GetMovementPool("Hero")->WarmUp());  // objects arrive within Create from here on
    source = &SceneObject::Create("Source")->transform();
    target = &SceneObject::Create("Target")->transform();
    source->SetPosition({0, 0, 0});
    // With the source at the origin, a line of 2 s covers one unit a frame, which keeps the
    // expected values easy to read.
    target->SetPosition({4, 0, 0});
    // Drops what the setup logged, so that Logged sees only lines from the test itself.
    log.Clear();
  }
  void TearDown() override {
    // Movements go before the object pools, because they hold objects taken from those pools.
    IMovementMgr::ResetForTests();
    SceneObjectPoolMgr::ResetForTests();
    // Tasks still waiting when a test ends must not run during the next one.
    TimeTask::StopAllTask();
    CurveMgr::SetCurves({});
    AssetsFixture::TearDown();
  }
  // One frame of the engine, so one pass of the manager with the frame time kFrame.
  void Frame(int frames = 1) {
    for (int i = 0; i < frames; ++i) Step();
  }
  // Needs a movement that still holds its object; after a return GetTran gives null.
  static Vector3 At(const MovementPtr& m) { return m->GetTran()->position(); }
  // Compares by pointer. A dead movement can still be listed, because an ended one leaves the list
  // at the start of the next pass.
  static bool Listed(const MovementPtr& m) {
    const auto& list = IMovementMgr::activeMovement();
    return std::find(list.begin(), list.end(), m) != list.end();
  }
  // A curve with keys (0, 0), (0.5, 1), (1, 0) and flat tangents: 3s^2 - 2s^3 between keys.
  static void InstallBump() {
    auto bump = std::make_shared<engine::ACurve>();
    bump->name = "Bump";
    // Halfway between two keys s = 0.5 gives 0.75 - 0.25 = 0.5, the factor behind the arc heights
    // in the tests.
    bump->curve = engine::AnimationCurve({{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}});
    // Replaces the whole table, so "Bump" is the only curve afterwards.
    CurveMgr::SetCurves({{"Bump", bump}});
  }

  Transform* source = nullptr;
  Transform* target = nullptr;
};

// ---------------------------------------------------------------- the edge cases of the rules

TEST_F(Movements, ALoopingLineRunsAQuarterAHalfThreeQuartersThenStartsOver) {
  std::vector<float> progress;
  // The 2 is the duration in seconds; the last two arguments are the first and the last scale, and
  // equal ones mean no scale change.
  auto line = IMovementMgr::CreateLine("Hero", source, target, 2, nullptr, 1, 1);
  line->SetLoop(true);
  line->onUpdate = Callback<float>::FromFunction([&](float p) { progress.push_back(p); });
  ASSERT_EQ(line->State, State::Active);
  EXPECT_TRUE(Near(At(line), {0, 0, 0}));
  // Four units in 2 s give x = 1, 2, 3. In the fourth frame the time runs out and the loop starts
  // again at 0, so x = 4 is never shown.
  const float xs[] = {1, 2, 3, 0};
  for (float x : xs) {
    Frame();
    EXPECT_TRUE(Near(At(line), {x, 0, 0}));
  }
  // Exact comparison is possible because quarters have no rounding error. The last entry is 0, not
  // 1: onUpdate reports the progress after the restart.
  EXPECT_EQ(progress, (std::vector<float>{0.25f, 0.5f, 0.75f, 0.0f}));
  EXPECT_EQ(line->State, State::Active);
}

TEST_F(Movements, AnUnloopedLineEndsInTheFrameItsTimeRunsOutWithoutMoving) {
  auto line = IMovementMgr::CreateLine("Hero", source, target, 2, nullptr, 1, 1);
  // 1.5 s of 2 s have passed, so the line is at three quarters of its way.
  Frame(3);
  EXPECT_TRUE(Near(At(line), {3, 0, 0}));
  Frame();
  EXPECT_EQ(line->State, State::Dead);
  EXPECT_TRUE(Near(At(line), {3, 0, 0}));  // never drawn at progress 1
  EXPECT_TRUE(Listed(line));               // returned only at the start of the next pass
  Frame();
  EXPECT_FALSE(Listed(line));
}

TEST_F(Movements, TheCurveMidpointRisesByPointSixForADurationOfTwo) {
  InstallBump();
  target->SetPosition({4, 0, 0});
  // The curve adds height to the straight path. The height is scaled by the duration times 0.3, so
  // the same curve would rise twice as high over 4 s.
  auto arc = IMovementMgr::CreateCurve2D("Hero", source, target, 2, "Bump", false, nullptr, 1, 1);
  // Closed form: source + path * t + up * (3s^2 - 2s^3 of the half) * 2 * 0.3.
  const struct { float t, rise; } frames[] = {{0.25f, 0.5f * 0.6f}, {0.5f, 0.6f}, {0.75f, 0.5f * 0.6f}};
  for (auto f : frames) {
    Frame();
    EXPECT_TRUE(Near(At(arc), {4 * f.t, f.rise, 0})) << "t = " << f.t;
  }
}

TEST_F(Movements, ScaleGoesFromSFromToSToOverMoveTimeAndNotAtAllWhenEqual) {
  auto grow = IMovementMgr::CreatePoint("Hero", {0, 0, 0}, {1, 0, 0}, 2, nullptr, 0, 1);
  auto same = IMovementMgr::CreatePoint("Hero", {0, 0, 0}, {1, 0, 0}, 2, nullptr, 0.5f, 0.5f);
  // The starting scale is applied within Create, before any frame has passed.
  EXPECT_EQ(grow->GetTran()->localScale(), Vector3::zero());
  EXPECT_EQ(same->GetTran()->localScale(), Vector3::one() * 0.5f);
  EXPECT_TRUE(grow->IsScaleChanging());
  EXPECT_FALSE(same->IsScaleChanging());
  // The library's default ease, out-quad: 1 - (1 - t)^2 at t = 1/4, 1/2, 3/4, 1.
  const float scales[] = {0.4375f, 0.75f, 0.9375f, 1.0f};
  // The movement itself runs out of time in the fourth frame, yet the scale still reaches 1 in it,
  // and the object can be read because it is returned only in the next pass.
  for (float s : scales) {
    Frame();
    EXPECT_TRUE(Near(grow->GetTran()->localScale(), Vector3::one() * s));
    EXPECT_EQ(same->GetTran()->localScale(), Vector3::one() * 0.5f);
  }
}

TEST_F(Movements, APursuitsScaleChangeCompletesAtOnce) {
  // A follow is given a speed, here 1, and no duration to spread the scale change over, so the
  // object has its final scale as soon as Create returns.
  auto chase = IMovementMgr::CreateFollow("Hero", source, target, 1, nullptr, 0, 1);
  EXPECT_EQ(chase->GetTran()->localScale(), Vector3::one());
  EXPECT_FALSE(chase->IsScaleChanging());
}

// ---------------------------------------------------------------- every kind at fixed frames

struct KindCase {
  const char* name;
  // Takes the source and target as arguments, so the table can be built before any movement
  // exists.
  std::function<MovementPtr(Transform* source, Transform* target)> create;
  // The expected position after frame k (1-based), or nullopt where the movement has ended by then.
  std::function<std::optional<Vector3>(int k)> expected;
  bool local = false;  // compare the local position
};

// Not clamped; Timed makes sure that t stays below 1.
Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }

// Bernstein form of a cubic Bezier, written out here on its own and in double, so that the
// movements and the Bezier utility are checked against something other than themselves.
Vector3 Cubic(float t, Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3) {
  const double u = 1.0 - t, tt = t;
  auto at = [&](float a, float b, float c, float d) {
    return static_cast<float>(u * u * u * a + 3 * u * u * tt * b + 3 * u * tt * tt * c + tt * tt * tt * d);
  };
  return {at(p0.x, p1.x, p2.x, p3.x), at(p0.y, p1.y, p2.y, p3.y), at(p0.z, p1.z, p2.z, p3.z)};
}

// Shared end rule of the timed kinds: t = k × 0.5 / duration, and from t = 1 on there is no
// position to expect. With a duration of 1.5 s, frames 1 and 2 give 1/3 and 2/3, and frame 3 is
// the end.
std::optional<Vector3> Timed(int k, float duration, const std::function<Vector3(float)>& path) {
  const float t = k * kFrame / duration;
  if (t >= 1.0f) return std::nullopt;
  return path(t);
}

TEST_F(Movements, EveryKindIsWhereItsFormulaPutsItAtEachFrame) {
  // Must match the source and target positions set in SetUp; the expected paths start and end
  // here.
  const Vector3 a{0, 0, 0}, b{4, 0, 0};
  const std::vector<KindCase> cases = {
      {"line", [](Transform* s, Transform* t) { return IMovementMgr::CreateLine("Hero", s, t, 2, nullptr, 1, 1); },
       [&](int k) { return Timed(k, 2, [&](float t) { return Lerp(a, b, t); }); }},
      {"line 2D",
       [](Transform* s, Transform* t) { return IMovementMgr::CreateLine2D("Hero", s, t, 2, true, nullptr, 1, 1); },
       [&](int k) { return Timed(k, 2, [&](float t) { return Lerp(a, b, t); }); }},
      {"point",
       [](Transform*, Transform*) {
         // A point takes fixed positions and ignores both transforms. A third of the way is (2.33,
         // 2, 1.67).
         return IMovementMgr::CreatePoint("Hero", {1, 2, 3}, {5, 2, -1}, 1.5f, nullptr, 1, 1);
       },
       [](int k) { return Timed(k, 1.5f, [](float t) {
                     return Lerp({1, 2, 3}, {5, 2, -1}, t);
                   }); }},
      {"UI",
       [](Transform* s, Transform*) {
         // The positions are local to the parent, so this case is compared in local space: (10,
         // 10, 0) after one frame, ended after two.
         return IMovementMgr::CreateUI("Hero", s, {10, 0, 0}, {10, 20, 0}, 1, nullptr, 1, 1);
       },
       [](int k) { return Timed(k, 1, [](float t) {
                     return Lerp({10, 0, 0}, {10, 20, 0}, t);
                   }); }, true},
      {"Bezier",
       [](Transform* s, Transform* t) {
         // The two vectors are offsets, the first from the source and the second from the target,
         // not points in the world.
         return IMovementMgr::CreateBezier("Hero", s, t, 2, {0, 4, 0}, {0, 2, 2}, nullptr, 1, 1);
       },
       [&](int k) {
         // At t = 0.5 the inner points weigh 3/8 and the ends 1/8 each, which gives (2, 2.25,
         // 0.75).
         return Timed(k, 2, [&](float t) { return Cubic(t, a, a + Vector3{0, 4, 0}, b + Vector3{0, 2, 2}, b); });
       }},
      {"Bezier 2D",
       [](Transform* s, Transform* t) {
         return IMovementMgr::CreateBezier2D("Hero", s, t, 2, {0, 3, 0}, false, nullptr, 1, 1);
       },
       [&](int k) {
         // The control vector is an offset from the middle of the path, and the resulting point
         // (2, 3, 0) serves as both inner points of the cubic.
         const Vector3 c = (a + b) * 0.5f + Vector3{0, 3, 0};
         return Timed(k, 2, [&](float t) { return Cubic(t, a, c, c, b); });
       }},
      {"Bezier 2D without control",
       [](Transform* s, Transform* t) {
         // A zero control vector makes the path straight but not even in speed: at t = 0.25 the
         // object is at x = 1.1875, where a line would be at 1.
         return IMovementMgr::CreateBezier2D("Hero", s, t, 2, {0, 0, 0}, false, nullptr, 1, 1);
       },
       // On the straight line, at the pace of the cubic with both inner points at the middle.
       [&](int k) { return Timed(k, 2, [&](float t) { return Cubic(t, a, (a + b) * 0.5f, (a + b) * 0.5f, b); }); }},
      {"curve 2D",
       [](Transform* s, Transform* t) {
         // Installed before the movement is created, because Create looks the curve up by name.
         InstallBump();
         return IMovementMgr::CreateCurve2D("Hero", s, t, 2, "Bump", true, nullptr, 1, 1);
       },
       [&](int k) {
         return Timed(k, 2, [&](float t) {
           // Folds both halves of the bump onto one rise: t = 0.25 and t = 0.75 both give s = 0.5,
           // so a height of 0.5 × 2 × 0.3 = 0.3.
           const float s = t <= 0.5f ? t * 2 : (1 - t) * 2;
           return Lerp(a, b, t) + Vector3::up() * ((3 * s * s - 2 * s * s * s) * 2 * 0.3f);
         });
       }},
      // Speed 3 at 0.5 s a frame: 1.5 a frame, then the snap onto the target at 4.
      {"follow", [](Transform* s, Transform* t) { return IMovementMgr::CreateFollow("Hero", s, t, 3, nullptr, 1, 1); },
       [](int k) -> std::optional<Vector3> {
         // The positions are 1.5 and 3 in the first two frames; no arrival is expected before the
         // third.
         if (k >= 3) return std::nullopt;  // 1 left of 1.5: on the target, ended
         return Vector3{1.5f * k, 0, 0};
       }},
      {"follow 2D",
       [](Transform* s, Transform* t) { return IMovementMgr::CreateFollow2D("Hero", s, t, 3, false, nullptr, 1, 1); },
       [](int k) -> std::optional<Vector3> {
         if (k >= 3) return std::nullopt;  // 1 left of 1.5: on the target, ended
         return Vector3{1.5f * k, 0, 0};
       }},
      {"no move 2D",
       [](Transform* s, Transform*) { return IMovementMgr::CreateNoMove2D("Hero", s, 100, false, nullptr, 1, 1); },
       [](int) -> std::optional<Vector3> {
         return Vector3{0, 0, 0};
       }},
      {"last", [](Transform* s, Transform*) { return IMovementMgr::CreateLast("Hero", s, nullptr); },
       [](int) -> std::optional<Vector3> {
         return Vector3{0, 0, 0};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = c.create(source, target);
    ASSERT_EQ(m->State, State::Active);
    // Six frames are 3 s. The timed kinds here have ended by frame 4 and the pursuits by frame 3,
    // so the endings are covered too.
    for (int k = 1; k <= 6; ++k) {
      // Read before the frame, as a fallback in case the movement has given its object back by the
      // end of it.
      Vector3 before = c.local ? m->GetTran()->localPosition() : At(m);
      Frame();
      auto want = c.expected(k);
      Vector3 got = c.local ? m->GetTran() ? m->GetTran()->localPosition() : before : (m->GetTran() ? At(m) : before);
      if (!want) {
        // Ended: a timed kind in the frame its time runs out, without moving; a pursuit on the target.
        EXPECT_NE(m->State, State::Active) << "frame " << k;
        break;
      }
      EXPECT_EQ(m->State, State::Active) << "frame " << k;
      EXPECT_TRUE(Near(got, *want)) << "frame " << k;
    }
    // The cases share the manager's list; nothing from this case may still be moving when the next
    // one starts.
    IMovementMgr::ClearAll();
    Frame();
  }
}

TEST_F(Movements, APursuitWithinOneStepSnapsOntoTheTargetAndEndsInThatFrame) {
  // One unit away with a step of 3 × 0.5 = 1.5, so an unchecked step would overshoot.
  target->SetPosition({1, 0, 0});
  auto chase = IMovementMgr::CreateFollow2D("Hero", source, target, 3, false, nullptr, 1, 1);
  Frame();
  EXPECT_EQ(chase->State, State::Dead);
  // Exact equality: the final position is the target's own, not the sum of steps.
  EXPECT_EQ(At(chase), (Vector3{1, 0, 0}));
}

TEST_F(Movements, KindsFaceWhereTheyGo) {
  target->SetPosition({0, 0, 5});
  auto line = IMovementMgr::CreateLine("Hero", source, target, 2, nullptr, 1, 1);
  // The 3D line turns its forward axis towards the target, while the 2D kinds below turn their
  // right axis.
  EXPECT_TRUE(Near(line->GetTran()->rotation() * Vector3::forward(), {0, 0, 1}));
  target->SetPosition({0, 3, 0});
  auto flat = IMovementMgr::CreateLine2D("Hero", source, target, 2, false, nullptr, 1, 1);
  EXPECT_TRUE(Near(flat->GetTran()->rotation() * Vector3::right(), {0, 1, 0}));
  auto flipped = IMovementMgr::CreateLine2D("Hero", source, target, 2, true, nullptr, 1, 1);
  EXPECT_TRUE(Near(flipped->GetTran()->rotation() * Vector3::right(), {0, 1, 0}));
  // Turning right to point up would leave up at (-1, 0, 0); the flipped variant keeps the same
  // heading but has it at (1, 0, 0).
  EXPECT_TRUE(Near(flipped->GetTran()->rotation() * Vector3::up(), {1, 0, 0}));  // mirrored top to bottom
  target->SetPosition({-2, 0, 0});
  auto chase = IMovementMgr::CreateFollow2D("Hero", source, target, 1, false, nullptr, 1, 1);
  // The pursuit is checked after a frame in which it has moved, whereas the lines above face their
  // way as soon as they are created.
  Frame();
  EXPECT_TRUE(Near(chase->GetTran()->rotation() * Vector3::right(), {-1, 0, 0}));
}

TEST_F(Movements, TheBezierUtilityMatchesItsPolynomials) {
  // The z values differ on purpose of the check below: the 3D point must use them, and the 2D
  // point must come out with z = 0.
  const Vector3 p0{0, 0, 3}, p1{1, 2, 3}, p2{3, 2, -3}, p3{4, 0, 9};
  // At t = 0 and t = 1 the weights pick out the end points exactly; the values between test the
  // mixing.
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    EXPECT_TRUE(Near(Bezier::BezierPoint(t, p0, p1, p2, p3), Cubic(t, p0, p1, p2, p3))) << t;
    const float u = 1 - t;
    const Vector3 quad = p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t);
    EXPECT_TRUE(Near(Bezier::BezierPoint2D(t, p0, p1, p2), {quad.x, quad.y, 0})) << t;
  }
  // The tangent of a straight cubic is its direction; the curve's ends leave along their handles.
  EXPECT_TRUE(Near(Bezier::BezierTangent(0.3f, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}), {1, 0, 0}));
  // The result has length 1. The derivative at t = 0 is 3 × (p1 - p0), and only its direction is
  // kept.
  EXPECT_TRUE(Near(Bezier::BezierTangent(0, p0, p1, p2, p3), (p1 - p0).normalized()));
  EXPECT_TRUE(Near(Bezier::BezierTangent(1, p0, p1, p2, p3), (p3 - p2).normalized()));
}

// ---------------------------------------------------------------- ends, losses and removals

TEST_F(Movements, ASourceOrTargetDestroyedMidwayEndsTheMovementWithoutMovingIt) {
  struct Case {
    const char* name;
    std::function<MovementPtr(Transform*, Transform*)> create;
    // Chooses which of the two is destroyed.
    bool loseSource;
  };
  const Case cases[] = {
      {"line, target",
       [](Transform* s, Transform* t) { return IMovementMgr::CreateLine("Hero", s, t, 2, nullptr, 1, 1); }, false},
      {"line, source",
       [](Transform* s, Transform* t) { return IMovementMgr::CreateLine("Hero", s, t, 2, nullptr, 1, 1); }, true},
      {"line 2D, source",
       [](Transform* s, Transform* t) { return IMovementMgr::CreateLine2D("Hero", s, t, 2, false, nullptr, 1, 1); },
       true},
      {"Bezier, target",
       [](Transform* s, Transform* t) { return IMovementMgr::CreateBezier("Hero", s, t, 2, {}, {}, nullptr, 1, 1); },
       false},
      {"Bezier 2D, target",
       [](Transform* s, Transform* t) {
         return IMovementMgr::CreateBezier2D("Hero", s, t, 2, {}, false, nullptr, 1, 1);
       },
       false},
      {"curve 2D, target",
       [](Transform* s, Transform* t) {
         InstallBump();
         return IMovementMgr::CreateCurve2D("Hero", s, t, 2, "Bump", false, nullptr, 1, 1);
       },
       false},
      {"follow, target",
       [](Transform* s, Transform* t) { return IMovementMgr::CreateFollow("Hero", s, t, 1, nullptr, 1, 1); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh transforms for each case, because one of them is destroyed; the fixture's own source
    // and target stay usable.
    Transform* s = &SceneObject::Create("S")->transform();
    Transform* t = &SceneObject::Create("T")->transform();
    t->SetPosition({4, 0, 0});
    auto m = c.create(s, t);
    // One frame first, so the movement has left its start and a jump back there would show.
    Frame();
    const Vector3 before = At(m);
    // Held separately because the movement lets go of its transform when it is returned, while the
    // object is still checked after that.
    engine::Ref<SceneObject> object(&m->GetTran()->sceneObject());
    // Immediate, so that the next pass already finds the transform gone.
    engine::DestroyImmediate(c.loseSource ? &s->sceneObject() : &t->sceneObject());
    Frame();
    EXPECT_EQ(m->State, State::Dead);
    // Plain equality: in the frame of the loss the object must not be written to at all.
    EXPECT_EQ(object->transform().position(), before);
    Frame();
    EXPECT_FALSE(Listed(m));
    EXPECT_FALSE(object->activeSelf());  // back in its pool
  }
}

TEST_F(Movements, RecycleStopsAtOnceAndReturnsAtTheStartOfTheNextPass) {
  auto line = IMovementMgr::CreateLine("Hero", source, target, 2, nullptr, 1, 1);
  Frame();
  // Only marks the movement as dead. The return waits for the next pass, so GetTran is still valid
  // just below.
  IMovementMgr::Recycle(line);
  EXPECT_EQ(line->State, State::Dead);
  EXPECT_TRUE(Listed(line));
  engine::Ref<SceneObject> object(&line->GetTran()->sceneObject());
  const Vector3 before = object->transform().position();
  Frame();
  EXPECT_FALSE(Listed(line));
  // None is the state of a movement that has been returned, as opposed to Dead, which is still
  // waiting for that.
  EXPECT_EQ(line->State, State::None);
  EXPECT_EQ(object->transform().position(), before);
  EXPECT_FALSE(object->activeSelf());
}

// Removal from inside a pass: what leaves is returned at once and never advanced again; every
// other entry of that frame is still advanced, once.
TEST_F(Movements, RemovalsFromInsideAnUpdateNeitherSkipNorReadPastTheEnd) {
  struct Case {
    const char* name;
    // Called from the onUpdate of the first movement, so the removal happens while the manager is
    // walking its list.
    std::function<void(const std::vector<MovementPtr>&)> fromFirst;
    // A movement that removes itself still counts as advanced, because its own update ran before
    // the removal.
    std::vector<bool> advancedAfter;  // did each of the three move in that frame
    std::vector<bool> listedAfter;
  };
  const Case cases[] = {
      {"RemoveDead of itself",
       [](const auto& m) { IMovementMgr::RemoveDead(m[0]); },
       {true, true, true},
       {false, true, true}},
      {"RemoveDead of the next",
       [](const auto& m) { IMovementMgr::RemoveDead(m[1]); },
       {true, false, true},
       {true, false, true}},
      {"OnDead of the last", [](const auto& m) { m[2]->OnDead(); }, {true, true, false}, {true, true, false}},
      {"ClearAll", [](const auto&) { IMovementMgr::ClearAll(); }, {true, false, false}, {false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MovementPtr> m;
    // Movements are advanced in the order they were created, so the first one acts before the
    // other two have had their turn. At 4 s none of them ends on its own in this frame.
    for (int i = 0; i < 3; ++i) m.push_back(IMovementMgr::CreatePoint("Hero", {0, 0, 0}, {2, 0, 0}, 4, nullptr, 1, 1));
    int updates[3] = {0, 0, 0};
    MovementPtr late;  // appended from inside the pass (another kind): it waits for the next frame
    for (int i = 0; i < 3; ++i)
      m[i]->onUpdate = Callback<float>::FromFunction([&, i](float) {
        // Counted before the removal runs, so that the first movement is recorded in all cases.
        ++updates[i];
        if (i == 0) c.fromFirst(m);
        // Appending during the pass may make the list grow while it is walked. Where the second
        // movement is removed first, this never runs and late stays null.
        if (i == 1) late = IMovementMgr::CreateUI("Hero", nullptr, {0, 0, 0}, {2, 0, 0}, 4, nullptr, 1, 1);
      });
    Frame();
    for (int i = 0; i < 3; ++i) {
      // Exactly one update counts as advanced, so a movement visited twice in a pass would fail as
      // well.
      EXPECT_EQ(updates[i] == 1, c.advancedAfter[i]) << "movement " << i;
      EXPECT_EQ(Listed(m[i]), c.listedAfter[i]) << "movement " << i;
    }
    // A removal during a pass leaves an empty slot behind; by the end of the pass there must be
    // none.
    for (const auto& slot : IMovementMgr::activeMovement()) EXPECT_TRUE(slot);  // swept
    if (late) {
      EXPECT_TRUE(Listed(late));
      EXPECT_EQ(late->GetCurTime(), 0.0f);
    }
    // The callbacks capture this round's locals by reference, and the movements are handed out
    // again in the next round, so they are cut off here.
    for (auto& x : m) x->onUpdate = nullptr;
    IMovementMgr::ClearAll();
    Frame();
  }
}

TEST_F(Movements, ClearAllReturnsMovementsStillWaitingAndTheirLateObjectsGoBackToThePool) {
  auto pool = IMovementMgr::GetMovementPool("Coin");  // not loaded: the object takes frames
  ASSERT_TRUE(pool);
  auto waiting = IMovementMgr::CreatePoint("Coin", {0, 0, 0}, {1, 0, 0}, 1, nullptr, 1, 1);
  auto removed = IMovementMgr::CreatePoint("Coin", {0, 0, 0}, {1, 0, 0}, 1, nullptr, 1, 1);
  // Until its object arrives a movement is listed but has the state None, so the state alone does
  // not tell it from a returned one.
  EXPECT_EQ(waiting->State, State::None);
  EXPECT_TRUE(Listed(waiting));
  // One movement is taken out singly and the other by ClearAll; both must give up the object they
  // are still waiting for.
  IMovementMgr::RemoveDead(removed);
  IMovementMgr::ClearAll();
  EXPECT_FALSE(Listed(waiting));
  // Waits for the load, but for 20 frames at most, so a load that never finishes fails the test
  // instead of hanging it.
  for (int i = 0; i < 20 && !pool->sourceSceneObject(); ++i) Frame();
  ASSERT_TRUE(pool->sourceSceneObject());
  // The first late object went straight back, and the second request took that same idle one.
  EXPECT_EQ(pool->Count(), 1);
  EXPECT_EQ(pool->UsedCount(), 0);
  EXPECT_EQ(waiting->GetTran(), nullptr);
  EXPECT_EQ(removed->GetTran(), nullptr);
  EXPECT_EQ(waiting->State, State::None);
  // The next run of either movement gets that object in the same Create.
  auto again = IMovementMgr::CreatePoint("Coin", {0, 0, 0}, {1, 0, 0}, 1, nullptr, 1, 1);
  // Both movements are idle; the test does not depend on which of them comes out first.
  EXPECT_TRUE(again == waiting || again == removed);
  EXPECT_EQ(again->State, State::Active);
  EXPECT_EQ(pool->Count(), 0);
}

TEST_F(Movements, AReturnedMovementIsHandedOutAgainByItsOwnKind) {
  auto first = IMovementMgr::CreatePoint("Hero", {0, 0, 0}, {1, 0, 0}, 0.5f, nullptr, 1, 1);
  // The duration is a single frame: the first frame ends the movement and the second returns it.
  Frame(2);  // ends, then returned
  EXPECT_EQ(NativeObjectPool::IdleCount<IMovementPoint>(), 1u);
  // Idle movements are counted under their concrete type, so a point is never handed out for
  // another kind.
  EXPECT_EQ(NativeObjectPool::IdleCount<IMovement>(), 0u);
  auto second = IMovementMgr::CreatePoint("Hero", {0, 0, 0}, {1, 0, 0}, 0.5f, nullptr, 1, 1);
  EXPECT_EQ(second, first);
  // A second Return of a returned movement does not stack it twice.
  second->Return();
  second->Return();
  EXPECT_EQ(NativeObjectPool::IdleCount<IMovementPoint>(), 1u);
}

TEST_F(Movements, AnObjectGoesBackToItsPoolWithTheScaleItCameWithAndStaysSo) {
  auto pool = IMovementMgr::GetMovementPool("Hero");
  auto grow = IMovementMgr::CreatePoint("Hero", {0, 0, 0}, {1, 0, 0}, 2, nullptr, 0, 2);
  // Kept apart from the movement, whose transform is gone once it has been returned.
  engine::Ref<SceneObject> object(&grow->GetTran()->sceneObject());
  Frame();
  EXPECT_TRUE(Near(object->transform().localScale(), Vector3::one() * 2 * 0.4375f));  // mid-change
  IMovementMgr::Recycle(grow);
  Frame();  // returned: the change stops, the scale is the arrival scale again
  EXPECT_EQ(pool->Count(), 1);
  // Four frames are the full 2 s of the scale change, so a change that kept running on the idle
  // object would be seen.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(object->transform().localScale(), Vector3::one()) << "frame " << i;
    Frame();
  }
  auto next = IMovementMgr::CreatePoint("Hero", {0, 0, 0}, {1, 0, 0}, 2, nullptr, 1, 1);
  ASSERT_EQ(next->GetTran(), &object->transform());
  // The movement remembers the scale at arrival. It must be 1 here, not the 0.875 at which the
  // earlier run was cut off.
  EXPECT_EQ(next->GetOrgScale(), Vector3::one());
}

TEST_F(Movements, MovementsOfOneAssetShareOneUnlimitedPool) {
  auto a = IMovementMgr::CreateLine("Hero", source, target, 1, nullptr, 1, 1);
  auto b = IMovementMgr::CreateFollow("Hero", source, target, 1, nullptr, 1, 1);
  EXPECT_EQ(a->GetPool(), b->GetPool());
  EXPECT_EQ(IMovementMgr::GetMovementPool("Hero"), a->GetPool());
  EXPECT_EQ(SceneObjectPoolMgr::Get("Hero"), a->GetPool());
  // Set after the pool exists. A limit of 1 for "Hero" must not reach the movement pool, which
  // keeps the largest 32-bit int as its limit.
  IMovementMgr::SetPoolLimitDict({{"Hero", 1}});
  EXPECT_EQ(a->GetPool()->poolLimit, 2147483647);
  EXPECT_EQ(IMovementMgr::poolLimitDict().size(), 1u);
}

TEST_F(Movements, NoMove2DEndsByItsTimerWhichNeverEndsALaterRun) {
  auto sit = IMovementMgr::CreateNoMove2D("Hero", source, 1, false, nullptr, 1, 1);
  // It does not move itself: the object is made a child of the source and goes along with it.
  EXPECT_EQ(sit->GetTran()->parent(), source);
  // 2 s for a timer of 1 s, which leaves frames for the return that follows the end.
  Frame(4);
  EXPECT_EQ(sit->State, State::None);  // ended by the timer and returned
  EXPECT_FALSE(Listed(sit));
  auto early = IMovementMgr::CreateNoMove2D("Hero", source, 1, false, nullptr, 1, 1);
  // Removed long before its 1 s is over, so its timer is still pending when the same movement is
  // handed out again.
  IMovementMgr::RemoveDead(early);
  auto later = IMovementMgr::CreateNoMove2D("Hero", source, 100, false, nullptr, 1, 1);
  ASSERT_EQ(later, early);  // the same movement, a new run
  Frame(4);                 // the first run's timer fires here
  // The late timer must recognise that its run is over; otherwise it would end this one after 1 s
  // instead of 100 s.
  EXPECT_EQ(later->State, State::Active);
}

TEST_F(Movements, LastFollowsItsSourceUntilRecycled) {
  auto stay = IMovementMgr::CreateLast("Hero", source, nullptr);
  // Moved after Create, so the object has to read the source again in later frames instead of
  // keeping its first position.
  source->SetPosition({7, 1, 0});
  Frame(3);
  EXPECT_EQ(At(stay), (Vector3{7, 1, 0}));
  EXPECT_EQ(stay->State, State::Active);
  IMovementMgr::Recycle(stay);
  Frame();
  EXPECT_FALSE(Listed(stay));
}

// ---------------------------------------------------------------- bad input

TEST_F(Movements, DurationsOutOfRangeAreReportedAndEndOnTheFirstUpdateWithoutMoving) {
  const struct {
    float time;
    // A duration of 0 is accepted without a message; negative, NaN and infinite ones are reported.
    // A looping movement must end as well, since it has no period to repeat.
    bool loop, reported;
  } cases[] = {{0, false, false},
               {0, true, false},
               {-1, false, true},
               {std::numeric_limits<float>::quiet_NaN(), true, true},
               {std::numeric_limits<float>::infinity(), false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "time " << c.time << (c.loop ? " looping" : ""));
    // Cleared per case, so that the check for "MoveTime" cannot find the line of an earlier one.
    log.Clear();
    auto point = IMovementMgr::CreatePoint("Hero", {1, 0, 0}, {5, 0, 0}, c.time, nullptr, 0, 1);
    point->SetLoop(c.loop);
    EXPECT_EQ(point->GetTran()->localScale(), Vector3::one());  // no duration: the scale is there at once
    Frame();
    EXPECT_EQ(point->State, State::Dead);
    EXPECT_EQ(At(point), (Vector3{1, 0, 0}));
    EXPECT_EQ(Logged("MoveTime"), c.reported);
    // Lets the dead movement be returned before the next case takes one.
    Frame();
  }
}

TEST_F(Movements, SpeedsOutOfRangeAreReportedAndArriveOnTheFirstUpdate) {
  for (float speed : {-2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(speed);
    log.Clear();
    auto chase = IMovementMgr::CreateFollow("Hero", source, target, speed, nullptr, 1, 1);
    EXPECT_TRUE(Logged("Speed"));
    Frame();
    EXPECT_EQ(chase->State, State::Dead);
    // The object is put on the target itself, so no NaN or infinity reaches its position.
    EXPECT_EQ(At(chase), target->position());
    Frame();
  }
  // Speed 0 is a proper value and not the same as a bad one: the pursuit stays alive on its source
  // and never arrives.
  auto still = IMovementMgr::CreateFollow("Hero", source, target, 0, nullptr, 1, 1);
  Frame(3);
  EXPECT_EQ(still->State, State::Active);
  EXPECT_EQ(At(still), source->position());
}

TEST_F(Movements, AnAssetWithoutPoolGivesAnInactiveMovementAlreadyBackInThePool) {
  for (const char* name : {"Nope", "", "0"}) {
    SCOPED_TRACE(name);
    log.Clear();
    auto m = IMovementMgr::CreatePoint(name, {0, 0, 0}, {1, 0, 0}, 1, nullptr, 1, 1);
    // Create hands back a movement even on failure, so callers get an object to look at rather
    // than null; its state tells them that it never started.
    ASSERT_TRUE(m);
    EXPECT_EQ(m->State, State::None);
    EXPECT_FALSE(Listed(m));
    EXPECT_TRUE(Logged(std::string("创建名称为：") + name + " 的对象池失败！"));
    // Stays at 1 in all three rounds: the single idle movement is taken out and put straight back.
    EXPECT_EQ(NativeObjectPool::IdleCount<IMovementPoint>(), 1u);
    m->Return();  // already in the pool: nothing more
    EXPECT_EQ(NativeObjectPool::IdleCount<IMovementPoint>(), 1u);
    EXPECT_EQ(IMovementMgr::CreatePoint(name, {}, {}, 1, nullptr, 1, 1), m);
  }
}

TEST_F(Movements, AnUnknownCurveIsReportedAndTheObjectTakesTheStraightLine) {
  auto arc = IMovementMgr::CreateCurve2D("Hero", source, target, 2, "Missing", false, nullptr, 1, 1);
  // Reported once by Create and again, with another text, when the update looks for the curve.
  EXPECT_TRUE(Logged("名称为：Missing的曲线配置不存在"));
  Frame();
  // A quarter of the way with no height added: the missing curve costs the rise, not the movement.
  EXPECT_TRUE(Near(At(arc), {1, 0, 0}));
  EXPECT_TRUE(Logged("找不到曲线：Missing"));
}

TEST_F(Movements, ABezierWhoseSourceIsGoneWhenItsObjectArrivesEndsWithAnError) {
  Transform* gone = &SceneObject::Create("Gone")->transform();
  // "Coin" is not loaded yet, which leaves a gap between Create and the start in which the source
  // can disappear.
  auto arc = IMovementMgr::CreateBezier("Coin", gone, target, 2, {}, {}, nullptr, 1, 1);  // the object takes frames
  ASSERT_EQ(arc->State, State::None);
  engine::DestroyImmediate(&gone->sceneObject());
  for (int i = 0; i < 20 && arc->State == State::None; ++i) Frame();
  // The loss is noticed when the object arrives and the movement wants to start; it ends as Dead
  // there and is returned in the next pass like any other.
  EXPECT_EQ(arc->State, State::Dead);
  EXPECT_TRUE(Logged("the source is gone"));
  Frame();
  EXPECT_FALSE(Listed(arc));
}

// ---------------------------------------------------------------- the curve table

TEST_F(Movements, TheCurveTableLoadsWholeOrNotAtAll) {
  struct Case {
    const char* name;
    nlohmann::json table;
    std::vector<std::string> curves;  // the names registered after Init
    const char* error;
  };
  // Two keys with value 0 at the times 0 and 1: the shortest table entry that serves as a valid
  // curve here.
  const nlohmann::json flat = {{"keys", {{0, 0}, {1, 0}}}};
  const Case cases[] = {
      {"two curves",
       {{"curveList", {{{"name", "A"}, {"curve", flat}}, nullptr, {{"name", "B"}, {"curve", flat}}}}},
       {"A", "B"},
       nullptr},
      {"a name twice",
       {{"curveList", {{{"name", "A"}, {"curve", flat}}, {{"name", "A"}, {"curve", flat}}}}},
       {"Old"},
       "the curve name \"A\" is there twice"},
      {"keys out of order",
       {{"curveList", {{{"name", "A"}, {"curve", {{"keys", {{1, 0}, {0, 0}}}}}}}}},
       {"Old"},
       "CurveConfig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::BundleWriter config;
    config.AddJson("CurveConfig.asset", engine::AssetType::DataAsset,
                   engine::DataAsset::Payload("CurveConfig", c.table));
    // The index of the case makes the bundle name unique for each round.
    const std::string bundle = std::string("curves_") + std::to_string(&c - cases) + ".u";
    // Each round supplies the same asset name from another bundle, so the record of the previous
    // round has to go first.
    records_.erase("CurveConfig.asset");
    AddBundle(bundle, config);
    // The manager is reset and started again so that it takes up the new bundle rather than what
    // it loaded before.
    AssetBundleManager::Instance().ResetForTests();
    Start();
    // A marker for the table before Init: a successful load replaces it, a failed one must leave
    // it as the only entry.
    CurveMgr::SetCurves({{"Old", std::make_shared<engine::ACurve>()}});
    log.Clear();
    Run(CurveMgr::Init());
    std::vector<std::string> names;
    for (const auto& [name, curve] : CurveMgr::CurveDict()) names.push_back(name);
    EXPECT_EQ(names, c.curves);
    // Exactly one error for a refused table, even though the load may have got through part of it.
    EXPECT_EQ(Errors().size(), c.error ? 1u : 0u);
    if (c.error) {
      EXPECT_TRUE(Logged(c.error));
    }
  }
}

// ---------------------------------------------------------------- the Lua kind

TEST_F(Movements, TheLuaKindCallsItsScriptAndEndsWhenTheScriptSaysSo) {
  TempDir scripts("skiff-motion-lua");
  LuaManager::ResetForTests();
  LuaLoader::SetScriptFolder(scripts.path());
  // The static initialiser runs once per process, so repeating the test does not add the binder a
  // second time.
  static const bool bound = [] {
    LuaManager::AddBinder(BindMotion);
    return true;
  }();
  (void)bound;
  // The script logs its calls. Awake sets assetName, which decides the pool the object comes from.
  // Awake, StartMovement and two updates make four lines, so the second OnUpdate sets the state to
  // Dead.
  scripts.Write("Hop.lua", R"(
local function note(text) table.insert(HopLog, text) end
function Awake(args) note("Awake " .. tostring(args[1]) .. " " .. tostring(args[2])); this.assetName = "Hero" end
function OnRefresh(pair) note("OnRefresh " .. pair[1] .. " " .. tostring(pair[2][1])) end
function StartMovement() note("StartMovement") end
function OnUpdate(dt) note("OnUpdate " .. dt); if #HopLog >= 4 then this.State = IMovement.iMovementState.Dead end end
)");
  engine::lua::LuaState& lua = *LuaManager::LuaState();
  // The global must exist before CreateLua, because Awake already writes to it.
  lua.DoString("HopLog = {}", "test");
  using engine::lua::LuaValue;
  auto hop = IMovementMgr::CreateLua("Hop", {LuaValue(std::string("x")), LuaValue(2)});
  ASSERT_EQ(hop->State, State::Active);
  Frame(2);
  EXPECT_EQ(hop->State, State::Dead);
  Frame();
  EXPECT_FALSE(Listed(hop));
  // The second run reuses the movement together with its script, so OnRefresh is called in place
  // of Awake, with the script name and the new arguments as a pair.
  auto again = IMovementMgr::CreateLua("Hop", {LuaValue(std::string("y"))});
  EXPECT_EQ(again, hop);
  EXPECT_EQ(again->State, State::Active);
  const auto joined = lua.DoString("return table.concat(HopLog, '|')", "test");
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].As<std::string>(),
            "Awake x 2|StartMovement|OnUpdate 0.5|OnUpdate 0.5|OnRefresh Hop y|StartMovement");
  // Order matters: active movements are returned first, then the idle ones are dropped, and only
  // then is Lua reset, so that no movement still holds a script of the old state.
  IMovementMgr::ResetForTests();
  NativeObjectPool::clearAll();
  LuaManager::ResetForTests();
}

}  // namespace
}  // namespace skiff::test
