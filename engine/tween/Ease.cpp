/*
 * Turns linear progress into eased progress, without state, through one switch over the ease.
 * Power curves share helpers that take the exponent, and bounces share one curve that is mirrored
 * or halved to suit. Progress is not clamped here, so callers pass values in [0, 1]. A number
 * outside the enumeration behaves as linear in both the value and the name lookup.
 */
#include "engine/tween/Ease.h"

#include <cmath>
#include <numbers>

namespace skiff::engine {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kBackOvershoot = 1.70158f;
constexpr float kBackInOutOvershoot = kBackOvershoot * 1.525f;
constexpr float kElasticStep = 2 * kPi / 3;          // period 0.3
constexpr float kElasticInOutStep = 2 * kPi / 4.5f;  // period 0.45 over the doubled time

float Power(float p, int n) {
  float r = 1;
  for (int i = 0; i < n; ++i) r *= p;
  return r;
}

float InPower(float p, int n) { return Power(p, n); }
// The in curve turned about the centre: for p = 0.25 and n = 2 it gives 1 - 0.75 * 0.75 = 0.4375.
float OutPower(float p, int n) { return 1 - Power(1 - p, n); }
float InOutPower(float p, int n) {
  // 2^(n-1) p^n on the first half, mirrored on the second.
  return p < 0.5f ? Power(2, n - 1) * Power(p, n) : 1 - Power(2 - 2 * p, n) / 2;
}

// Four parabolas of equal curvature, each shifted to its own lowest point and raised by a
// constant. The constants make neighbours meet at exactly 1: at p = 1 / d the second arc gives
// 0.25 + 0.75.
float OutBounce(float p) {
  constexpr float n = 7.5625f;
  constexpr float d = 2.75f;
  if (p < 1 / d) return n * p * p;
  if (p < 2 / d) {
    p -= 1.5f / d;
    return n * p * p + 0.75f;
  }
  if (p < 2.5f / d) {
    p -= 2.25f / d;
    return n * p * p + 0.9375f;
  }
  p -= 2.625f / d;
  return n * p * p + 0.984375f;
}

}  // namespace

float EaseValue(Ease ease, float p) {
  switch (ease) {
    case Ease::Linear:
      return p;
    case Ease::InSine:
      return 1 - std::cos(p * kPi / 2);
    case Ease::OutSine:
      return std::sin(p * kPi / 2);
    case Ease::InOutSine:
      return -(std::cos(kPi * p) - 1) / 2;
    case Ease::InQuad:
      return InPower(p, 2);
    case Ease::OutQuad:
      return OutPower(p, 2);
    case Ease::InOutQuad:
      return InOutPower(p, 2);
    case Ease::InCubic:
      return InPower(p, 3);
    case Ease::OutCubic:
      return OutPower(p, 3);
    case Ease::InOutCubic:
      return InOutPower(p, 3);
    case Ease::InQuart:
      return InPower(p, 4);
    case Ease::OutQuart:
      return OutPower(p, 4);
    case Ease::InOutQuart:
      return InOutPower(p, 4);
    case Ease::InQuint:
      return InPower(p, 5);
    case Ease::OutQuint:
      return OutPower(p, 5);
    case Ease::InOutQuint:
      return InOutPower(p, 5);
    case Ease::InExpo:
      // The formula alone gives 2^-10 at p = 0, not 0, so the end is pinned; the other exponential
      // eases pin theirs for the same reason.
      return p <= 0 ? 0 : std::exp2(10 * p - 10);
    case Ease::OutExpo:
      return p >= 1 ? 1 : 1 - std::exp2(-10 * p);
    case Ease::InOutExpo:
      if (p <= 0) return 0;
      if (p >= 1) return 1;
      return p < 0.5f ? std::exp2(20 * p - 10) / 2 : (2 - std::exp2(10 - 20 * p)) / 2;
    case Ease::InCirc:
      // Rounding can push the difference slightly below zero, where sqrt would return NaN.
      return 1 - std::sqrt(std::fmax(0.0f, 1 - p * p));
    case Ease::OutCirc:
      return std::sqrt(std::fmax(0.0f, 1 - (p - 1) * (p - 1)));
    case Ease::InOutCirc:
      return p < 0.5f ? (1 - std::sqrt(std::fmax(0.0f, 1 - 4 * p * p))) / 2
                      : (std::sqrt(std::fmax(0.0f, 1 - (2 - 2 * p) * (2 - 2 * p))) + 1) / 2;
    case Ease::InBack:
      return (kBackOvershoot + 1) * p * p * p - kBackOvershoot * p * p;
    case Ease::OutBack: {
      const float q = p - 1;
      return 1 + (kBackOvershoot + 1) * q * q * q + kBackOvershoot * q * q;
    }
    case Ease::InOutBack: {
      constexpr float s = kBackInOutOvershoot;
      if (p < 0.5f) return (2 * p) * (2 * p) * ((s + 1) * 2 * p - s) / 2;
      const float q = 2 * p - 2;
      return (q * q * ((s + 1) * q + s) + 2) / 2;
    }
    case Ease::InElastic:
      if (p <= 0) return 0;
      if (p >= 1) return 1;
      // The phase offset makes the curve land on 1: at p = 1 the sine's argument is -0.75 * 2 * pi
      // / 3 = -pi / 2.
      return -std::exp2(10 * p - 10) * std::sin((10 * p - 10.75f) * kElasticStep);
    case Ease::OutElastic:
      if (p <= 0) return 0;
      if (p >= 1) return 1;
      return std::exp2(-10 * p) * std::sin((10 * p - 0.75f) * kElasticStep) + 1;
    case Ease::InOutElastic:
      if (p <= 0) return 0;
      if (p >= 1) return 1;
      // Both halves reach 0.5 in the middle, where the argument is -1.125 * 2 * pi / 4.5 = -pi /
      // 2.
      return p < 0.5f ? -std::exp2(20 * p - 10) * std::sin((20 * p - 11.125f) * kElasticInOutStep) / 2
                      : std::exp2(10 - 20 * p) * std::sin((20 * p - 11.125f) * kElasticInOutStep) / 2 + 1;
    case Ease::InBounce:
      return 1 - OutBounce(1 - p);
    case Ease::OutBounce:
      return OutBounce(p);
    case Ease::InOutBounce:
      return p < 0.5f ? (1 - OutBounce(1 - 2 * p)) / 2 : (1 + OutBounce(2 * p - 1)) / 2;
  }
  return p;
}

std::string_view EaseName(Ease ease) {
  // Indexed by the enumeration's value, so the names must stay in the order of Ease.
  static constexpr std::string_view kNames[kEaseCount] = {
      "Linear",    "InSine",     "OutSine",    "InOutSine",    "InQuad",     "OutQuad",   "InOutQuad",  "InCubic",
      "OutCubic",  "InOutCubic", "InQuart",    "OutQuart",     "InOutQuart", "InQuint",   "OutQuint",   "InOutQuint",
      "InExpo",    "OutExpo",    "InOutExpo",  "InCirc",       "OutCirc",    "InOutCirc", "InBack",     "OutBack",
      "InOutBack", "InElastic",  "OutElastic", "InOutElastic", "InBounce",   "OutBounce", "InOutBounce"};
  const int index = static_cast<int>(ease);
  return index >= 0 && index < kEaseCount ? kNames[index] : std::string_view("Linear");
}

}  // namespace skiff::engine
