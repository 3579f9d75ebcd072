#include "ui/Components.h"

#include "engine/Reflection.h"
#include "engine/bundle/SpriteReference.h"
#include "ui/ScaleImage.h"
#include "ui/UIListView.h"

namespace skiff::ui {

using engine::ComponentRegistry;

namespace {

void RegisterScaleImage() {
  engine::Color ScaleImage::*color = &ScaleImage::color;
  bool ScaleImage::*raycastTarget = &ScaleImage::raycastTarget;
  bool ScaleImage::*maskable = &ScaleImage::maskable;
  std::shared_ptr<engine::Sprite> ScaleImage::*sprite = &ScaleImage::sprite;
  float ScaleImage::*multiplier = &ScaleImage::pixelsPerUnitMultiplier;
  ComponentRegistry::Register<ScaleImage>("ScaleImage")
      .Field("color", color)
      .Field("raycastTarget", raycastTarget)
      .Field("maskable", maskable)
      .Field("sprite", sprite)
      .Field("overrideSprite", &ScaleImage::overrideSprite)
      .Field("VerticalCenter", &ScaleImage::VerticalCenter)
      .Field("HorizontalCenter", &ScaleImage::HorizontalCenter)
      .Field("alphaHitTestMinimumThreshold", &ScaleImage::alphaHitTestMinimumThreshold)
      .Field("pixelsPerUnitMultiplier", multiplier);
}

}  // namespace

void RegisterUiFrameworkComponents() {
  RegisterScaleImage();
  ComponentRegistry::Register<UIListView>("UIListView")
      .Field("content", &UIListView::content)
      .Field("isTriggerToggle", &UIListView::isTriggerToggle)
      .Field("m_CellTemplate", &UIListView::m_CellTemplate)
      .Field("totalCount", &UIListView::totalCount);
}

}  // namespace skiff::ui
