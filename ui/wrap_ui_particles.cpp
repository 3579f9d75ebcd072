// How Lua reaches particle systems and PourOnParticle. The withChildren, restart and
// fixedTimeStep arguments may be left out (true, as the host's defaults); a stop behaviour is
// ParticleSystemStopBehavior's number; bursts are a list of ParticleBurst values, copied in and out.
#include <cstdint>
#include <optional>

#include "engine/lua/Lua.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/ui/Renderer.h"
#include "ui/PourOnParticle.h"

namespace skiff::ui {

using namespace engine::lua;
using engine::ParticleSystem;
using engine::ParticleSystemStopBehavior;

// A separate entry point too, not called by BindUiComponents.
void BindUiParticles(LuaState& s) {
  BindEnum<ParticleSystemStopBehavior>(s, "ParticleSystemStopBehavior",
                                       {{"StopEmittingAndClear", ParticleSystemStopBehavior::StopEmittingAndClear},
                                        {"StopEmitting", ParticleSystemStopBehavior::StopEmitting}});
  // A script makes a burst with New and may change its four fields afterwards. As bursts are
  // copied, a change to one already handed to a system takes effect only when the list is set
  // again.
  BindClass<engine::ParticleBurst>(s, "ParticleBurst")
      .Static(
          "New",
          [](float time, int count, std::optional<int> cycles, std::optional<float> repeatInterval) {
            // The values are given by position, so they must stay in this order. New(0.5, 30)
            // gives time 0.5, count 30, one cycle and an interval of 0.01.
            return engine::ParticleBurst{time, count, cycles.value_or(1), repeatInterval.value_or(0.01f)};
          },
          Params{"time", "count", "cycles", "repeatInterval"})
      .Field("time", &engine::ParticleBurst::time)
      .Field("count", &engine::ParticleBurst::count)
      .Field("cycles", &engine::ParticleBurst::cycles)
      .Field("repeatInterval", &engine::ParticleBurst::repeatInterval);
  // Settings takes the class binding with its base already set and returns it for the chain to go
  // on. The state properties below have getters only: a script changes the state through Play,
  // Stop, Pause and Clear, not by assigning isPlaying.
  ParticleSystem::Settings(BindClass<ParticleSystem>(s, "ParticleSystem").Base<engine::Renderer>())
      .Property("randomSeed", &ParticleSystem::randomSeed,
                [](ParticleSystem& p, std::uint32_t seed) { p.SetRandomSeed(seed); })
      .Property("isPlaying", &ParticleSystem::isPlaying)
      .Property("isPaused", &ParticleSystem::isPaused)
      .Property("isStopped", &ParticleSystem::isStopped)
      .Property("isEmitting", &ParticleSystem::isEmitting)
      .Property("particleCount", &ParticleSystem::particleCount)
      .Property("time", &ParticleSystem::time)
      .Method(
          "Play", [](ParticleSystem& p, std::optional<bool> withChildren) { p.Play(withChildren.value_or(true)); },
          Params{"withChildren"})
      .Method(
          "Stop",
          [](ParticleSystem& p, std::optional<bool> withChildren, std::optional<ParticleSystemStopBehavior> stop) {
            // Only a missing argument is replaced; a given false is kept. Stop() becomes
            // Stop(true, StopEmitting) and Stop(false) becomes Stop(false, StopEmitting).
            // Arguments go by position, so a script that names a stop behaviour has to fill the
            // first place as well.
            p.Stop(withChildren.value_or(true), stop.value_or(ParticleSystemStopBehavior::StopEmitting));
          },
          Params{"withChildren", "stopBehavior"})
      .Method(
          "Pause", [](ParticleSystem& p, std::optional<bool> withChildren) { p.Pause(withChildren.value_or(true)); },
          Params{"withChildren"})
      .Method(
          "Clear", [](ParticleSystem& p, std::optional<bool> withChildren) { p.Clear(withChildren.value_or(true)); },
          Params{"withChildren"})
      .Method(
          "IsAlive",
          [](const ParticleSystem& p, std::optional<bool> withChildren) {
            // Left without an argument, the question covers the children too, in line with Play
            // and Stop.
            return p.IsAlive(withChildren.value_or(true));
          },
          Params{"withChildren"})
      .Method(
          "Simulate",
          [](ParticleSystem& p, float t, std::optional<bool> withChildren, std::optional<bool> restart,
             std::optional<bool> fixedTimeStep) {
            // Only t is required: Simulate(0.5) becomes Simulate(0.5, true, true, true). Since
            // restart is then true, a script that advances a system in several steps must pass
            // false for it.
            p.Simulate(t, withChildren.value_or(true), restart.value_or(true), fixedTimeStep.value_or(true));
          },
          Params{"t", "withChildren", "restart", "fixedTimeStep"});
  // setParticleState keeps its small first letter in Lua, where names are case-sensitive.
  BindClass<PourOnParticle>(s, "PourOnParticle")
      .Base<engine::Component>()
      .Field("startTime", &PourOnParticle::startTime)
      .Field("simulationSpeedScale", &PourOnParticle::simulationSpeedScale)
      .Method("setParticleState", &PourOnParticle::setParticleState, Params{"time", "iState"});
}

}  // namespace skiff::ui
