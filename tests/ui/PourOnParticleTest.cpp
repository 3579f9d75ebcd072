// PourOnParticle on the test clock (frames of 0.1 s): its systems show the state at startTime
// plus the accumulated scaled time, the same particles frame after frame for the same time,
// frozen at scale 0, empty while the time is negative.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/particles/ParticleSystem.h"
#include "tests/support/EngineTest.h"
#include "ui/PourOnParticle.h"

namespace skiff::test {
namespace {

using namespace skiff::engine;
using ui::PourOnParticle;

struct PourCase {
  const char* name;
  float startTime;
  int iState;  // simulationSpeedScale
  float childSpeed;
  int frames;
  double expectedParentTime;  // startTime + frames × 0.1 × scale
  double expectedChildTime;   // the child's own simulation speed scales its share
};

class PourOnParticleTest : public EngineTest, public ::testing::WithParamInterface<PourCase> {};

TEST_P(PourOnParticleTest, ShowsTheStateAtStartTimePlusTheScaledTime) {
  const PourCase c = GetParam();
  SceneObject* root = SceneObject::Create("Effect");
  auto* parent = root->AddComponent<ParticleSystem>();
  auto* child = SceneObject::Create("Sparks", root)->AddComponent<ParticleSystem>();
  child->simulationSpeed = c.childSpeed;
  for (ParticleSystem* s : {parent, child}) {
    s->rateOverTime = 10;
    s->duration = 100;
    s->startLifetime = 100;
  }
  SceneObject::Create("Hidden", root)->AddComponent<ParticleSystem>()->sceneObject().SetActive(false);

  auto* pour = root->AddComponent<PourOnParticle>();
  pour->SetEnabled(false);
  pour->setParticleState(c.startTime, c.iState);
  pour->SetEnabled(true);
  ASSERT_EQ(2u, pour->particleSystems().size());  // the inactive child is left out
  Step(c.frames);

  EXPECT_NEAR(c.expectedParentTime, pour->startTime + pour->simulationTimes()[0], 1e-5);
  EXPECT_NEAR(c.expectedChildTime, pour->startTime + pour->simulationTimes()[1], 1e-5);
  for (auto [system, expected] : {std::pair{parent, c.expectedParentTime}, std::pair{child, c.expectedChildTime}}) {
    if (expected < 0) {
      EXPECT_EQ(0, system->particleCount());
      EXPECT_TRUE(system->isStopped());
      continue;
    }
    EXPECT_NEAR(expected, system->time(), 0.02 + 1e-5);  // shown at whole fixed steps
    EXPECT_NEAR(expected * 10, system->particleCount(), 1.0);
    EXPECT_FALSE(system->isPlaying());  // held by the simulation, not running on its own
  }

  // The same time shows the same particles again: the seed is held over the restarts.
  const std::vector<Particle> before = parent->particles();
  pour->simulationSpeedScale = 0;
  Step(2);
  ASSERT_EQ(before.size(), parent->particles().size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i].position, parent->particles()[i].position);
  EXPECT_TRUE(parent->useAutoRandomSeed);  // restored after each frame
}

INSTANTIATE_TEST_SUITE_P(Cases, PourOnParticleTest,
                         ::testing::Values(PourCase{"Plain", 0, 1, 1, 5, 0.5, 0.5},
                                           PourCase{"FromAStartTime", 2, 1, 1, 3, 2.3, 2.3},
                                           PourCase{"ChildAtDoubleSpeed", 1, 1, 2, 4, 1.4, 1.8},
                                           PourCase{"Frozen", 1.5f, 0, 1, 6, 1.5, 1.5},
                                           PourCase{"Backwards", 1, -1, 1, 4, 0.6, 0.6},
                                           PourCase{"NegativeShowsNothing", 0.2f, -1, 1, 5, -0.3, -0.3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PourOnParticleAlone, WithoutSystemsOrAfterOneIsDestroyedNothingBreaks) {
  engine::Engine::Instance().SetClock(std::make_unique<engine::TestClock>(0.1));
  engine::Engine::Instance().Reset();
  SceneObject* root = SceneObject::Create("Effect");
  auto* pour = root->AddComponent<PourOnParticle>();
  EXPECT_TRUE(pour->particleSystems().empty());
  engine::Engine::Instance().Step();

  SceneObject* other = SceneObject::Create("Other");
  auto* first = other->AddComponent<ParticleSystem>();
  auto* second = SceneObject::Create("Second", other)->AddComponent<ParticleSystem>();
  auto* pour2 = other->AddComponent<PourOnParticle>();
  ASSERT_EQ(2u, pour2->particleSystems().size());
  DestroyImmediate(first);
  for (int i = 0; i < 3; ++i) engine::Engine::Instance().Step();
  EXPECT_GT(second->particleCount(), 0);
  engine::Engine::Instance().Reset();
}

}  // namespace
}  // namespace skiff::test
