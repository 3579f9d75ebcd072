/*
 * Emits particles and computes where each one is at a given time. A particle keeps its birth time
 * and starting values, and its position follows from these by formula, so nothing accumulates from
 * frame to frame. Update and Simulate hand a time span to AdvanceBy and on to AdvanceTo, which
 * calls Emit for the births due in it, then PlaceAt to move the living and drop the dead. Play,
 * Pause and Stop set the state that decides whether Update advances at all. Changes raise
 * version_, by which UpdateMesh knows when to rebuild its quads.
 */
#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/AssetReference.h"
#include "engine/Record.h"
#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/bundle/Assets.h"
#include "engine/bundle/SpriteReference.h"

namespace skiff::engine {

namespace {

constexpr double kGravity = 9.81;
constexpr double kPi = 3.14159265358979323846;
// Infinity stands for an event that does not come: it loses every std::min and fails every
// "before" test, so the time loop needs no special cases.
constexpr double kNever = std::numeric_limits<double>::infinity();

// One step of the SplitMix64 generator, used as a stateless hash: equal input gives equal output.
// The multiplications rely on unsigned wraparound.
std::uint64_t SplitMix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Draw `draw` of a particle, uniform in [0, 1).
double Draw(std::uint32_t particleSeed, unsigned draw) {
  // The shift frees the low 8 bits for the draw number, so the draws of one particle differ.
  // Keeping 53 bits and dividing by 2^53 fills a double's precision, and the result stays below 1.
  const std::uint64_t bits = SplitMix((static_cast<std::uint64_t>(particleSeed) << 8) ^ draw);
  return static_cast<double>(bits >> 11) * (1.0 / 9007199254740992.0);
}

// Shared by all systems, so an automatic seed depends on how many were taken before it.
// ResetAutoSeedSequence makes the sequence repeat.
std::uint64_t autoSeedState = 0;

std::uint32_t NextAutoSeed() { return static_cast<std::uint32_t>(SplitMix(autoSeedState++) >> 32); }

}  // namespace

void ParticleBurst::Fields(RecordFields<ParticleBurst>& f) {
  f.Field("time", &ParticleBurst::time)
      .Field("count", &ParticleBurst::count)
      .Field("cycles", &ParticleBurst::cycles)
      .Field("repeatInterval", &ParticleBurst::repeatInterval);
}

ParticleSystem::~ParticleSystem() = default;

void ParticleSystem::ResetAutoSeedSequence(std::uint64_t seed) { autoSeedState = seed; }

// Automatic seeding has to go off as well, or the next Restart would overwrite the seed. Living
// particles keep their look; later births use the new seed.
void ParticleSystem::SetRandomSeed(std::uint32_t seed) {
  seed_ = seed;
  useAutoRandomSeed = false;
}

template <class F>
void ParticleSystem::ForEach(bool withChildren, F&& f) {
  f(*this);
  if (withChildren)
    for (ParticleSystem* child : Children()) f(*child);
}

// The search includes the system's own object, so this system is removed; otherwise ForEach would
// treat it twice.
std::vector<ParticleSystem*> ParticleSystem::Children() const {
  std::vector<ParticleSystem*> found = sceneObject().GetComponentsInChildren<ParticleSystem>();
  std::erase(found, this);
  return found;
}

void ParticleSystem::Awake() {
  if (useAutoRandomSeed) seed_ = NextAutoSeed();
  // Children are left out, as each follows its own playOnAwake.
  if (playOnAwake) Play(false);
}

void ParticleSystem::Update() {
  // A stopped system still lets its last particles live out their lives.
  if (state_ == State::Playing || (state_ == State::Stopped && !particles_.empty())) {
    const double dt = useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    AdvanceBy(dt * simulationSpeed);
  }
}

// The serial returns to 0 along with the time, so a system with a fixed seed and unchanged
// settings gives the same particles on every run.
void ParticleSystem::Restart() {
  particles_.clear();
  time_ = shownTime_ = 0;
  serial_ = 0;
  emission_ = Emission{0, rateOverTime, 0};
  emitting_ = true;
  if (useAutoRandomSeed) seed_ = NextAutoSeed();
  ++version_;
}

// A paused system resumes where it was, while a stopped one starts over and loses any particles
// still living out their lives.
void ParticleSystem::Play(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& s) {
    if (s.state_ == State::Playing) return;
    if (s.state_ == State::Stopped) s.Restart();
    s.state_ = State::Playing;
    s.fixedStep_ = false;
  });
}

void ParticleSystem::ApplyStop(ParticleSystemStopBehavior stopBehavior) {
  state_ = State::Stopped;
  emitting_ = false;
  if (stopBehavior == ParticleSystemStopBehavior::StopEmittingAndClear) {
    particles_.clear();
    ++version_;
  }
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior stopBehavior) {
  ForEach(withChildren, [stopBehavior](ParticleSystem& s) { s.ApplyStop(stopBehavior); });
}

void ParticleSystem::Pause(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& s) {
    // A stopped system must not become paused, or the next Play would resume it without a Restart.
    if (s.state_ == State::Playing) s.state_ = State::Paused;
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& s) {
    s.particles_.clear();
    ++s.version_;
  });
}

// Without restart the span adds to the current time: two calls of 0.5 reach 1.0. The system is
// left paused, so Update does not move it on until Play is called.
void ParticleSystem::Simulate(float t, bool withChildren, bool restart, bool fixedTimeStep) {
  ForEach(withChildren, [&](ParticleSystem& s) {
    if (restart || s.state_ == State::Stopped) s.Restart();
    s.state_ = State::Paused;
    s.fixedStep_ = fixedTimeStep;
    s.AdvanceBy(t);
  });
}

bool ParticleSystem::IsAlive(bool withChildren) const {
  if (!particles_.empty() || isEmitting()) return true;
  if (withChildren)
    for (const ParticleSystem* child : Children())
      if (child->IsAlive(false)) return true;
  return false;
}

// With a duration of 5 and 12 seconds shown, a looping system reports 2 and any other stays at 5.
float ParticleSystem::time() const {
  if (duration <= 0) return 0;
  if (looping) return static_cast<float>(std::fmod(shownTime_, static_cast<double>(duration)));
  return static_cast<float>(std::min(shownTime_, static_cast<double>(duration)));
}

void ParticleSystem::AdvanceBy(double seconds) {
  // A negative or non-finite span does not move time (a caller may compute one before the start).
  if (!(seconds > 0) || !std::isfinite(seconds)) return;
  AdvanceTo(time_ + seconds);
}

void ParticleSystem::AdvanceTo(double target) {
  time_ = target;
  double shown = target;
  if (fixedStep_) {
    // A time meant as a whole number of steps (1.0 at 0.02) must not lose its last one to the
    // rounding of the division.
    const double step = Time::fixedDeltaTime();
    // With a step of 0.02, a target of 0.05 shows 0.04. time_ keeps the full 0.05, so a further
    // 0.01 reaches the step at 0.06.
    shown = std::floor(target / step + 1e-6) * step;
  }
  // Rounding down to a step may land before what was already shown; time must not run back, or
  // births would repeat.
  shown = std::max(shown, shownTime_);
  const double from = shownTime_;
  const double cycle = duration > 0 ? static_cast<double>(duration) : kNever;
  // A run that does not loop emits during its first cycle only.
  const double emitLimit = looping ? kNever : cycle;

  // Bursts in [from, shown), in time order, a burst's earlier entry first at equal times.
  std::vector<std::pair<double, int>> burstEvents;
  if (emitting_ && !bursts.empty() && from < emitLimit) {
    // Finds the cycles the span touches: with a duration of 5, going from 4 to 11 covers cycles 0,
    // 1 and 2.
    const double firstCycle = std::isfinite(cycle) ? std::floor(from / cycle) : 0;
    const double lastCycle = std::isfinite(cycle) ? std::floor(std::min(shown, emitLimit) / cycle) : 0;
    for (double c = firstCycle; c <= lastCycle; ++c) {
      const double start = std::isfinite(cycle) ? c * cycle : 0;
      for (const ParticleBurst& b : bursts) {
        const int repeats = std::max(b.cycles, 1);
        const double interval = std::max(static_cast<double>(b.repeatInterval), 1e-4);
        for (int r = 0; r < repeats; ++r) {
          const double inCycle = b.time + r * interval;
          // Repeats do not run over into the next cycle: with a duration of 5, a burst at 4
          // repeating every 0.5 fires at 4 and 4.5 only.
          if (inCycle >= cycle) break;
          const double at = start + inCycle;
          // A burst exactly at the end of the span is left to the next call, which begins there,
          // so it is neither lost nor fired twice.
          if (at >= from && at < shown && at < emitLimit) burstEvents.emplace_back(at, b.count);
        }
      }
    }
    std::stable_sort(burstEvents.begin(), burstEvents.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }

  // A changed rate starts a new schedule at the current time. Counting from the old origin would
  // shift the births already made: going from 10 to 20 at second 3 gives births at 3.00, 3.05 and
  // so on.
  if (emitting_ && rateOverTime != emission_.rate) emission_ = Emission{from, rateOverTime, 0};
  std::size_t nextBurst = 0;
  for (;;) {
    double continuous = kNever;
    if (emitting_ && emission_.rate > 0) {
      // Computed from the index rather than by adding intervals, so rounding errors do not build
      // up.
      continuous = emission_.origin + static_cast<double>(emission_.nextIndex) / emission_.rate;
      if (continuous >= emitLimit) continuous = kNever;
    }
    const double burst = nextBurst < burstEvents.size() ? burstEvents[nextBurst].first : kNever;
    const double at = std::min(continuous, burst);
    if (!(at < shown)) break;
    if (burst <= continuous) {
      for (int i = 0; i < burstEvents[nextBurst].second; ++i) Emit(burst);
      ++nextBurst;
    } else {
      Emit(continuous);
      ++emission_.nextIndex;
    }
  }
  shownTime_ = shown;
  if (!looping && shown >= emitLimit) emitting_ = false;
  PlaceAt(shown);
  // Comes after PlaceAt, which has just dropped the dead. A paused system is left as it is, even
  // when it has run out.
  if (state_ == State::Playing && !emitting_ && particles_.empty()) state_ = State::Stopped;
}

void ParticleSystem::Emit(double birthTime) {
  // The serial advances even when the birth is refused below, so a refusal does not change the
  // seeds of later particles.
  const std::uint64_t serial = serial_++;
  if (particleCount() >= maxParticles) {
    // Room is judged at the birth itself, so the answer does not depend on how time was split.
    std::erase_if(particles_, [birthTime](const Particle& p) { return birthTime - p.birthTime >= p.lifetime; });
    if (particleCount() >= maxParticles) return;
  }
  Particle p;
  p.randomSeed = static_cast<std::uint32_t>(SplitMix((static_cast<std::uint64_t>(seed_) << 32) ^ serial) >> 32);
  // The square root spreads births evenly over the disc: a draw of 0.25 gives half the radius,
  // which encloses a quarter of the area.
  const double radius = shapeRadius * std::sqrt(Draw(p.randomSeed, 0));
  const double around = 2 * kPi * Draw(p.randomSeed, 1);
  const double maxAngle = std::clamp(static_cast<double>(shapeAngle), 0.0, 180.0) * kPi / 180;
  // Drawing the cosine evenly spreads directions evenly over the cone's cap instead of crowding
  // them at its axis. An angle of 0 gives straight up along y.
  const double cosTheta = 1 - Draw(p.randomSeed, 2) * (1 - std::cos(maxAngle));
  const double sinTheta = std::sqrt(std::max(0.0, 1 - cosTheta * cosTheta));
  const double phi = 2 * kPi * Draw(p.randomSeed, 3);
  p.startPosition = {static_cast<float>(radius * std::cos(around)), 0, static_cast<float>(radius * std::sin(around))};
  p.startVelocity = {static_cast<float>(sinTheta * std::cos(phi) * startSpeed),
                     static_cast<float>(cosTheta * startSpeed),
                     static_cast<float>(sinTheta * std::sin(phi) * startSpeed)};
  p.position = p.startPosition;
  p.velocity = p.startVelocity;
  p.birthTime = birthTime;
  p.lifetime = startLifetime;
  p.size = startSize;
  p.color = startColor;
  particles_.push_back(p);
}

void ParticleSystem::PlaceAt(double shownTime) {
  // One pass: the dead are dropped and the living moved down in birth order.
  const float g = static_cast<float>(-kGravity * gravityModifier);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < particles_.size(); ++i) {
    Particle& p = particles_[i];
    const double age = shownTime - p.birthTime;
    if (age >= p.lifetime) continue;
    const float a = static_cast<float>(age);
    p.age = a;
    // Start plus velocity plus half of gravity times age squared: upward speed 5 and a gravity
    // modifier of 1 give a rise of 5 - 4.905 = 0.095 after one second.
    p.position = {p.startPosition.x + p.startVelocity.x * a, p.startPosition.y + (p.startVelocity.y + 0.5f * g * a) * a,
                  p.startPosition.z + p.startVelocity.z * a};
    p.velocity = {p.startVelocity.x, p.startVelocity.y + g * a, p.startVelocity.z};
    if (kept != i) particles_[kept] = p;
    ++kept;
  }
  particles_.resize(kept);
  ++version_;
}

const Texture* ParticleSystem::mainTexture() const { return sprite ? sprite->texture().get() : nullptr; }

const Mesh* ParticleSystem::UpdateMesh() {
  // The sprite is compared too, since assigning that field does not raise version_. The returned
  // mesh belongs to the system and changes at the next rebuild.
  if (builtVersion_ == version_ && builtSprite_ == sprite.get()) return &mesh_;
  MeshBuilder builder(mesh_);
  Vector2 uvMin{0, 0}, uvMax{1, 1};
  if (sprite) {
    const Vector4 uv = sprite->outerUV();
    uvMin = {uv.x, uv.y};
    uvMax = {uv.z, uv.w};
  }
  builder.Reserve(particles_.size() * 4, particles_.size() * 6);
  for (const Particle& p : particles_) {
    if (p.color.a <= 0 || p.size <= 0) continue;
    const float half = p.size / 2;
    const Color32 c = Color32::From(p.color);
    // Taken from the vertex count, not the particle's index, because particles skipped above leave
    // no vertices.
    const auto first = static_cast<std::uint32_t>(mesh_.vertices.size());
    // The quad faces the viewer along z; the particle's depth is kept for the draw order.
    const float z = p.position.z;
    mesh_.vertices.push_back({{p.position.x - half, p.position.y - half, z}, c, {uvMin.x, uvMin.y}});
    mesh_.vertices.push_back({{p.position.x - half, p.position.y + half, z}, c, {uvMin.x, uvMax.y}});
    mesh_.vertices.push_back({{p.position.x + half, p.position.y + half, z}, c, {uvMax.x, uvMax.y}});
    mesh_.vertices.push_back({{p.position.x + half, p.position.y - half, z}, c, {uvMax.x, uvMin.y}});
    builder.AddTriangle(first, first + 1, first + 2);
    builder.AddTriangle(first + 2, first + 3, first);
  }
  builtVersion_ = version_;
  builtSprite_ = sprite.get();
  return &mesh_;
}

// The typed variables make these pointers to members of ParticleSystem even if a base declares the
// fields, where a plain &ParticleSystem::x would have the base's type. Setting randomSeed by its
// registered name also turns automatic seeding off, as it goes through SetRandomSeed.
void RegisterParticleComponents() {
  int ParticleSystem::*sortingLayerID = &ParticleSystem::sortingLayerID;
  int ParticleSystem::*sortingOrder = &ParticleSystem::sortingOrder;
  ParticleSystem::Settings(ComponentRegistry::Register<ParticleSystem>("ParticleSystem")
                               .Field("sortingLayerID", sortingLayerID)
                               .Field("sortingOrder", sortingOrder))
      .Property("randomSeed", &ParticleSystem::randomSeed, &ParticleSystem::SetRandomSeed)
      .Field("sprite", &ParticleSystem::sprite);
}

}  // namespace skiff::engine
