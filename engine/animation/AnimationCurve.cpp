/*
 * Evaluates a keyframed curve in two stages: a time outside the keys is first brought into their
 * span by the wrap mode of its side, then a binary search finds the segment and a cubic Hermite
 * blend gives the value. Both stages rely on keys sorted by time. AddKey keeps that order, but the
 * key list is public and Evaluate does not check it, so OrderProblem is the test for keys from
 * elsewhere.
 */
#include "engine/animation/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace skiff::engine {

namespace {

// Where `time` falls in [first, last] after the wrap mode of its side.
float WrapTime(float time, float first, float last, WrapMode mode) {
  const float span = last - first;
  // The negated test also catches a NaN span, and a zero span never reaches fmod as a divisor.
  if (mode == WrapMode::Clamp || !(span > 0)) return std::clamp(time, first, last);
  if (!std::isfinite(time)) return time < first ? first : last;
  if (mode == WrapMode::Loop) {
    float offset = std::fmod(time - first, span);
    // fmod keeps the sign of its first argument. For keys from 0 to 2, time -0.5 gives -0.5, which
    // becomes 1.5.
    if (offset < 0) offset += span;
    return first + offset;
  }
  // One period is forth and back, twice the span. With keys from 0 to 2, time 3 lies on the way
  // back and reads as 4 - 3 = 1, while time 5 wraps to 1 going forward.
  float offset = std::fmod(time - first, 2 * span);
  if (offset < 0) offset += 2 * span;
  if (offset > span) offset = 2 * span - offset;
  return first + offset;
}

float Hermite(const Keyframe& a, const Keyframe& b, float time) {
  if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
  const float dt = b.time - a.time;
  const float s = (time - a.time) / dt;
  const float s2 = s * s;
  const float s3 = s2 * s;
  // The tangents are slopes per second while s runs from 0 to 1, so both tangent terms are scaled
  // by dt.
  const float h00 = 2 * s3 - 3 * s2 + 1;
  const float h10 = s3 - 2 * s2 + s;
  const float h01 = -2 * s3 + 3 * s2;
  const float h11 = s3 - s2;
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  if (t0 == t1) return AnimationCurve({{t0, v0, 0, 0}});
  const float slope = (v1 - v0) / (t1 - t0);
  return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
  if (t0 == t1) return AnimationCurve({{t0, value, 0, 0}});
  return AnimationCurve({{t0, value, 0, 0}, {t1, value, 0, 0}});
}

float AnimationCurve::Evaluate(float time) const {
  if (keys.empty()) return 0;
  if (keys.size() == 1) return keys.front().value;
  const float first = keys.front().time;
  const float last = keys.back().time;
  // NaN fails each comparison below, so the search would return end(), which must not be
  // dereferenced.
  if (std::isnan(time)) time = first;
  if (time < first) time = WrapTime(time, first, last, preWrapMode);
  else if (time > last) time = WrapTime(time, first, last, postWrapMode);
  // Past these two returns the time lies strictly between the end keys, so the search finds a key
  // with a left neighbour.
  if (time <= first) return keys.front().value;
  if (time >= last) return keys.back().value;
  // The segment whose right key is the first after `time`.
  const auto right =
      std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
  return Hermite(*(right - 1), *right, time);
}

float AnimationCurve::timeSpan() const {
  if (keys.size() < 2) return 0;
  return keys.back().time - keys.front().time;
}

bool AnimationCurve::AddKey(Keyframe key) {
  const auto at =
      std::lower_bound(keys.begin(), keys.end(), key.time, [](const Keyframe& k, float t) { return k.time < t; });
  if (at != keys.end() && at->time == key.time) return false;
  keys.insert(at, key);
  return true;
}

std::string AnimationCurve::OrderProblem() const {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const Keyframe& k = keys[i];
    if (!std::isfinite(k.time) || !std::isfinite(k.value))
      return "key " + std::to_string(i) + " has a time or value that is not a finite number";
    // Infinite tangents pass, since Hermite reads them as a step.
    if (std::isnan(k.inTangent) || std::isnan(k.outTangent))
      return "key " + std::to_string(i) + " has a tangent that is not a number";
    if (i > 0 && !(keys[i - 1].time < k.time))
      return "key " + std::to_string(i) + " at time " + std::to_string(k.time) + " is not after key " +
             std::to_string(i - 1) + " at time " + std::to_string(keys[i - 1].time);
  }
  return {};
}

std::string_view WrapModeName(WrapMode mode) {
  switch (mode) {
    case WrapMode::Clamp:
      return "Clamp";
    case WrapMode::Loop:
      return "Loop";
    case WrapMode::PingPong:
      return "PingPong";
  }
  return "Clamp";
}

}  // namespace skiff::engine
