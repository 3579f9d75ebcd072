// CanvasScaler: how big one canvas unit is on the screen, for the canvas on the same object.
//   ConstantPixelSize     one unit = scaleFactor pixels.
//   ScaleWithScreenSize   the screen is compared with referenceResolution: MatchWidthOrHeight
//                         blends the width and height ratios on a log scale (matchWidthOrHeight
//                         0 = width only, 1 = height only), so a blend of 0.5 treats halving one
//                         side and doubling the other as no change; Expand takes the smaller
//                         ratio (the whole reference area stays visible), Shrink the larger.
//   ConstantPhysicalSize  units are device-independent pixels: the screen's dpi over
//                         defaultSpriteDPI.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace skiff::engine {

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize, ConstantPhysicalSize };
enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

class CanvasScaler : public Component {
 public:
  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  float scaleFactor = 1.0f;
  Vector2 referenceResolution{800.0f, 600.0f};
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  float matchWidthOrHeight = 0.0f;
  float referencePixelsPerUnit = 100.0f;
  float defaultSpriteDPI = 96.0f;

  // Pixels per canvas unit for the current screen. A reference side or scale that is not
  // positive cannot scale anything and counts as 1.
  float ComputedScaleFactor() const;
};

}  // namespace skiff::engine
