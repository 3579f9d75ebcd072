/*
 * Tweens the object's scale between its size at Awake and that size times zoom, so repeated
 * presses start from the same base and never add up.
 */
#include "ui/ButtonScale.h"

#include "engine/Transform.h"
#include "engine/tween/Tween.h"

namespace skiff::ui {

void ButtonScale::Awake() { orcScale_ = transform().localScale(); }

void ButtonScale::ScaleTo(engine::Vector3 target) {
  tarScale_ = target;
  engine::Tweens::Scale(&transform(), tarScale_, zoomTime);
}

void ButtonScale::OnPointerDown(engine::PointerEventData&) { ScaleTo({orcScale_.x * zoom, orcScale_.y * zoom, 1}); }

void ButtonScale::OnPointerUp(engine::PointerEventData&) { ScaleTo({orcScale_.x, orcScale_.y, 1}); }

}  // namespace skiff::ui
