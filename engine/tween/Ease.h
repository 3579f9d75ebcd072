// The eases of the tween library: each maps progress p in [0, 1] to an eased progress, 0 at 0 and
// 1 at 1 (back and elastic pass outside [0, 1] in between). The equations and constants are the
// table of docs/tweens.md; the enumeration's values are its order, as Lua sees them.
#pragma once

#include <string_view>

namespace skiff::engine {

enum class Ease : int {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
};

inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;
inline constexpr Ease kDefaultEase = Ease::OutQuad;

float EaseValue(Ease ease, float p);
std::string_view EaseName(Ease ease);

}  // namespace skiff::engine
