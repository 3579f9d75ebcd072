/*
 * Runs the particle systems under its object on a clock of its own, so an effect can start
 * part-way, change speed or play backwards. OnEnable gathers the systems and zeroes their clocks;
 * Update then clears them each frame and simulates each one up to its computed time.
 * simulationTimes_ matches particleSystems_ by index.
 */
#include "ui/PourOnParticle.h"

#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/particles/ParticleSystem.h"

namespace skiff::ui {

using engine::ParticleSystem;
using engine::ParticleSystemStopBehavior;

void PourOnParticle::setParticleState(float time, int iState) {
  startTime = time;
  // iState is a signed speed: 1 forwards, -1 backwards, 0 holds the current time. The elapsed
  // times are kept, as only OnEnable zeroes them.
  simulationSpeedScale = static_cast<float>(iState);
}

void PourOnParticle::OnEnable() {
  // The search runs once, so systems added to the object later are not picked up.
  if (!found_) {
    for (ParticleSystem* system : sceneObject().GetComponentsInChildren<ParticleSystem>())
      particleSystems_.emplace_back(system);
    simulationTimes_.assign(particleSystems_.size(), 0.0f);
    found_ = true;
  }
  std::fill(simulationTimes_.begin(), simulationTimes_.end(), 0.0f);
  if (ParticleSystem* first = particleSystems_.empty() ? nullptr : particleSystems_.front().get())
    first->Simulate(startTime, true, false, true);
}

void PourOnParticle::Update() {
  if (particleSystems_.empty()) return;
  if (ParticleSystem* first = particleSystems_.front().get())
    first->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  // Testing before decrementing lets the unsigned index end after 0 without wrapping.
  for (std::size_t i = particleSystems_.size(); i-- > 0;) {
    ParticleSystem* system = particleSystems_[i].get();
    if (system == nullptr) continue;
    // The seed is held so each frame's restart replays the same particles.
    const bool autoSeed = system->useAutoRandomSeed;
    system->useAutoRandomSeed = false;
    system->Play(false);
    const double frame = system->useUnscaledTime ? engine::Time::unscaledDeltaTime() : engine::Time::deltaTime();
    // With a 0.02 s frame, speed 1 and scale -1, a startTime of 2 gives e = 1.98 on the first
    // update.
    simulationTimes_[i] += static_cast<float>(frame * system->simulationSpeed * simulationSpeedScale);
    const float e = startTime + simulationTimes_[i];
    system->Simulate(e, false, false, true);
    system->useAutoRandomSeed = autoSeed;
    // Playing backwards from 2 at scale -1 gets here after two seconds; the system is then
    // emptied, so nothing stays visible before time zero.
    if (e < 0) {
      system->Play(false);
      system->Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
    }
  }
}

void RegisterParticleUiComponents() {
  engine::RegisterParticleComponents();
  engine::ComponentRegistry::Register<PourOnParticle>("PourOnParticle")
      .Field("startTime", &PourOnParticle::startTime)
      .Field("simulationSpeedScale", &PourOnParticle::simulationSpeedScale);
}

}  // namespace skiff::ui
