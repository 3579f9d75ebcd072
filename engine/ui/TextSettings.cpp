// The bridge from the Text component's fields to the text layout: the rectangle is the rect
// transform's own (local) one, so layout coordinates are the rect transform's local space.
#include "engine/bundle/Assets.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace skiff::engine {

std::shared_ptr<Font> Text::face() const { return font ? font->font(fontFace) : nullptr; }

TextSpan Text::Span() const {
  TextSpan span;
  span.text = text;
  span.color = color;
  span.style = fontStyle;
  return span;
}

TextSettings Text::LayoutSettings() {
  TextSettings settings;
  settings.font = face();
  settings.fontSize = fontSize;
  settings.lineSpacing = lineSpacing;
  settings.alignment = alignment;
  settings.rect = rectTransform().rect();
  settings.horizontalOverflow = horizontalOverflow;
  settings.verticalOverflow = verticalOverflow;
  settings.bestFit = bestFit;
  settings.bestFitMinSize = bestFitMinSize;
  settings.bestFitMaxSize = bestFitMaxSize;
  return settings;
}

TextLayout Text::Layout() {
  const TextSpan span = Span();
  return LayOutText(std::span<const TextSpan>(&span, 1), LayoutSettings());
}

float Text::preferredWidth() {
  const TextSpan span = Span();
  return PreferredWidth(std::span<const TextSpan>(&span, 1), LayoutSettings());
}

float Text::preferredHeight() {
  const TextSpan span = Span();
  return PreferredHeight(std::span<const TextSpan>(&span, 1), LayoutSettings());
}

}  // namespace skiff::engine
