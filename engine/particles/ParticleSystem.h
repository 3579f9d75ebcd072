// ParticleSystem: a world renderer whose mesh is one quad per living particle, in its object's
// local space, sorted with the other renderers by its sorting layer and order.
//
// The state is a function of the simulated time alone. Births happen at times fixed by the
// emission rate (the k-th at origin + k / rate) and the bursts (cycle start + burst time +
// i × repeat interval), processed in time order (a burst before a continuous birth at the
// same instant), so each particle gets the same serial number, and with it the same random
// draws, however the time is split. A particle keeps its birth position and velocity and is
// evaluated in closed form (p = p0 + v0 a + g a² / 2 at age a): nothing is integrated, so no
// step size leaks into the result. Simulated time is kept in double: the sum of two floats is
// exact there, so Simulate(a) then Simulate(b) without restart equals Simulate(a + b) whenever
// a + b is the float the caller passes. With a fixed time step the particles are shown at the
// last whole step (Time::fixedDeltaTime) and the remainder is carried in the time itself, which
// keeps that equality too.
//
// Random draws come from a counter-based hash of (seed, serial, draw), not a running generator,
// so the same seed and time give the same particles. With useAutoRandomSeed each start takes a
// fresh seed from a process-wide sequence (the same sequence every run, so headless runs stay
// reproducible).
//
// Children are the particle systems in the objects below this one; the calls that take
// withChildren reach them too. Each system advances itself every frame by the frame time
// (unscaled when useUnscaledTime) × simulationSpeed while playing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/ui/MeshBuilder.h"
#include "engine/ui/Renderer.h"

namespace skiff::engine {

template <class T>
class RecordFields;
class Sprite;

// `count` particles at `time` into each cycle, repeated `cycles` times `repeatInterval` apart.
struct ParticleBurst {
  float time = 0;
  int count = 30;
  int cycles = 1;
  float repeatInterval = 0.01f;
  static void Fields(RecordFields<ParticleBurst>& fields);
};

struct Particle {
  Vector3 position;
  Vector3 velocity;
  float size = 1;
  Color color{1, 1, 1, 1};
  float age = 0;
  float lifetime = 1;
  std::uint32_t randomSeed = 0;  // the particle's own draws
  // Where it began, for the closed form.
  Vector3 startPosition;
  Vector3 startVelocity;
  double birthTime = 0;
};

enum class ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 };

class ParticleSystem : public Renderer {
 public:
  // The settings templates and Lua both name, one list for both (each builder has
  // Field(name, member) returning itself).
  template <class Builder>
  static decltype(auto) Settings(Builder&& fields) {
    return fields.Field("duration", &ParticleSystem::duration)
        .Field("looping", &ParticleSystem::looping)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("startSpeed", &ParticleSystem::startSpeed)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("startColor", &ParticleSystem::startColor)
        .Field("gravityModifier", &ParticleSystem::gravityModifier)
        .Field("simulationSpeed", &ParticleSystem::simulationSpeed)
        .Field("useUnscaledTime", &ParticleSystem::useUnscaledTime)
        .Field("maxParticles", &ParticleSystem::maxParticles)
        .Field("rateOverTime", &ParticleSystem::rateOverTime)
        .Field("bursts", &ParticleSystem::bursts)
        .Field("shapeAngle", &ParticleSystem::shapeAngle)
        .Field("shapeRadius", &ParticleSystem::shapeRadius)
        .Field("useAutoRandomSeed", &ParticleSystem::useAutoRandomSeed);
  }

  // Main settings.
  float duration = 5;  // seconds of one emission cycle
  bool looping = true;
  bool playOnAwake = true;
  float startLifetime = 5;
  float startSpeed = 5;
  float startSize = 1;
  Color startColor{1, 1, 1, 1};
  float gravityModifier = 0;  // × 9.81 units/s² downwards
  float simulationSpeed = 1;
  bool useUnscaledTime = false;
  int maxParticles = 1000;
  // Emission.
  float rateOverTime = 10;  // particles a second; 0 or less emits none
  std::vector<ParticleBurst> bursts;
  // Shape: a cone around the local up axis, particles starting on a disc of this radius.
  float shapeAngle = 25;  // degrees from the axis
  float shapeRadius = 0;
  // Seed.
  bool useAutoRandomSeed = true;
  // The quad's texture and texture rectangle; plain white without.
  std::shared_ptr<Sprite> sprite;

  ~ParticleSystem() override;

  std::uint32_t randomSeed() const { return seed_; }
  // Taken at once and by every later start; it also turns useAutoRandomSeed off, as choosing a
  // seed means wanting it kept.
  void SetRandomSeed(std::uint32_t seed);

  void Play(bool withChildren = true);
  void Stop(bool withChildren = true,
            ParticleSystemStopBehavior stopBehavior = ParticleSystemStopBehavior::StopEmitting);
  void Pause(bool withChildren = true);
  void Clear(bool withChildren = true);
  // Advances by t seconds (from 0 after a restart) and leaves the system paused.
  void Simulate(float t, bool withChildren = true, bool restart = true, bool fixedTimeStep = true);

  bool isPlaying() const { return state_ == State::Playing; }
  bool isPaused() const { return state_ == State::Paused; }
  bool isStopped() const { return state_ == State::Stopped && particles_.empty(); }
  bool isEmitting() const { return state_ != State::Stopped && emitting_; }
  bool IsAlive(bool withChildren = true) const;
  int particleCount() const { return static_cast<int>(particles_.size()); }
  // Seconds into the current cycle, as shown.
  float time() const;
  const std::vector<Particle>& particles() const { return particles_; }
  // The particle systems below this one's object, depth first (not this one).
  std::vector<ParticleSystem*> Children() const;

  const Mesh* UpdateMesh() override;
  const Texture* mainTexture() const override;
  const Mesh& mesh() const { return mesh_; }

  // The process-wide sequence automatic seeds are drawn from restarts at `seed` (tests).
  static void ResetAutoSeedSequence(std::uint64_t seed = 0);

  void Awake() override;
  void Update() override;

 private:
  enum class State { Stopped, Playing, Paused };
  struct Emission {
    double origin = 0;  // continuous births at origin + k / rate
    float rate = 0;
    std::uint64_t nextIndex = 1;
    std::uint64_t nextBurstEvent = 0;  // bursts of past cycles and repeats already emitted
  };

  void Restart();
  void AdvanceBy(double seconds);
  void AdvanceTo(double target);
  void Emit(double birthTime);
  void PlaceAt(double shownTime);
  double NextBurstTime(std::uint64_t event, int* count) const;
  void ApplyStop(ParticleSystemStopBehavior stopBehavior);
  template <class F>
  void ForEach(bool withChildren, F&& f);

  std::vector<Particle> particles_;
  State state_ = State::Stopped;
  bool emitting_ = false;
  bool fixedStep_ = false;
  double time_ = 0;  // simulated seconds since the start
  double shownTime_ = 0;
  double emitEnd_ = -1;  // no births after this (the last cycle of a stopped or ended run)
  Emission emission_;
  std::uint32_t seed_ = 0;
  std::uint64_t serial_ = 0;
  std::uint64_t version_ = 0;
  std::uint64_t builtVersion_ = ~0ull;
  const void* builtSprite_ = nullptr;
  Mesh mesh_;
};

// Template and scene fields of ParticleSystem.
void RegisterParticleComponents();

}  // namespace skiff::engine
