/*
 * Computes pixels per canvas unit from the mode and the current screen at each call, so a resize
 * needs no refresh.
 */
#include "engine/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/Screen.h"

namespace skiff::engine {

float CanvasScaler::ComputedScaleFactor() const {
  switch (uiScaleMode) {
    case ScaleMode::ConstantPixelSize:
      return scaleFactor > 0.0f ? scaleFactor : 1.0f;
    case ScaleMode::ConstantPhysicalSize:
      return defaultSpriteDPI > 0.0f ? Screen::dpi() / defaultSpriteDPI : 1.0f;
    case ScaleMode::ScaleWithScreenSize:
      break;
  }
  // Written as negated comparisons so that NaN also falls back to 1.
  if (!(referenceResolution.x > 0.0f) || !(referenceResolution.y > 0.0f)) return 1.0f;
  const float widthRatio = static_cast<float>(Screen::width()) / referenceResolution.x;
  const float heightRatio = static_cast<float>(Screen::height()) / referenceResolution.y;
  switch (screenMatchMode) {
    case ScreenMatchMode::Expand:
      return std::min(widthRatio, heightRatio);
    case ScreenMatchMode::Shrink:
      return std::max(widthRatio, heightRatio);
    case ScreenMatchMode::MatchWidthOrHeight:
      break;
  }
  // Ratios of 4 and 1 at match 0.5 become logs 2 and 0, blend to 1 and give a scale of 2, not the
  // linear 2.5.
  const float blend =
      Mathf::LerpUnclamped(std::log2(widthRatio), std::log2(heightRatio), Mathf::Clamp01(matchWidthOrHeight));
  return std::exp2(blend);
}

}  // namespace skiff::engine
