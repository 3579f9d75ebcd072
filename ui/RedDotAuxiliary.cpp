/*
 * Shows one entry of the active list at a time on an image or, failing that, a raw image.
 * SetRedDotSpriteNameState rebuilds the active list from the full one and draws its first entry;
 * from then on AnimationEndOfRound only moves Index and SetRedDotPic only draws, so a step needs
 * both, in that order. The loads are started and not awaited, so they finish after the drawing
 * method has returned.
 */
#include "ui/RedDotAuxiliary.h"

#include <stdexcept>

#include "assets/ResourcesMgr.h"
#include "engine/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"

namespace skiff::ui {

namespace {

void SetNativeSize(engine::Graphic& graphic, engine::Vector2 size) {
  engine::RectTransform& rt = engine::RectTransform::Of(graphic.sceneObject());
  rt.SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, size.x);
  rt.SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Vertical, size.y);
}

engine::Task<> ShowSprite(engine::Ref<engine::Image> image, std::string name) {
  co_await ResourcesMgr::SetSprite(image.get(), std::move(name), Action());
  // The target may be destroyed while the load runs, so it is looked up again after the await
  // instead of keeping a pointer from before it.
  engine::Image* alive = image.get();
  if (alive == nullptr || !alive->sprite) co_return;
  // A sprite of 64 by 32 pixels at 2 pixels per unit gives a rectangle of 32 by 16.
  SetNativeSize(*alive, alive->sprite->rect().size() / alive->pixelsPerUnit());
}

engine::Task<> ShowTexture(engine::Ref<engine::RawImage> raw, std::string name) {
  co_await ResourcesMgr::SetTexture(raw.get(), std::move(name));
  engine::RawImage* alive = raw.get();
  if (alive == nullptr || !alive->texture()) co_return;
  // A raw image has no pixels-per-unit step: one texel becomes one unit.
  SetNativeSize(*alive,
                {static_cast<float>(alive->texture()->width()), static_cast<float>(alive->texture()->height())});
}

}  // namespace

void RedDotAuxiliary::Awake() {
  TargetSprite = sceneObject().GetComponentInChildren<engine::Image>(true);
  TargetTxeture = sceneObject().GetComponentInChildren<engine::RawImage>(true);
  TargetLabel = sceneObject().GetComponentInChildren<engine::Text>(true);
  Index = 0;
}

void RedDotAuxiliary::SetAnimationParameter(std::span<const RedDotAnimationParameter> redDotAnimationParameters) {
  _fullTargetRedDotSpriteNameList.Clear();
  TargetRedDotSpriteNameList.Clear();
  for (const auto& entry : redDotAnimationParameters) {
    _fullTargetRedDotSpriteNameList.Add(entry);
    TargetRedDotSpriteNameList.Add(entry);
  }
}

void RedDotAuxiliary::SetRedDotSpriteNameState(const std::vector<bool>& states) {
  const int entries = _fullTargetRedDotSpriteNameList.Count();
  if (static_cast<int>(states.size()) < entries)
    throw std::out_of_range("SetRedDotSpriteNameState: " + std::to_string(states.size()) + " states for " +
                            std::to_string(entries) + " red-dot entries");
  // The list is cleared only after the size check, so a throw leaves the active list and Index as
  // they were.
  TargetRedDotSpriteNameList.Clear();
  // States {true, false, true} over entries A, B, C leave A, C. States beyond the entry count are
  // ignored.
  for (int i = 0; i < entries; ++i)
    if (states[i]) TargetRedDotSpriteNameList.Add(_fullTargetRedDotSpriteNameList[i]);
  Index = 0;
  SetRedDotPic();
}

void RedDotAuxiliary::SetRedDotPic() {
  if (TargetRedDotSpriteNameList.Count() == 0) return;
  // SetAnimationParameter replaces the list without touching Index, so an index past the new end
  // starts over at 0.
  if (Index >= TargetRedDotSpriteNameList.Count()) Index = 0;
  const RedDotAnimationParameter& e = TargetRedDotSpriteNameList[Index];
  if (engine::Image* image = TargetSprite.get()) {
    image->color = e.TargetColor;
    ShowSprite(TargetSprite, e.RedDotSpriteName).Forget();
  } else if (engine::RawImage* raw = TargetTxeture.get()) {
    raw->color = e.TargetColor;
    ShowTexture(TargetTxeture, e.RedDotSpriteName).Forget();
  }
}

void RedDotAuxiliary::AnimationEndOfRound() {
  const int count = TargetRedDotSpriteNameList.Count();
  // With three entries Index runs 0, 1, 2, 0. The empty case is split off because a remainder by
  // zero is undefined.
  Index = count == 0 ? 0 : (Index + 1) % count;
}

}  // namespace skiff::ui
