// The legacy animation component: clips known by name, each with a length, a loop flag, events
// and (optionally) property curves, and one state per clip with its time and speed. The legacy
// fields clipName/clipLength describe the default clip that Play() starts; `clips` holds the
// others (an entry named like the default clip gives it its events and curves).
//
// A clip plays for its length of game time (advanced in Update, so only while enabled on an
// active object) and then stops, or repeats when it loops. Events call a method of a component
// of the same object by name (through the component registry) when the clip time passes theirs:
// once per pass, also when one frame jumps over several of them or over several passes. The
// curves live above the kernel (engine/animation); the kernel only asks them to sample.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/Component.h"

namespace skiff::engine {

class SceneObject;

struct AnimationEvent {
  float time = 0;
  std::string functionName;
  std::string stringParameter;
};

// Property curves of a clip: put the object (and its children) in the pose of a clip time.
class AnimationClipCurves {
 public:
  virtual ~AnimationClipCurves() = default;
  virtual void Sample(SceneObject& owner, float time) const = 0;
};

struct AnimationClip {
  std::string name;
  float length = 0;
  bool loop = false;
  std::vector<AnimationEvent> events;
  std::shared_ptr<const AnimationClipCurves> curves;
};

// How templates store clip curves; installed by the module that knows the curves.
struct AnimationClipCurvesCodec {
  std::shared_ptr<const AnimationClipCurves> (*read)(const nlohmann::json& j) = nullptr;
  nlohmann::json (*write)(const AnimationClipCurves& curves) = nullptr;
};
void SetAnimationClipCurvesCodec(AnimationClipCurvesCodec codec);

template <class T, class Enable>
struct FieldCodec;
// {"name", "length", "loop", "events": [{"time", "functionName", "stringParameter"}], "curves"}.
template <>
struct FieldCodec<AnimationClip, void> {
  static nlohmann::json ToJson(const AnimationClip& clip);
  static AnimationClip FromJson(const nlohmann::json& j);
};

// Moves a clip's time on by delta seconds (negative or NaN moves nothing): fires the events
// passed, samples the curves at the new time. A clip that does not loop ends at its length
// (the answer is false then); a looping one wraps, firing the events of every pass it crossed
// (at most kMaxPassesPerStep; time beyond that is dropped, so a huge frame cannot stall).
bool AdvanceClip(SceneObject& owner, const AnimationClip& clip, double& time, double delta);
inline constexpr int kMaxPassesPerStep = 64;

struct AnimationState {
  std::string name;
  double time = 0;
  float speed = 1;
  float length = 0;
  bool playing = false;
  // Counts plays and stops, so a step sees that an event of its own restarted the clip.
  unsigned generation = 0;

  float normalizedTime() const { return length > 0 ? static_cast<float>(time / length) : 0.0f; }
  void SetNormalizedTime(float normalizedTime) { time = static_cast<double>(normalizedTime) * length; }
};

class Animation : public Component {
 public:
  std::string clipName;
  float clipLength = 0;
  std::vector<AnimationClip> clips;

  AnimationClip clip() const;
  // The clip of that name (from `clips`, else the default clip); nullptr for an unknown one.
  const AnimationClip* FindClip(const std::string& name) const;
  // Adds a clip, or replaces the one of the same name.
  void AddClip(AnimationClip clip);
  int GetClipCount() const;

  // Plays the default clip from its start, stopping the others.
  void Play();
  // False (nothing changes) for an unknown clip; a clip of length 0 does not start.
  bool Play(const std::string& name);
  void Stop();
  void Stop(const std::string& name);
  bool isPlaying() const;
  bool IsPlaying(const std::string& name) const;
  // The state of a clip (its time, speed, normalised time); nullptr for an unknown clip.
  AnimationState* GetState(const std::string& name);

  double playedSeconds() const;
  // Moves the default clip to a fraction of its length (0 the start, 1 the end).
  void SetNormalizedTime(float normalizedTime);

  void Update() override;

 private:
  std::map<std::string, AnimationState, std::less<>> states_;
  mutable AnimationClip defaultClip_;
};

}  // namespace skiff::engine
