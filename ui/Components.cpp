/*
 * Makes the folder's components known to the registry and defines how a Color32 field is read from
 * and written to JSON. The codec stands before the registrations because a template specialisation
 * must be declared before the first use that would instantiate it, and the Gradients fields need
 * it.
 */
#include "ui/Components.h"

#include "engine/Reflection.h"
#include "engine/bundle/SpriteReference.h"
#include "engine/ui/SpriteRenderer.h"
#include "ui/BloodSlider.h"
#include "ui/ButtonScale.h"
#include "ui/Gradients.h"
#include "ui/ScaleImage.h"
#include "ui/SpriteFont.h"
#include "ui/UIListView.h"

namespace skiff::engine {
// A 32-bit colour in templates: {"r", "g", "b", "a"}, each 0..255.
template <>
struct FieldCodec<Color32> {
  static nlohmann::json ToJson(const Color32& c) { return {{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}}; }
  static Color32 FromJson(const nlohmann::json& j) {
    // A colour of another JSON type, such as an array or a hex string, is refused here with its
    // text in the message.
    if (!j.is_object()) throw FieldError("expected a colour object {r, g, b, a} of 0..255, got " + j.dump());
    Color32 c;
    // The two arrays run in parallel, so their order must match.
    std::uint8_t* channels[4] = {&c.r, &c.g, &c.b, &c.a};
    const char* keys[4] = {"r", "g", "b", "a"};
    for (int i = 0; i < 4; ++i) {
      // An absent key leaves the channel at Color32's own default and unknown keys are ignored:
      // {"r": 10} sets red alone.
      if (auto it = j.find(keys[i]); it != j.end()) *channels[i] = FieldCodec<std::uint8_t>::FromJson(*it);
    }
    return c;
  }
};
}  // namespace skiff::engine

namespace skiff::ui {

using engine::ComponentRegistry;

namespace {

void RegisterScaleImage() {
  // For a member inherited from a base class, the expression &ScaleImage::color has the base's
  // pointer type. Spelling out the type converts it to a ScaleImage member pointer, so Field gets
  // the same class as Register.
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
  ComponentRegistry::Register<SpriteFont>("SpriteFont")
      .Field("orderOutLayer", &SpriteFont::orderOutLayer)
      .Field("isFloat", &SpriteFont::isFloat)
      .Field("color", &SpriteFont::color)
      .Field("baseRender", &SpriteFont::baseRender);
  // srcLocalScaleX is not offered as a field, since Awake takes it from the blood sprite.
  ComponentRegistry::Register<BloodSlider>("BloodSlider")
      .Field("clock", &BloodSlider::clock)
      .Field("back", &BloodSlider::back)
      .Field("blood", &BloodSlider::blood)
      .Field("hideTime", &BloodSlider::hideTime);
  ComponentRegistry::Register<ButtonScale>("ButtonScale")
      .Field("zoom", &ButtonScale::zoom)
      .Field("zoomTime", &ButtonScale::zoomTime);
  // These four pass through the Color32 codec above.
  ComponentRegistry::Register<Gradients>("Gradients")
      .Field("topColor", &Gradients::topColor)
      .Field("bottomColor", &Gradients::bottomColor)
      .Field("leftColor", &Gradients::leftColor)
      .Field("rightColor", &Gradients::rightColor);
  ComponentRegistry::Register<UIListView>("UIListView")
      .Field("content", &UIListView::content)
      .Field("isTriggerToggle", &UIListView::isTriggerToggle)
      .Field("m_CellTemplate", &UIListView::m_CellTemplate)
      .Field("totalCount", &UIListView::totalCount);
}

}  // namespace skiff::ui
