// Graphic: something a canvas draws over its RectTransform, and what pointer rays hit. A
// graphic is hit while it is enabled on an active object, marked raycastTarget and inside a
// canvas, where its canvas shows it: on an overlay canvas (or one without an event camera)
// where its screen rectangle contains the point; through the canvas's event camera only inside
// that camera's viewport and only when the camera draws it (DrawsGraphic, so a culled layer is
// not hit), for a camera-space canvas where its screen rectangle contains the point, for a
// world-space canvas where the camera's ray through the point meets the canvas plane inside
// its rectangle. Image and Text are the drawn kinds.
#pragma once

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/text/TextLayout.h"

namespace skiff::engine {

class Canvas;
class FontAsset;
class RectTransform;
class Sprite;

class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;

  RectTransform& rectTransform();
  // The nearest canvas above (or on) this object; nullptr when outside any canvas.
  Canvas* canvas() const;
  // Whether a pointer at screenPoint (pixels, origin bottom-left) hits this graphic.
  virtual bool Raycast(Vector2 screenPoint);

  void Awake() override;
};

enum class ImageType { Simple, Sliced, Tiled, Filled };

class Image : public Graphic {
 public:
  // What it shows, held so it lives while shown; nullptr draws a plain rectangle of the colour.
  std::shared_ptr<Sprite> sprite;
  ImageType type = ImageType::Simple;
  float fillAmount = 1.0f;
  bool preserveAspect = false;
};

// A text laid out in its rect transform's rectangle (engine/text's LayOutText): the font file
// and which of its faces (none: the system CJK font), size, style, line spacing, alignment,
// wrapping, truncation and best fit between two sizes.
class Text : public Graphic {
 public:
  std::string text;
  std::shared_ptr<FontAsset> font;
  int fontFace = 0;
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  float lineSpacing = 1.0f;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool supportRichText = true;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  bool bestFit = false;
  int bestFitMinSize = 10;
  int bestFitMaxSize = 40;

  // The font face it draws with; nullptr when it names none (layout then uses the system font).
  std::shared_ptr<Font> face() const;
  // The layout settings for its rectangle as it is now.
  TextSettings LayoutSettings();
  // Its text laid out, one span in its colour, style and size.
  TextLayout Layout();
  // What layout groups ask of it: the width of its text on one line per hard break, and the
  // height of its text wrapped at its rectangle's width.
  float preferredWidth();
  float preferredHeight();

 private:
  TextSpan Span() const;
};

}  // namespace skiff::engine
