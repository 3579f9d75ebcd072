// Particle systems on the test clock (frames of 0.1 s): same seed and time give the same
// particles, a split simulation equals one in a piece, counts follow the rate and the bursts,
// children follow withChildren, automatic seeds differ, frames advance playing systems, and the
// quads reach the camera's draw list.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/ui/Camera.h"
#include "engine/ui/DrawList.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
namespace {

using namespace skiff::engine;

// Systems are built in a scene, moved in time either directly by Simulate or frame by frame by
// Step, and then compared particle by particle or by count. Simulate restarts a system unless told
// otherwise and leaves it paused, while the frame tests first stop and clear a system and then
// play it, so that they begin at time 0 with no particles. The parameterised suites derive from
// this fixture and share its helpers. Time scale, fixed step and the automatic seed sequence are
// global state: SetUp resets the sequence, and a test that changes one of the others sets it back.
class ParticleSystemTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ParticleSystem::ResetAutoSeedSequence();
    RegisterParticleComponents();
  }
  // A system with spread and gravity, so positions depend on every draw and on time.
  static ParticleSystem* Make(const std::string& name, SceneObject* parent = nullptr) {
    auto* ps = SceneObject::Create(name, parent)->AddComponent<ParticleSystem>();
    ps->shapeRadius = 0.5f;
    ps->shapeAngle = 40;
    ps->gravityModifier = 0.3f;
    ps->startLifetime = 2;
    ps->rateOverTime = 25;
    // 12 particles at 0.25 s and, as the second of 2 cycles 0.5 s apart, 12 more at 0.75 s of
    // every run.
    ps->bursts = {{0.25f, 12, 2, 0.5f}};
    // A run lasts 1.5 s and a particle 2 s, so nothing could be alive after 3.5 s unless the
    // system loops. The seed case at 10 s leans on the looping default for its particles.
    ps->duration = 1.5f;
    return ps;
  }
  static void ExpectSameParticles(const ParticleSystem& a, const ParticleSystem& b) {
    // A failed ASSERT leaves this helper but not the test that called it. Equal counts are needed
    // before the loop, which indexes both systems by the count of a.
    ASSERT_EQ(a.particleCount(), b.particleCount());
    // Two empty systems would otherwise pass as equal without one comparison.
    ASSERT_GT(a.particleCount(), 0);
    for (int i = 0; i < a.particleCount(); ++i) {
      const Particle& p = a.particles()[i];
      const Particle& q = b.particles()[i];
      // Compared exactly, with no tolerance: the same seed and time must lead through the same
      // arithmetic.
      EXPECT_EQ(p.position, q.position) << "particle " << i;
      EXPECT_EQ(p.velocity, q.velocity) << "particle " << i;
      EXPECT_EQ(p.age, q.age) << "particle " << i;
      EXPECT_EQ(p.randomSeed, q.randomSeed) << "particle " << i;
    }
  }
  static bool AnyPositionDiffers(const ParticleSystem& a, const ParticleSystem& b) {
    // Stops at the shorter list, so a difference in count alone is not reported, and an empty
    // system gives false.
    for (int i = 0; i < std::min(a.particleCount(), b.particleCount()); ++i)
      if (!(a.particles()[i].position == b.particles()[i].position)) return true;
    return false;
  }
};

// Same seed, same time ------------------------------------------------------------------------

struct SeedCase {
  std::uint32_t seed;
  float t;
};

class SameSeed : public ParticleSystemTest, public ::testing::WithParamInterface<SeedCase> {};

TEST_P(SameSeed, GivesTheSamePositionsAndAnotherSeedOthers) {
  const SeedCase c = GetParam();
  ParticleSystem* a = Make("A");
  ParticleSystem* b = Make("B");
  ParticleSystem* other = Make("Other");
  // An explicit seed also ends automatic seeding. Without that, the restart inside Simulate would
  // draw a new seed and the replay at the end could not match.
  a->SetRandomSeed(c.seed);
  b->SetRandomSeed(c.seed);
  other->SetRandomSeed(c.seed + 1);
  a->Simulate(c.t);
  Step(3);  // paused by Simulate: frames change nothing
  // b is simulated after the three frames, so had they moved a, it would now be 0.3 s ahead of b.
  b->Simulate(c.t);
  other->Simulate(c.t);
  ExpectSameParticles(*a, *b);
  EXPECT_EQ(a->particleCount(), other->particleCount());  // counts do not depend on the seed
  EXPECT_TRUE(AnyPositionDiffers(*a, *other));
  // A restart replays the same particles.
  a->Simulate(c.t);
  ExpectSameParticles(*a, *b);
}

// With runs of 1.5 s, 0.5 stays inside the first run and 1.75 lies in the second, while 3.3 and 10
// are also past the 2 s lifetime, so that particles have died as well.
INSTANTIATE_TEST_SUITE_P(Cases, SameSeed,
                         ::testing::Values(SeedCase{1, 0.5f}, SeedCase{42, 1.75f}, SeedCase{0xDEADBEEF, 3.3f},
                                           SeedCase{7, 10.0f}));

// Split simulation ----------------------------------------------------------------------------

struct SplitCase {
  const char* name;
  std::vector<float> parts;
  bool fixedTimeStep;
  bool looping;
};

class SplitSimulation : public ParticleSystemTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitSimulation, EqualsOneSimulationOfTheSum) {
  const SplitCase c = GetParam();
  ParticleSystem* split = Make("Split");
  ParticleSystem* whole = Make("Whole");
  // Both systems need the same looping flag and seed, or they would differ for reasons other than
  // the split.
  for (ParticleSystem* ps : {split, whole}) {
    ps->looping = c.looping;
    ps->SetRandomSeed(99);
  }
  float total = 0;
  double exact = 0;
  for (float part : c.parts) {
    total += part;
    exact += part;
  }
  // Both sums agree only if float addition lost nothing. 0.3f lies slightly above 0.3 and 0.7f
  // slightly below 0.7, and together they give exactly 1. An inexact sum would give the whole
  // simulation another end time than its parts.
  ASSERT_EQ(static_cast<double>(total), exact) << "the parts must add up exactly in float";
  // The arguments after the time are children, restart and fixed step. The first part restarts;
  // the later ones pass false for restart and go on from where the last one ended.
  split->Simulate(c.parts.front(), true, true, c.fixedTimeStep);
  for (std::size_t i = 1; i < c.parts.size(); ++i) split->Simulate(c.parts[i], true, false, c.fixedTimeStep);
  whole->Simulate(total, true, true, c.fixedTimeStep);
  ExpectSameParticles(*split, *whole);
  EXPECT_EQ(split->time(), whole->time());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitSimulation,
    ::testing::Values(SplitCase{"TwoParts", {0.75f, 1.5f}, false, true},
                      SplitCase{"SplitOnABurst", {0.25f, 0.5f}, false, true},
                      SplitCase{"SplitOnABirth", {1.0f, 1.0f}, false, true},
                      SplitCase{"ManySmallParts", {0.125f, 0.0625f, 0.3125f, 1.0f, 0.5f}, false, true},
                      SplitCase{"FixedStepRemaindersCarried", {0.0078125f, 0.0078125f, 0.25f, 0.984375f}, true, true},
                      SplitCase{"FixedStepTwoParts", {0.3f, 0.7f}, true, true},
                      SplitCase{"AcrossTheEndOfARunThatDoesNotLoop", {1.25f, 1.0f}, false, false},
                      SplitCase{"PastTheLifetime", {2.5f, 1.75f}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts --------------------------------------------------------------------------------------

struct CountCase {
  const char* name;
  float rate;
  std::vector<ParticleBurst> bursts;
  float duration;
  bool looping;
  float lifetime;
  int maxParticles;
  float t;
  int expected;  // worked out by hand from the births at k / rate and the burst times
};

class Counts : public ParticleSystemTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(Counts, FollowTheRateAndTheBursts) {
  const CountCase c = GetParam();
  auto* ps = SceneObject::Create("Fx")->AddComponent<ParticleSystem>();
  ps->rateOverTime = c.rate;
  ps->bursts = c.bursts;
  ps->duration = c.duration;
  ps->looping = c.looping;
  ps->startLifetime = c.lifetime;
  ps->maxParticles = c.maxParticles;
  // The seed stays automatic here, which does no harm as counts do not depend on it.
  ps->Simulate(c.t);
  EXPECT_EQ(c.expected, ps->particleCount());
}

// The end time is exclusive: a burst at 0.5 gives 0 particles when simulated to 0.5. Times such as
// 1.05 lie halfway between two births, so rounding cannot add or drop one. RateAndBurst is the sum
// of both sources, 11 + 30 = 41. In the last case the births from 2.6 to 3.0 are alive at 3.05,
// which is just the cap of 5.
INSTANTIATE_TEST_SUITE_P(Cases, Counts,
                         ::testing::Values(
                             // births at 0, 0.1, ..., 1.0
                             CountCase{"RateOnly", 10, {}, 5, true, 100, 1000, 1.05f, 11},
                             CountCase{"NoRate", 0, {}, 5, true, 100, 1000, 3, 0},
                             CountCase{"OneBurst", 0, {{0.5f, 30, 1, 0.01f}}, 5, true, 100, 1000, 1.05f, 30},
                             CountCase{"BurstNotYetDue", 0, {{0.5f, 30, 1, 0.01f}}, 5, true, 100, 1000, 0.5f, 0},
                             CountCase{"RateAndBurst", 10, {{0.5f, 30, 1, 0.01f}}, 5, true, 100, 1000, 1.05f, 41},
                             // 0.2, 0.3, 0.4
                             CountCase{"RepeatedBurst", 0, {{0.2f, 5, 3, 0.1f}}, 5, true, 100, 1000, 1.05f, 15},
                             // cycles of 1 s: bursts at 0.5, 1.5, 2.5
                             CountCase{"BurstEachCycle", 0, {{0.5f, 30, 1, 0.01f}}, 1, true, 100, 1000, 2.6f, 90},
                             CountCase{
                                 "BurstOnceWithoutLooping", 0, {{0.5f, 30, 1, 0.01f}}, 1, false, 100, 1000, 2.6f, 30},
                             // births at 0 ... 0.9, then the run ends
                             CountCase{"RateStopsWithoutLooping", 10, {}, 1, false, 100, 1000, 2.6f, 10},
                             // alive: born after 1.55, so 1.6 ... 2.0
                             CountCase{"LifetimeEndsParticles", 10, {}, 5, true, 0.5f, 1000, 2.05f, 5},
                             CountCase{"CappedByMaxParticles", 100, {}, 5, true, 100, 7, 1, 7},
                             // the cap frees as the first die: lifetime 0.5 at 10/s holds 5 at a time
                             CountCase{"CapRefillsAsParticlesDie", 10, {}, 5, true, 0.5f, 5, 3.05f, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Children ------------------------------------------------------------------------------------

struct ChildCase {
  bool withChildren;
};

class Children : public ParticleSystemTest, public ::testing::WithParamInterface<ChildCase> {};

TEST_P(Children, AreSimulatedPlayedAndStoppedWithChildren) {
  const bool with = GetParam().withChildren;
  ParticleSystem* parent = Make("Parent");
  SceneObject* holder = SceneObject::Create("Holder", &parent->sceneObject());  // no system of its own
  ParticleSystem* grandchild = Make("Spark", holder);
  // Gives both systems a known start, stopped and empty, whatever adding the components did to
  // them.
  parent->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  ASSERT_EQ(0, grandchild->particleCount());
  // The list holds systems, not objects: Holder has none and is passed over, yet the search goes
  // on below it.
  EXPECT_EQ((std::vector<ParticleSystem*>{grandchild}), parent->Children());

  parent->Simulate(1, with);
  EXPECT_GT(parent->particleCount(), 0);
  // Using the flag as the expected value checks both directions: with true the grandchild must
  // have particles, with false it must have none.
  EXPECT_EQ(with, grandchild->particleCount() > 0);
  EXPECT_EQ(with, grandchild->isPaused());

  // Takes both systems out of the pause that Simulate left, so Play begins a new run.
  parent->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  parent->Play(with);
  EXPECT_TRUE(parent->isPlaying());
  EXPECT_EQ(with, grandchild->isPlaying());
  Step(5);
  EXPECT_EQ(with, grandchild->particleCount() > 0);

  grandchild->Simulate(1);  // particles of its own either way
  // Without particles here, the false case of Clear below would prove nothing, as there would be
  // none to leave alone.
  ASSERT_GT(grandchild->particleCount(), 0);
  parent->Clear(with);
  EXPECT_EQ(0, parent->particleCount());
  EXPECT_EQ(with, grandchild->particleCount() == 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Children, ::testing::Values(ChildCase{true}, ChildCase{false}));

// Automatic seed ------------------------------------------------------------------------------

TEST_F(ParticleSystemTest, AutomaticSeedsDifferBetweenSystemsAndStarts) {
  ParticleSystem* a = Make("A");
  ParticleSystem* b = Make("B");
  // The rest of the test relies on automatic seeding being the default.
  ASSERT_TRUE(a->useAutoRandomSeed);
  a->Simulate(1);
  b->Simulate(1);
  EXPECT_NE(a->randomSeed(), b->randomSeed());
  EXPECT_TRUE(AnyPositionDiffers(*a, *b));

  const std::uint32_t first = a->randomSeed();
  a->Simulate(1);  // a restart draws a new seed
  EXPECT_NE(first, a->randomSeed());

  // Switched off, the seed stays over restarts, and so do the particles.
  a->useAutoRandomSeed = false;
  // This is the seed of the last restart, so b can replay what a shows when it is given the same
  // number.
  const std::uint32_t kept = a->randomSeed();
  a->Simulate(1);
  b->SetRandomSeed(kept);
  b->Simulate(1);
  EXPECT_EQ(kept, a->randomSeed());
  ExpectSameParticles(*a, *b);
}

// Frames --------------------------------------------------------------------------------------

struct FrameCase {
  const char* name;
  float simulationSpeed;
  double timeScale;
  bool unscaled;
  int frames;
  double expectedTime;  // 0.1 s frames
};

class Frames : public ParticleSystemTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(Frames, AdvanceAPlayingSystemByTheFrameTime) {
  const FrameCase c = GetParam();
  auto* ps = SceneObject::Create("Fx")->AddComponent<ParticleSystem>();
  ps->rateOverTime = 10;
  // Far longer than any case runs, so time() does not wrap at the end of a loop.
  ps->duration = 100;
  ps->simulationSpeed = c.simulationSpeed;
  ps->useUnscaledTime = c.unscaled;
  Time::SetTimeScale(c.timeScale);
  ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  ps->Play();
  Step(c.frames);
  // The scale is global; it goes back to 1 as soon as the frames are done.
  Time::SetTimeScale(1);
  EXPECT_NEAR(c.expectedTime, ps->time(), 1e-5);
  // Ten a second; the birth due at the very end may or may not be in, by rounding of the frames.
  EXPECT_NEAR(c.expectedTime * 10, ps->particleCount(), 1.0);
}

// The expected time is frames x 0.1 x simulation speed x time scale, with the scale left out for
// unscaled systems: 5 x 0.1 x 2 = 1.0 for DoubleSpeed and 6 x 0.1 x 0.5 = 0.3 for HalfTimeScale. A
// speed of 0 keeps the system at 0 although it is playing.
INSTANTIATE_TEST_SUITE_P(Cases, Frames,
                         ::testing::Values(FrameCase{"Plain", 1, 1, false, 5, 0.5},
                                           FrameCase{"DoubleSpeed", 2, 1, false, 5, 1.0},
                                           FrameCase{"HalfTimeScale", 1, 0.5, false, 6, 0.3},
                                           FrameCase{"UnscaledIgnoresTimeScale", 1, 0.5, true, 6, 0.6},
                                           FrameCase{"Frozen", 0, 1, false, 4, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParticleSystemTest, PauseHoldsStopLetsParticlesLiveOut) {
  auto* ps = SceneObject::Create("Fx")->AddComponent<ParticleSystem>();
  ps->startLifetime = 0.5f;
  ps->rateOverTime = 10;
  ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  ps->Play();
  Step(3);
  const int count = ps->particleCount();
  ASSERT_GT(count, 0);
  ps->Pause();
  Step(5);
  EXPECT_TRUE(ps->isPaused());
  EXPECT_EQ(count, ps->particleCount());
  EXPECT_NEAR(0.3, ps->time(), 1e-6);
  ps->Play();  // resumes, not restarts
  Step(1);
  EXPECT_NEAR(0.4, ps->time(), 1e-6);
  // The default stop ends emission and keeps the living particles. The system therefore passes
  // through a state that is neither playing nor stopped.
  ps->Stop();
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_FALSE(ps->isStopped());  // its particles still live
  EXPECT_TRUE(ps->IsAlive());
  // Six frames are 0.6 s, longer than the lifetime of 0.5 s, so even the youngest particle is
  // gone.
  Step(6);
  EXPECT_EQ(0, ps->particleCount());
  EXPECT_TRUE(ps->isStopped());
  EXPECT_FALSE(ps->IsAlive());
}

TEST_F(ParticleSystemTest, ARunThatDoesNotLoopEndsByItself) {
  auto* ps = SceneObject::Create("Fx")->AddComponent<ParticleSystem>();
  ps->looping = false;
  ps->duration = 0.3f;
  ps->startLifetime = 0.2f;
  ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  ps->Play();
  Step(2);
  EXPECT_TRUE(ps->isPlaying());
  // Births end at 0.3 s and the last particle dies at most 0.2 s later. After 7 frames, 0.7 s,
  // nothing is left and the system counts as stopped.
  Step(5);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_TRUE(ps->isStopped());
}

TEST_F(ParticleSystemTest, NegativeOrNonFiniteTimesMoveNothing) {
  auto* ps = Make("Fx");
  ps->Simulate(0.5f);
  const int count = ps->particleCount();
  const float time = ps->time();
  for (float t : {-1.0f, std::nanf(""), -INFINITY, INFINITY}) {
    // Restart is false, as a restart would reset the state by itself and hide whether the time was
    // ignored.
    ps->Simulate(t, true, false);
    EXPECT_EQ(count, ps->particleCount());
    EXPECT_EQ(time, ps->time());
  }
}

// Motion and mesh -----------------------------------------------------------------------------

TEST_F(ParticleSystemTest, ParticlesFallUnderGravityAndMoveAtStartSpeed) {
  struct Case {
    float speed, gravity, t;
  };
  for (Case c : {Case{0, 1, 0.5f}, Case{2, 0, 1.5f}, Case{3, 2, 0.75f}}) {
    auto* ps = SceneObject::Create("Fx")->AddComponent<ParticleSystem>();
    ps->rateOverTime = 0;
    // One particle, born at time 0, so its age equals the simulated time.
    ps->bursts = {{0, 1, 1, 0.01f}};
    ps->shapeAngle = 0;  // straight up
    ps->startSpeed = c.speed;
    ps->gravityModifier = c.gravity;
    ps->Simulate(c.t, true, true, false);
    ASSERT_EQ(1, ps->particleCount());
    const Particle& p = ps->particles()[0];
    // Height is v*t - g*t²/2 with g = 9.81 x modifier. For speed 3, modifier 2 and 0.75 s that is
    // 2.25 - 5.518 = -3.268, and the velocity is 3 - 14.715 = -11.715.
    EXPECT_NEAR(c.speed * c.t - 0.5 * 9.81 * c.gravity * c.t * c.t, p.position.y, 1e-4);
    EXPECT_NEAR(0, p.position.x, 1e-6);
    EXPECT_NEAR(c.speed - 9.81 * c.gravity * c.t, p.velocity.y, 1e-4);
  }
}

TEST_F(ParticleSystemTest, AFixedTimeStepShowsTheLastWholeStep) {
  struct Case {
    double step;
    float t;
    double shownAge;
  };
  const double defaultStep = Time::fixedDeltaTime();
  // The shown age is the number of whole steps times the step: 0.35 holds three steps of 0.1,
  // giving 0.3, and 0.6 holds two of 0.25, giving 0.5. With 1.0 and 0.1 all ten steps must count,
  // although 0.1 has no exact binary form.
  for (Case c : {Case{0.1, 0.35f, 0.3}, Case{0.1, 1.0f, 1.0}, Case{0.02, 1.0f, 1.0}, Case{0.25, 0.6f, 0.5}}) {
    Time::SetFixedDeltaTime(c.step);
    auto* ps = SceneObject::Create("Fx")->AddComponent<ParticleSystem>();
    ps->rateOverTime = 0;
    ps->bursts = {{0, 1, 1, 0.01f}};
    ps->Simulate(c.t, true, true, true);
    ASSERT_EQ(1, ps->particleCount());
    EXPECT_NEAR(c.shownAge, ps->particles()[0].age, 1e-6) << c.step << " " << c.t;
    // The same time without the fixed step shows the full age, remainder included.
    ps->Simulate(c.t, true, true, false);
    EXPECT_NEAR(c.t, ps->particles()[0].age, 1e-6);
  }
  Time::SetFixedDeltaTime(defaultStep);
}

TEST_F(ParticleSystemTest, EachParticleIsAQuadInTheCamerasDrawList) {
  auto* camera = SceneObject::Create("Camera")->AddComponent<Camera>();
  camera->transform().SetPosition({0, 0, -10});
  ParticleSystem* ps = Make("Fx");
  ps->startSize = 0.5f;
  ps->startColor = {1, 0.5f, 0, 1};
  ps->sortingOrder = 7;
  ps->Simulate(0.6f);
  const Mesh* mesh = ps->UpdateMesh();
  // A quad has 4 corners and 6 indices, two triangles of 3.
  ASSERT_EQ(static_cast<std::size_t>(ps->particleCount()) * 4, mesh->vertices.size());
  ASSERT_EQ(static_cast<std::size_t>(ps->particleCount()) * 6, mesh->indices.size());
  for (int i = 0; i < ps->particleCount(); ++i) {
    const Vector3 centre = ps->particles()[i].position;
    // Vertex 0 of a quad is its lower left corner and vertex 2 the opposite one, each half the
    // size of 0.5, so 0.25, from the centre. Particle positions can be compared directly because
    // the system stands at the origin.
    const UIVertex& low = mesh->vertices[i * 4];
    const UIVertex& high = mesh->vertices[i * 4 + 2];
    EXPECT_NEAR(centre.x - 0.25f, low.position.x, 1e-6);
    EXPECT_NEAR(centre.y + 0.25f, high.position.y, 1e-6);
    // The green of 0.5 is 127.5 of 255 and rounds up to 128.
    EXPECT_EQ((Color32{255, 128, 0, 255}), low.color);
  }
  EXPECT_NEAR(ps->particleCount() * 0.25f, mesh->Area(), 1e-3);

  // The checks in the loop run only for a matching item, so this flag makes an absent one fail
  // too.
  bool listed = false;
  for (const DrawItem& item : camera->DrawList())
    if (item.renderer == ps) {
      listed = true;
      EXPECT_EQ(mesh, item.mesh);
      EXPECT_EQ(7, item.key.order);
    }
  EXPECT_TRUE(listed);

  ps->Clear();
  EXPECT_TRUE(ps->UpdateMesh()->empty());
}

TEST_F(ParticleSystemTest, TemplateFieldsIncludeBurstsAndTheSeed) {
  auto* ps = SceneObject::Create("Fx")->AddComponent<ParticleSystem>();
  ComponentRegistry::SetField(*ps, "bursts", nlohmann::json::parse(R"([{"time": 0.5, "count": 3, "cycles": 2}])"));
  // Setting the seed as a field also switches automatic seeding off, as the check below shows;
  // otherwise the next restart would replace 1234.
  ComponentRegistry::SetField(*ps, "randomSeed", 1234);
  ComponentRegistry::SetField(*ps, "rateOverTime", 0);
  ASSERT_EQ(1u, ps->bursts.size());
  EXPECT_EQ(3, ps->bursts[0].count);
  EXPECT_EQ(2, ps->bursts[0].cycles);
  EXPECT_EQ(1234u, ps->randomSeed());
  EXPECT_FALSE(ps->useAutoRandomSeed);
  // The misspelt key is refused as a whole, before the existing list is touched.
  EXPECT_THROW(ComponentRegistry::SetField(*ps, "bursts", nlohmann::json::parse(R"([{"tme": 1}])")), FieldError);
  EXPECT_EQ(1u, ps->bursts.size());  // the bad value changed nothing
}

}  // namespace
}  // namespace skiff::test
