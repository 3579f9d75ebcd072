// Rich-text markup: a string with style tags turned into the layout's spans.
//
// Tags: <color=#rrggbb> and <color=#rrggbbaa>, <size=n> (1..1000 pixels), <b>, <i>, and links
// <a href=id> (the id may be quoted with " or '); each closed by </color>, </size>, </b>, </i>,
// </a>. A tag only takes effect as part of a balanced pair: a closing tag must close the
// innermost open one, and an opening tag needs its closing tag later on. Everything else that
// looks like a tag (unknown names, bad values, a stray or crossing closer, an opener never
// closed, a link inside a link) stays in the text as written, so a typo shows instead of
// swallowing text. Parsing is one pass to pair the tags and one to build spans; it never fails.
//
// Links are numbered in order of appearance; every span inside link k carries tag k, so the
// layout's glyphs tell which link they belong to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/text/TextLayout.h"

namespace skiff::engine {

struct RichText {
  std::vector<TextSpan> spans;
  std::vector<std::string> linkIds;  // by the tag on the spans
};

// The markup parsed over base (its colour, size and style apply outside every tag).
RichText ParseRichText(std::string_view markup, const TextSpan& base);

// A link as laid out: one rectangle per line it covers, from its first glyph's pen position
// to its last glyph's advance, the line's full height (so gaps between letters hit too).
struct TextLink {
  std::string id;
  std::vector<Rect> rects;
};
std::vector<TextLink> LaidOutLinks(const TextLayout& layout, const std::vector<std::string>& linkIds);
// The link whose rectangle contains point (layout coordinates); nullptr for none.
const TextLink* LinkAt(const std::vector<TextLink>& links, Vector2 point);

}  // namespace skiff::engine
