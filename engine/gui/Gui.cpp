// Immediate-mode GUI: input pairing, groups, layout, measuring and the draw record.
//
// Sections: frame start and end · input tracking · widgets · groups (scroll views, windows) ·
// automatic layout · measuring.
#include "engine/gui/Gui.h"

#include <algorithm>

#include "engine/Log.h"

namespace skiff::engine {
namespace {

// Rectangles that do not overlap give zero width or height, never a negative one: spans 0..10 and
// 20..30 give x 20, width 0.
Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x);
  const float y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.xMax(), b.xMax());
  const float y1 = std::min(a.yMax(), b.yMax());
  return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Rect Offset(Rect rect, Vector2 by) {
  rect.x += by.x;
  rect.y += by.y;
  return rect;
}

}  // namespace

const char* GuiDrawItem::KindName(Kind kind) {
  switch (kind) {
    case Kind::Button:
      return "Button";
    case Kind::Label:
      return "Label";
    case Kind::Box:
      return "Box";
    case Kind::Window:
      return "Window";
    case Kind::ScrollView:
      return "ScrollView";
  }
  return "?";
}

// Starting a frame here puts the screen group and the root layout group in place, so
// groups_.back() and layout_.back() are valid from construction on.
Gui::Gui() { BeginFrame(); }

void Gui::SetScreenSize(int width, int height) {
  screenWidth_ = std::max(0, width);
  screenHeight_ = std::max(0, height);
}

// --- frame start and end ---

void Gui::BeginFrame() {
  events_.clear();
  // The swap takes the pending events and leaves the input queue empty, so each event is seen in
  // one frame only.
  events_.swap(input_.pending_);
  clicks_.clear();
  for (const auto& e : events_) {
    switch (e.type) {
      case GuiInput::Event::Down:
        pointerHeld_ = true;
        pressStart_ = e.position;
        break;
      case GuiInput::Event::Up:
        // pointerHeld_ and pressStart_ outlive the frame, so a press now and a release some frames
        // later still pair up as a click. A release without a press is ignored.
        if (pointerHeld_) clicks_.push_back({pressStart_, e.position});
        pointerHeld_ = false;
        break;
      case GuiInput::Event::Move:
        break;
    }
  }
  record_.clear();
  const Rect screen{0, 0, static_cast<float>(screenWidth_), static_cast<float>(screenHeight_)};
  // The bottom group is the whole screen at its current size, so a SetScreenSize call during a
  // frame changes the clip from the next BeginFrame on.
  groups_.assign(1, Group{{0, 0}, screen, Group::Kind::Screen});
  layout_.assign(1, LayoutGroup{false, {0, 0}, {0, 0}, 0});
  color = Color::white();
  scrollViewIndex_ = 0;
  currentWindow_ = -1;
}

void Gui::EndFrame() {
  if (groups_.size() > 1) {
    Log::Error("Gui: a window or scroll view was left open at the end of the frame");
    groups_.resize(1);
  }
  if (layout_.size() > 1) {
    Log::Error("Gui: BeginHorizontal without EndHorizontal in this frame");
    layout_.resize(1);
  }
  // Scroll views that were not drawn this frame forget their drag.
  scrollViews_.resize(scrollViewIndex_);
}

// --- input tracking ---

Vector2 Gui::TrackPress(PressTracking& tracking, Rect area) const {
  Vector2 moved{0, 0};
  for (const auto& e : events_) {
    switch (e.type) {
      case GuiInput::Event::Down:
        tracking.active = area.Contains(e.position);
        tracking.last = e.position;
        break;
      case GuiInput::Event::Move:
      case GuiInput::Event::Up:
        if (tracking.active) {
          moved += e.position - tracking.last;
          tracking.last = e.position;
        }
        // The release is switched off only after its own movement has been added above.
        if (e.type == GuiInput::Event::Up) tracking.active = false;
        break;
    }
  }
  return moved;
}

// --- widgets ---

Rect Gui::ToScreen(Rect rect) const { return Offset(rect, groups_.back().origin); }

// Takes the tint and the innermost clip at the time of the call, so containers record themselves
// before pushing their own group.
void Gui::Record(GuiDrawItem::Kind kind, Rect screenRect, std::string_view text, const GuiStyle& style) {
  record_.push_back(GuiDrawItem{kind, screenRect, std::string(text), color, style.fontSize, groups_.back().clip,
                                style.alignment, style.textColor});
}

bool Gui::Button(Rect rect, std::string_view text) {
  const Rect screen = ToScreen(rect);
  Record(GuiDrawItem::Kind::Button, screen, text, labelStyle_);
  // Testing against the clipped rectangle keeps a button that is scrolled out of view from taking
  // clicks.
  const Rect visible = Intersect(screen, groups_.back().clip);
  for (auto& click : clicks_) {
    if (!click.used && visible.Contains(click.down) && visible.Contains(click.up)) {
      // Marking the click as used stops a button drawn later at the same place from reporting it
      // again.
      click.used = true;
      return true;
    }
  }
  return false;
}

void Gui::Label(Rect rect, std::string_view text) { Label(rect, text, labelStyle_); }

void Gui::Label(Rect rect, std::string_view text, const GuiStyle& style) {
  Record(GuiDrawItem::Kind::Label, ToScreen(rect), text, style);
}

void Gui::Box(Rect rect, std::string_view text) { Record(GuiDrawItem::Kind::Box, ToScreen(rect), text, labelStyle_); }

std::vector<GuiDrawItem> Gui::DrawnOf(GuiDrawItem::Kind kind) const {
  std::vector<GuiDrawItem> items;
  for (const auto& item : record_)
    if (item.kind == kind) items.push_back(item);
  return items;
}

// --- groups ---

Vector2 Gui::BeginScrollView(Rect view, Vector2 scroll, Rect content) {
  const Rect screenView = ToScreen(view);
  Record(GuiDrawItem::Kind::ScrollView, screenView, "", labelStyle_);
  const Rect visible = Intersect(screenView, groups_.back().clip);
  // State is matched by call order, so a view keeps its drag only while the same number of scroll
  // views open before it each frame.
  if (scrollViews_.size() <= scrollViewIndex_) scrollViews_.resize(scrollViewIndex_ + 1);
  // Subtracting makes the content follow the pointer: dragging up by 30 moves by -30 and raises
  // scroll.y by 30.
  scroll -= TrackPress(scrollViews_[scrollViewIndex_++], visible);
  // Content 500 high in a view 200 high scrolls from 0 to 300; content smaller than the view does
  // not scroll.
  const float maxX = std::max(0.0f, content.width - view.width);
  const float maxY = std::max(0.0f, content.height - view.height);
  scroll.x = Mathf::Clamp(scroll.x, 0.0f, maxX);
  scroll.y = Mathf::Clamp(scroll.y, 0.0f, maxY);
  groups_.push_back(Group{screenView.position() - scroll + content.position(), visible, Group::Kind::ScrollView});
  return scroll;
}

void Gui::EndScrollView() {
  // The kind check also keeps a stray call from popping the window group or the screen group.
  if (groups_.back().kind != Group::Kind::ScrollView) {
    Log::Error("Gui: EndScrollView without a matching BeginScrollView");
    return;
  }
  groups_.pop_back();
}

Rect Gui::Window(int id, Rect rect, const std::function<void(int)>& body, std::string_view title) {
  if (currentWindow_ >= 0) {
    Log::Error("Gui: a window cannot be opened inside another window's body");
    return rect;
  }
  // Windows are matched by id, not by call order, so a drag survives a change in drawing order.
  auto it = std::find_if(windows_.begin(), windows_.end(), [id](const WindowState& w) { return w.id == id; });
  if (it == windows_.end()) it = windows_.insert(windows_.end(), WindowState{id, {}});
  const std::size_t index = static_cast<std::size_t>(it - windows_.begin());

  const Rect screen = ToScreen(rect);
  Record(GuiDrawItem::Kind::Window, screen, title, labelStyle_);
  const std::size_t depth = groups_.size();
  groups_.push_back(Group{screen.position(), Intersect(screen, groups_.back().clip), Group::Kind::Window});
  currentWindow_ = static_cast<int>(index);
  currentWindowRect_ = screen;
  dragAreas_.clear();
  if (body) body(id);
  // One group above `depth` is the window's own; anything beyond it was left open by the body and
  // is dropped with it.
  if (groups_.size() > depth + 1) Log::Error("Gui: a scroll view was left open in a window body");
  groups_.resize(depth);
  currentWindow_ = -1;

  Vector2 moved{0, 0};
  if (!dragAreas_.empty()) {
    // One press tracking per window: the drag area is the union of what the body named.
    Rect area = dragAreas_.front();
    // The result is a bounding box, so gaps between areas drag as well: x spans 0..10 and 90..100
    // give 0..100.
    for (const Rect& r : dragAreas_)
      area = Rect::MinMaxRect(std::min(area.x, r.x), std::min(area.y, r.y), std::max(area.xMax(), r.xMax()),
                              std::max(area.yMax(), r.yMax()));
    moved = TrackPress(windows_[index].drag, area);
  }
  // This frame's window is already drawn at the old place; the move shows once the caller passes
  // the returned rectangle back in.
  rect.x += moved.x;
  rect.y += moved.y;
  return rect;
}

void Gui::DragWindow(Rect area) {
  if (currentWindow_ < 0) {
    Log::Error("Gui: DragWindow outside a window body");
    return;
  }
  // Cutting to the window lets a body pass an oversized area to make the whole window draggable.
  dragAreas_.push_back(Intersect(Offset(area, currentWindowRect_.position()), currentWindowRect_));
}

// --- automatic layout ---

namespace {
// Moves the cursor along the group's direction and keeps the largest size across it.
void Advance(bool horizontal, Vector2& cursor, float& extent, float width, float height) {
  if (horizontal) {
    cursor.x += width;
    extent = std::max(extent, height);
  } else {
    cursor.y += height;
    extent = std::max(extent, width);
  }
}
}  // namespace

void Gui::BeginHorizontal() {
  const Vector2 at = layout_.back().cursor;
  layout_.push_back(LayoutGroup{true, at, at, 0});
}

void Gui::EndHorizontal() {
  if (layout_.size() <= 1) {
    Log::Error("Gui: EndHorizontal without BeginHorizontal");
    return;
  }
  // Copied, because pop_back destroys the group. A row of 100x20 and 50x30 rectangles reaches its
  // parent as one 150x30 block, so a vertical parent moves down by 30.
  const LayoutGroup row = layout_.back();
  layout_.pop_back();
  auto& parent = layout_.back();
  Advance(parent.horizontal, parent.cursor, parent.extent, row.cursor.x - row.start.x, row.extent);
}

void Gui::Space(float pixels) {
  auto& g = layout_.back();
  // Space moves the cursor without touching extent; inside a row it still counts towards the
  // width, which is measured from cursor to start.
  if (g.horizontal) g.cursor.x += pixels;
  else g.cursor.y += pixels;
}

Rect Gui::GetRect(float width, float height) {
  auto& g = layout_.back();
  const Rect rect{g.cursor.x, g.cursor.y, width, height};
  Advance(g.horizontal, g.cursor, g.extent, width, height);
  return rect;
}

// --- measuring ---

Vector2 Gui::CalcSize(std::string_view text, const GuiStyle& style) const {
  const float narrow = static_cast<float>(style.fontSize) / 2.0f;
  const float wide = static_cast<float>(style.fontSize);
  float widest = 0;
  float line = 0;
  int lines = 1;
  // Walks UTF-8 bytes: a multi-byte character is counted at its lead byte and its continuation
  // bytes add nothing. At font size 14, "ab" is 14 wide, and so is one three-byte character.
  for (unsigned char c : text) {
    if (c == '\n') {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
    } else if (c < 0x80) {
      line += narrow;
    } else if ((c & 0xC0) == 0xC0) {  // lead byte of a multi-byte character
      line += wide;
    }
  }
  // The last line has no newline to close it. Empty text still counts as one line, giving width 0
  // and height 18 at font size 14.
  widest = std::max(widest, line);
  return Vector2{widest, static_cast<float>(lines * (style.fontSize + 4))};
}

}  // namespace skiff::engine
