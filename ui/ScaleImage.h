// ScaleImage: a sprite drawn as a nine-part grid whose middle keeps the sprite's own size while
// the four edge strips take all the stretching. HorizontalCenter / VerticalCenter share the slack
// between the left and right (bottom and top) strips, so the fixed middle (an ornament) can sit
// anywhere along the frame.
//
// Geometry, per axis (x shown): p = sprite pixels per canvas unit, b = the border ÷ p (both
// scaled down together when they do not fit the rectangle), d = the padding ÷ p, slack
// W = b.left + b.right + (width − d.left − d.right − sprite width ÷ p); the edges are
// d.left, d.left + HorizontalCenter·W, width − d.right − (1 − HorizontalCenter)·W, width − d.right.
// The padding is taken off both outer strips, so the middle is the sprite's middle exactly with or
// without padding. Quads column by column, bottom to top, each with the outer/inner uv lines.
//
// The alpha hit test maps the point through the same grid back to sprite pixels and samples the
// texture's alpha bilinearly. A sprite whose texture arrives late needs no tracking list here:
// the graphic compares its texture at every build and rebuilds when it comes.
#pragma once

#include <memory>

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

namespace skiff::ui {

class ScaleImage : public engine::Image, public engine::RaycastFilter {
 public:
  float VerticalCenter = 0.5f;
  float HorizontalCenter = 0.5f;
  // Drawn instead of sprite when set.
  std::shared_ptr<engine::Sprite> overrideSprite;
  float alphaHitTestMinimumThreshold = 0.0f;

  const std::shared_ptr<engine::Sprite>& activeSprite() const { return overrideSprite ? overrideSprite : sprite; }
  // Stores the sprite; the same sprite again marks nothing (the build compares its inputs).
  void SetSprite(std::shared_ptr<engine::Sprite> value) { sprite = std::move(value); }
  float eventAlphaThreshold() const { return 1.0f - alphaHitTestMinimumThreshold; }
  void SetEventAlphaThreshold(float value) { alphaHitTestMinimumThreshold = 1.0f - value; }
  // Stored at least 0.01; the grid does not use it.
  void SetPixelsPerUnitMultiplier(float value);
  // Sprite pixels per canvas unit: the active sprite's (100 without one) over the canvas's reference.
  float pixelsPerUnit() const;
  const engine::Texture* mainTexture() const override;

  // Sizes the rectangle to the sprite's pixels ÷ pixelsPerUnit × scale (nothing without a sprite).
  void SetNativeSize(float scale = 1.0f);
  float minWidth() const { return 0; }
  float minHeight() const { return 0; }
  float preferredWidth() const;
  float preferredHeight() const;
  float flexibleWidth() const { return -1; }
  float flexibleHeight() const { return -1; }
  int layoutPriority() const { return 0; }

  bool IsRaycastLocationValid(engine::Vector2 screenPoint, const engine::Camera* eventCamera) override;

  // The grid's four edges per axis in the graphic's own coordinates (x0..x3 in .x of each, y in .y).
  struct Grid {
    float x[4];
    float y[4];
  };
  Grid ComputeGrid(const engine::Rect& rect, float pixelsPerUnit) const;

 protected:
  void DescribeMesh(MeshInputs& inputs) const override;
  void OnPopulateMesh(engine::MeshBuilder& builder, const engine::Rect& rect) override;
};

}  // namespace skiff::ui
