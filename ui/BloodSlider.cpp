/*
 * Draws a health value by scaling the blood sprite, with each of the three renderers optional.
 * Awake has to record the starting width before SetBlood multiplies it.
 */
#include "ui/BloodSlider.h"

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/SpriteRenderer.h"

namespace skiff::ui {

void BloodSlider::Awake() {
  if (!blood) return;
  localScale = blood->transform().localScale();
  srcLocalScaleX = localScale.x;
}

void BloodSlider::SetOrderInLayer(int n) {
  if (clock) clock->sortingOrder = 3 * n;
  if (back) back->sortingOrder = 3 * n;
  if (blood) blood->sortingOrder = 3 * n + 1;
}

void BloodSlider::SetColor(engine::Color color) {
  if (blood) blood->color = color;
}

void BloodSlider::SetBlood(float curValue) {
  if (!blood) return;
  sceneObject().SetActive(true);
  // The value is a fraction of the starting width and is not clamped: 0.25 of a width of 2 gives
  // 0.5.
  localScale.x = srcLocalScaleX * curValue;
  blood->transform().SetLocalScale(localScale);
}

}  // namespace skiff::ui
