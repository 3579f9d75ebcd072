// A keyframed float curve: keys of (time, value, in tangent, out tangent) in strictly rising time
// order, a cubic Hermite segment between each two keys (the left key's out tangent and the right
// key's in tangent, both as value per second), and a wrap mode for times before the first key and
// after the last one. An infinite tangent on either side of a segment makes it a step: the
// segment holds the left key's value.
//
// Evaluate never gives NaN for a curve whose keys are finite: a NaN or infinite time reads as the
// first or last key (clamped), an empty curve is 0 everywhere and a one-key curve is that key's
// value everywhere. The keys are kept as given; the file form (CurveCodec.h) refuses keys out of
// order so that a curve read from content is always sorted. This header stays free of JSON so
// that the tweens and the movements include it cheaply.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace skiff::engine {

enum class WrapMode : int {
  Clamp = 0,     // hold the end key's value
  Loop = 1,      // repeat the keyed span
  PingPong = 2,  // repeat it forth and back
};

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;
  float outTangent = 0;
};

class AnimationCurve {
 public:
  std::vector<Keyframe> keys;
  WrapMode preWrapMode = WrapMode::Clamp;
  WrapMode postWrapMode = WrapMode::Clamp;

  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> keyframes) : keys(std::move(keyframes)) {}

  // A straight line from (t0, v0) to (t1, v1); one key when t0 == t1.
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  // One value from t0 to t1.
  static AnimationCurve Constant(float t0, float t1, float value);

  float Evaluate(float time) const;
  // The number of keys.
  int length() const { return static_cast<int>(keys.size()); }
  // Seconds from the first key to the last; 0 with fewer than two keys.
  float timeSpan() const;
  // Adds a key where its time belongs; false (nothing added) when a key has that time already.
  bool AddKey(Keyframe key);

  // Empty when the keys are in strictly rising time order and every number is finite;
  // otherwise what is wrong ("key 2 at time 0.5 is not after key 1 at time 0.5").
  std::string OrderProblem() const;
};

std::string_view WrapModeName(WrapMode mode);

}  // namespace skiff::engine
