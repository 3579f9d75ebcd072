// The legacy animation component: one clip known by name and length. Play starts it; it plays
// for the clip's length of game time (advanced in Update, so only while enabled on an active
// object) and then stops.
#pragma once

#include <string>

#include "engine/Component.h"

namespace skiff::engine {

struct AnimationClip {
  std::string name;
  float length = 0;
};

class Animation : public Component {
 public:
  std::string clipName;
  float clipLength = 0;

  AnimationClip clip() const { return {clipName, clipLength}; }
  void Play();
  void Stop();
  bool isPlaying() const { return playing_; }
  double playedSeconds() const { return elapsed_; }
  // Moves a playing or stopped clip to a fraction of its length (0 the start, 1 the end).
  void SetNormalizedTime(float normalizedTime) { elapsed_ = static_cast<double>(normalizedTime) * clipLength; }

  void Update() override;

 private:
  bool playing_ = false;
  double elapsed_ = 0;
};

}  // namespace skiff::engine
