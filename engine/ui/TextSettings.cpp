// The bridge from the Text component's fields to the text layout: the rectangle is the rect
// transform's own (local) one, so layout coordinates are the rect transform's local space.
#include "engine/bundle/Assets.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace skiff::engine {

std::shared_ptr<Font> Text::face() const { return font ? font->font(fontFace) : nullptr; }

std::vector<TextSpan> Text::Spans(std::vector<std::string>* linkIds) const {
  TextSpan base;
  base.color = color;
  base.style = fontStyle;
  if (!supportRichText) {
    base.text = text;
    return {std::move(base)};
  }
  RichText rich = ParseRichText(text, base);
  if (linkIds != nullptr) *linkIds = std::move(rich.linkIds);
  return std::move(rich.spans);
}

TextSettings Text::LayoutSettings() { return SettingsIn(rectTransform().rect()); }

TextSettings Text::SettingsIn(const Rect& rect) const {
  TextSettings settings;
  settings.font = face();
  settings.fontSize = fontSize;
  settings.lineSpacing = lineSpacing;
  settings.alignment = alignment;
  settings.rect = rect;
  settings.horizontalOverflow = horizontalOverflow;
  settings.verticalOverflow = verticalOverflow;
  settings.bestFit = bestFit;
  settings.bestFitMinSize = bestFitMinSize;
  settings.bestFitMaxSize = bestFitMaxSize;
  return settings;
}

TextLayout Text::Layout() { return LayOutText(Spans(), LayoutSettings()); }

float Text::preferredWidth() { return PreferredWidth(Spans(), LayoutSettings()); }

float Text::preferredHeight() { return PreferredHeight(Spans(), LayoutSettings()); }

}  // namespace skiff::engine
