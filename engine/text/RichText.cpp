// Tags are found as "<" up to the next ">" with no "<" in between; the pairing is a stack of
// open tags, matched by name against closers.
#include "engine/text/RichText.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace skiff::engine {
namespace {

enum class TagKind { Color, Size, Bold, Italic, Link };

// One recognised tag. The range covers both brackets, so dropping a tag means resuming at end.
// color, size and linkId are filled only on an opener of the matching kind.
struct Tag {
  std::size_t begin = 0, end = 0;  // byte range in the markup, '<' to past '>'
  TagKind kind{};
  bool closing = false;
  Color color;
  int size = 0;
  std::string linkId;
  // Set by PairTags(). ParseRichText() passes over tags without it, which leaves their characters
  // in the text.
  bool paired = false;
};

// Reads two characters whatever two.size() says, so the caller must pass at least two;
// ParseColor()'s length check sees to that. Both must be consumed: "4g" stops after one and is
// refused.
std::optional<int> HexByte(std::string_view two) {
  int value = 0;
  auto [end, error] = std::from_chars(two.data(), two.data() + 2, value, 16);
  if (error != std::errc() || end != two.data() + 2) return std::nullopt;
  return value;
}

// Alpha stays 1 when only six digits are given: "#ff8000" yields 1, 128/255, 0 and 1.
std::optional<Color> ParseColor(std::string_view value) {
  if (value.size() != 7 && value.size() != 9) return std::nullopt;
  if (value[0] != '#') return std::nullopt;
  float channels[4] = {1, 1, 1, 1};
  for (std::size_t i = 0; i * 2 + 1 < value.size(); ++i) {
    auto byte = HexByte(value.substr(1 + i * 2, 2));
    if (!byte) return std::nullopt;
    channels[i] = *byte / 255.0f;
  }
  return Color{channels[0], channels[1], channels[2], channels[3]};
}

std::optional<int> ParseSize(std::string_view value) {
  int size = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), size);
  // The end check refuses trailing text such as "12px". An empty value or one too large for int
  // comes back as an error from from_chars.
  if (error != std::errc() || end != value.data() + value.size() || size < 1 || size > 1000) return std::nullopt;
  return size;
}

std::optional<std::string> ParseLinkId(std::string_view attributes) {
  constexpr std::string_view kHref = "href=";
  if (!attributes.starts_with(kHref)) return std::nullopt;
  std::string_view id = attributes.substr(kHref.size());
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  // Quotes that don't match are left in place and refused by the next check, as is a blank, so
  // href=x title=y is no link.
  if (id.size() >= 2 && (id.front() == '"' || id.front() == '\'') && id.back() == id.front())
    id = id.substr(1, id.size() - 2);
  if (id.empty() || id.find_first_of("\"' ") != std::string_view::npos) return std::nullopt;
  return std::string(id);
}

// The tag written in body (between '<' and '>'), or nothing when it is none of ours.
std::optional<Tag> ReadTag(std::string_view body) {
  Tag tag;
  if (body.starts_with('/')) {
    tag.closing = true;
    body.remove_prefix(1);
    // Closers must match exactly: "/b " with a trailing space is not a tag and stays text.
    if (body == "color") tag.kind = TagKind::Color;
    else if (body == "size") tag.kind = TagKind::Size;
    else if (body == "b") tag.kind = TagKind::Bold;
    else if (body == "i") tag.kind = TagKind::Italic;
    else if (body == "a") tag.kind = TagKind::Link;
    else return std::nullopt;
    return tag;
  }
  if (body == "b") {
    tag.kind = TagKind::Bold;
  } else if (body == "i") {
    tag.kind = TagKind::Italic;
  } else if (body.starts_with("color=")) {
    auto color = ParseColor(body.substr(6));
    if (!color) return std::nullopt;
    tag.kind = TagKind::Color;
    tag.color = *color;
  } else if (body.starts_with("size=")) {
    auto size = ParseSize(body.substr(5));
    if (!size) return std::nullopt;
    tag.kind = TagKind::Size;
    tag.size = *size;
  } else if (body.starts_with("a ")) {
    auto id = ParseLinkId(body.substr(2));
    if (!id) return std::nullopt;
    tag.kind = TagKind::Link;
    tag.linkId = std::move(*id);
  } else {
    return std::nullopt;
  }
  return tag;
}

// Returns the tags in text order without overlap, paired or not; ParseRichText() relies on that
// order to cut the text between them.
std::vector<Tag> FindTags(std::string_view markup) {
  std::vector<Tag> tags;
  std::size_t at = 0;
  while ((at = markup.find('<', at)) != std::string_view::npos) {
    const std::size_t close = markup.find_first_of("<>", at + 1);
    // With no bracket of either kind left, nothing further on can be a tag.
    if (close == std::string_view::npos) break;
    if (markup[close] == '<') {  // "a < b <i>": the first '<' is text
      at = close;
      continue;
    }
    if (auto tag = ReadTag(markup.substr(at + 1, close - at - 1))) {
      tag->begin = at;
      tag->end = close + 1;
      tags.push_back(std::move(*tag));
    }
    at = close + 1;
  }
  return tags;
}

// Marks the tags that form balanced pairs; a link never opens inside another.
void PairTags(std::vector<Tag>& tags) {
  // Indices into tags of the openers still waiting for a closer, innermost last.
  std::vector<std::size_t> open;
  bool inLink = false;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    Tag& tag = tags[i];
    if (!tag.closing) {
      // The inner opener is not pushed, so the first </a> closes the outer link. In <a href=x>1<a
      // href=y>2</a>3</a> the second opener and the last </a> stay text.
      if (tag.kind == TagKind::Link && inLink) continue;
      if (tag.kind == TagKind::Link) inLink = true;
      open.push_back(i);
      continue;
    }
    // Only the innermost opener can be closed. In <b><i></b></i> the </b> meets <i> and is
    // ignored, then </i> pairs with <i>, and both bold tags stay text.
    if (open.empty() || tags[open.back()].kind != tag.kind) continue;
    tags[open.back()].paired = true;
    tag.paired = true;
    if (tag.kind == TagKind::Link) inLink = false;
    open.pop_back();
  }
}

// Adds to the style and never takes away: Bold under an italic tag becomes BoldAndItalic, and
// Italic under another italic tag stays Italic.
FontStyle WithStyle(FontStyle style, TagKind kind) {
  const bool bold = style == FontStyle::Bold || style == FontStyle::BoldAndItalic || kind == TagKind::Bold;
  const bool italic = style == FontStyle::Italic || style == FontStyle::BoldAndItalic || kind == TagKind::Italic;
  if (bold && italic) return FontStyle::BoldAndItalic;
  if (bold) return FontStyle::Bold;
  if (italic) return FontStyle::Italic;
  return FontStyle::Normal;
}

}  // namespace

RichText ParseRichText(std::string_view markup, const TextSpan& base) {
  std::vector<Tag> tags = FindTags(markup);
  PairTags(tags);

  RichText result;
  // The style in force is on top, base at the bottom. Only paired tags push and pop, and they
  // nest, so base is never popped. Its text is cleared because entries serve as templates for
  // spans.
  std::vector<TextSpan> styles{base};
  styles.back().text.clear();
  // Appends to the last span when colour, size, style and tag all agree, so a pair around nothing
  // does not split the text: "a<b></b>b" gives one span "ab".
  auto emit = [&](std::string_view text) {
    if (text.empty()) return;
    const TextSpan& now = styles.back();
    if (!result.spans.empty()) {
      TextSpan& last = result.spans.back();
      if (last.color == now.color && last.size == now.size && last.style == now.style && last.tag == now.tag) {
        last.text.append(text);
        return;
      }
    }
    TextSpan span = now;
    span.text.assign(text);
    result.spans.push_back(std::move(span));
  };

  std::size_t at = 0;
  for (const Tag& tag : tags) {
    // at is not moved here, so the unpaired tag is emitted as written with the text that follows
    // it.
    if (!tag.paired) continue;
    emit(markup.substr(at, tag.begin - at));
    at = tag.end;
    if (tag.closing) {
      styles.pop_back();
      continue;
    }
    // Starts from a copy of the enclosing style, so a size inside a colour keeps the colour, and
    // the closer restores everything with one pop.
    TextSpan next = styles.back();
    switch (tag.kind) {
      case TagKind::Color:
        next.color = tag.color;
        break;
      case TagKind::Size:
        next.size = tag.size;
        break;
      case TagKind::Bold:
      case TagKind::Italic:
        next.style = WithStyle(next.style, tag.kind);
        break;
      case TagKind::Link:
        // Taken before the push, so the tag is the index its id is about to get in linkIds.
        next.tag = static_cast<int>(result.linkIds.size());
        result.linkIds.push_back(tag.linkId);
        break;
    }
    styles.push_back(std::move(next));
  }
  emit(markup.substr(at));
  return result;
}

// The result runs parallel to linkIds; a link without glyphs keeps its place with no rectangles.
std::vector<TextLink> LaidOutLinks(const TextLayout& layout, const std::vector<std::string>& linkIds) {
  std::vector<TextLink> links(linkIds.size());
  for (std::size_t i = 0; i < linkIds.size(); ++i) links[i].id = linkIds[i];
  for (const TextLine& line : layout.lines) {
    // Per link on this line, the horizontal extent of its glyphs (visual order, so min/max).
    int current = -1;
    float left = 0, right = 0;
    // Closes the run being gathered, if there is one, and drops it when it has no width. The
    // rectangle's y is the line's lower edge, as y grows upwards.
    auto flush = [&] {
      if (current >= 0 && right > left)
        links[current].rects.push_back(Rect{left, line.top - line.height, right - left, line.height});
      current = -1;
    };
    for (std::size_t g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g) {
      const LaidGlyph& glyph = layout.glyphs[g];
      // Tags outside linkIds count as no link, which keeps the indexing of links within bounds.
      const int tag = glyph.tag >= 0 && static_cast<std::size_t>(glyph.tag) < links.size() ? glyph.tag : -1;
      // A run ends wherever the tag changes, so glyph tags 0 0 -1 0 on one line give link 0 two
      // rectangles, and the text between them does not hit.
      if (tag != current) {
        flush();
        if (tag < 0) continue;
        current = tag;
        left = glyph.origin.x;
        right = glyph.origin.x + glyph.advance;
      }
      left = std::min(left, glyph.origin.x);
      right = std::max(right, glyph.origin.x + glyph.advance);
    }
    // Closes the run that reaches the end of the line, so no rectangle spans two lines.
    flush();
  }
  return links;
}

// Where rectangles overlap, the earlier link wins. The pointer is into links and lasts only as
// long as that vector is unchanged.
const TextLink* LinkAt(const std::vector<TextLink>& links, Vector2 point) {
  for (const TextLink& link : links) {
    for (const Rect& rect : link.rects) {
      if (rect.Contains(point)) return &link;
    }
  }
  return nullptr;
}

}  // namespace skiff::engine
