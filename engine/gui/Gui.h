// The immediate-mode GUI, headless: components call it from OnGUI once per frame; it works out
// rectangles, answers clicks and drags from injected pointer input, and keeps a readable record
// of what was drawn. A presenter (a window, later) may paint that record; tests read it.
//
// How a frame goes: BeginFrame() takes the pointer events injected since the last frame
// (GuiInput), clears the record and resets the layout; the OnGUI calls draw; EndFrame() closes
// what was left open (with an error line) and keeps the record until the next BeginFrame.
//
// Coordinates are screen pixels, origin top-left, y down. Windows and scroll views open a group:
// what is drawn inside is given in the group's coordinates and recorded in screen coordinates,
// with the group's visible area as its clip. Automatic layout (BeginHorizontal, Space, GetRect)
// places rectangles one after the other in the area where the frame started, with no spacing,
// so the numbers callers give are the numbers drawn.
//
// Text is measured with a fixed headless metric: a line is fontSize + 4 pixels high, an ASCII
// character fontSize / 2 wide, any other character fontSize wide (CJK glyphs are square).
//
// Input: a button reports a click when a press and the release that ends it both fall inside
// it (and inside its clip); each release clicks at most one button, the first drawn under it.
// A window moves with the pointer while a press that began in its drag area (DragWindow) is
// held. A scroll view scrolls against the pointer while a press that began inside it is held.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace skiff::engine {

// Where a text sits in its rectangle (its own name: the text engine has a fuller anchor).
enum class GuiAnchor { UpperLeft, UpperCenter, MiddleLeft, MiddleCenter };

struct GuiStyle {
  int fontSize = 14;
  GuiAnchor alignment = GuiAnchor::UpperLeft;
  Color textColor = Color::white();
};

// One thing drawn this frame.
struct GuiDrawItem {
  enum class Kind { Button, Label, Box, Window, ScrollView };
  Kind kind = Kind::Label;
  Rect rect;                     // screen coordinates
  std::string text;              // label or button text, window title; empty for a scroll view
  Color color = Color::white();  // the GUI tint when it was drawn
  int fontSize = 14;
  Rect clip;  // the visible area it was drawn in (the screen, a window, a scroll view)
  // A label's style; the other kinds place their text by kind (buttons centred, boxes and window
  // titles at the top centre).
  GuiAnchor alignment = GuiAnchor::UpperLeft;
  Color textColor = Color::white();

  static const char* KindName(Kind kind);
};

// Pointer input for the next frame; a test or a window presenter injects it.
class GuiInput {
 public:
  void PointerDown(float x, float y) { pending_.push_back({Event::Down, {x, y}}); }
  void PointerMove(float x, float y) { pending_.push_back({Event::Move, {x, y}}); }
  void PointerUp(float x, float y) { pending_.push_back({Event::Up, {x, y}}); }
  // Down and Up at one point.
  void Click(float x, float y) {
    PointerDown(x, y);
    PointerUp(x, y);
  }

 private:
  friend class Gui;
  struct Event {
    enum Type { Down, Move, Up } type;
    Vector2 position;
  };
  std::vector<Event> pending_;
};

class Gui {
 public:
  Gui();

  // The process-wide GUI, set as the engine's GUI driver: from the next frame on, OnGUI of
  // every live, enabled component of an active object is called between BeginFrame and EndFrame.
  static Gui& Install();
  // Takes the driver out of the engine again (tests).
  static void Uninstall();
  // The installed GUI, or nullptr.
  static Gui* Installed();

  void BeginFrame();
  void EndFrame();

  GuiInput& input() { return input_; }

  void SetScreenSize(int width, int height);
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }

  // Tint of what is drawn from now on in this frame (reset to white at each frame start).
  Color color = Color::white();
  // The label style at frame start; copy it to make a style of your own.
  const GuiStyle& labelStyle() const { return labelStyle_; }

  bool Button(Rect rect, std::string_view text);
  void Label(Rect rect, std::string_view text);
  void Label(Rect rect, std::string_view text, const GuiStyle& style);
  void Box(Rect rect, std::string_view text);

  // Returns the scroll position, clamped to what the content allows and moved by a drag.
  Vector2 BeginScrollView(Rect view, Vector2 scroll, Rect content);
  void EndScrollView();

  // Draws the window, calls body(id) with the window as the drawing area and returns the
  // window's rectangle, moved when it is being dragged.
  Rect Window(int id, Rect rect, const std::function<void(int)>& body, std::string_view title);
  // Inside a window body: this part of the window (window coordinates) drags it.
  void DragWindow(Rect area);

  // Automatic layout.
  void BeginHorizontal();
  void EndHorizontal();
  void Space(float pixels);
  // The next rectangle of this size in the current layout group.
  Rect GetRect(float width, float height);
  bool LayoutButton(std::string_view text, float width, float height) { return Button(GetRect(width, height), text); }

  Vector2 CalcSize(std::string_view text, const GuiStyle& style) const;
  Vector2 CalcSize(std::string_view text) const { return CalcSize(text, labelStyle_); }

  // What was drawn in the current frame, or in the last one once it has ended.
  const std::vector<GuiDrawItem>& DrawRecord() const { return record_; }
  // The items of one kind, in drawing order (tests).
  std::vector<GuiDrawItem> DrawnOf(GuiDrawItem::Kind kind) const;

 private:
  struct Click {
    Vector2 down, up;
    bool used = false;
  };
  struct Group {
    Vector2 origin;  // screen position of the group's (0, 0)
    Rect clip;       // screen rectangle that is visible
    enum class Kind { Screen, Window, ScrollView } kind;
  };
  struct LayoutGroup {
    bool horizontal;
    Vector2 start;
    Vector2 cursor;
    float extent;  // height of a row, width of a column
  };
  struct PressTracking {
    bool active = false;
    Vector2 last;
  };

  Rect ToScreen(Rect rect) const;
  void Record(GuiDrawItem::Kind kind, Rect screenRect, std::string_view text, const GuiStyle& style);
  // Applies this frame's events to a press that begins inside `area` (screen coordinates);
  // returns how far the pointer moved while it was held.
  Vector2 TrackPress(PressTracking& tracking, Rect area) const;

  GuiInput input_;
  std::vector<GuiInput::Event> events_;
  std::vector<Click> clicks_;
  bool pointerHeld_ = false;
  Vector2 pressStart_;

  int screenWidth_ = 1280;
  int screenHeight_ = 720;
  GuiStyle labelStyle_;

  std::vector<GuiDrawItem> record_;
  std::vector<Group> groups_;
  std::vector<LayoutGroup> layout_;

  struct WindowState {
    int id;
    PressTracking drag;
  };
  std::vector<WindowState> windows_;
  int currentWindow_ = -1;  // index into windows_ while a body runs
  Rect currentWindowRect_;
  std::vector<Rect> dragAreas_;

  std::vector<PressTracking> scrollViews_;  // by order of BeginScrollView in the frame
  std::size_t scrollViewIndex_ = 0;
};

}  // namespace skiff::engine
