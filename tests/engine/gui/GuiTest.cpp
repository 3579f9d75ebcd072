// The headless GUI: clicks pair press and release, groups offset and clip, windows drag,
// scroll views clamp and drag, layout places rectangles without spacing, and the record says
// what was drawn.
#include "engine/gui/Gui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

using Kind = GuiDrawItem::Kind;

// Draws one button at (10,10)-(110,50) and says whether it was clicked this frame.
bool FrameWithButton(Gui& gui) {
  // Button answers from the pointer events already fed to gui.input(), so a test queues its input
  // first and then runs this frame.
  gui.BeginFrame();
  const bool pressed = gui.Button(Rect{10, 10, 100, 40}, "ok");
  gui.EndFrame();
  return pressed;
}

TEST(GuiButton, ClickNeedsPressAndReleaseInside) {
  struct Case {
    const char* what;
    Vector2 down, up;
    bool clicked;
  };
  // The button spans x 10 to 110 and y 10 to 50, with the near edges inside and the far edges
  // outside: x = 110 misses, while (10,10) hits.
  const Case cases[] = {
      {"both inside", {20, 20}, {100, 40}, true},
      {"pressed outside", {5, 5}, {20, 20}, false},
      {"released outside", {20, 20}, {200, 20}, false},
      {"on the far edge (outside)", {110, 20}, {110, 20}, false},
      {"on the near edge (inside)", {10, 10}, {10, 10}, true},
  };
  // Each case gets its own Gui, so a press left unpaired by one case cannot turn into a click in
  // the next.
  for (const auto& c : cases) {
    Gui gui;
    // Press and release both arrive before the first frame, so a whole click that falls between
    // two frames must still be answered.
    gui.input().PointerDown(c.down.x, c.down.y);
    gui.input().PointerUp(c.up.x, c.up.y);
    EXPECT_EQ(FrameWithButton(gui), c.clicked) << c.what;
    EXPECT_FALSE(FrameWithButton(gui)) << c.what << ": a click is answered once";
  }
}

// The press and its release fall in different frames, so the Gui has to remember where the press
// began. The release is at another point of the same button, which still counts.
TEST(GuiButton, PressHeldAcrossFramesClicksOnRelease) {
  Gui gui;
  gui.input().PointerDown(20, 20);
  EXPECT_FALSE(FrameWithButton(gui));
  gui.input().PointerUp(30, 30);
  EXPECT_TRUE(FrameWithButton(gui));
}

TEST(GuiButton, OneReleaseClicksOnlyTheFirstButtonUnderIt) {
  Gui gui;
  gui.input().Click(20, 20);
  gui.BeginFrame();
  // The two rectangles are identical, so only call order decides: the first button uses up the
  // release and the second sees none.
  const bool first = gui.Button(Rect{0, 0, 50, 50}, "a");
  const bool second = gui.Button(Rect{0, 0, 50, 50}, "b");
  gui.EndFrame();
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
}

TEST(GuiRecord, ListsWhatWasDrawnInScreenCoordinates) {
  Gui gui;
  gui.SetScreenSize(800, 600);
  gui.BeginFrame();
  // The tint is set after BeginFrame because BeginFrame puts it back to white.
  gui.color = Color::green();
  gui.Label(Rect{1, 2, 3, 4}, "hello");
  gui.Box(Rect{5, 5, 5, 5}, "box");
  gui.EndFrame();
  const auto& record = gui.DrawRecord();
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[0].kind, Kind::Label);
  EXPECT_EQ(record[0].text, "hello");
  EXPECT_EQ(record[0].rect, (Rect{1, 2, 3, 4}));
  EXPECT_EQ(record[0].color, Color::green());
  // Outside any scroll view or window the clip is the whole screen, here the 800x600 set above.
  EXPECT_EQ(record[0].clip, (Rect{0, 0, 800, 600}));
  EXPECT_EQ(record[1].kind, Kind::Box);
  gui.BeginFrame();
  EXPECT_TRUE(gui.DrawRecord().empty()) << "a new frame starts a new record";
  EXPECT_EQ(gui.color, Color::white()) << "the tint resets each frame";
}

TEST(GuiScrollView, ClampsOffsetsAndClipsItsContent) {
  struct Case {
    Vector2 asked, got;
  };
  // View 100x50, content 300x200: x in [0, 200], y in [0, 150].
  const Case cases[] = {
      {{0, 0}, {0, 0}},           {{50, 20}, {50, 20}}, {{-5, -5}, {0, 0}}, {{0, 2147483647.0f}, {0, 150}},
      {{1000, 1000}, {200, 150}},
  };
  for (const auto& c : cases) {
    Gui gui;
    gui.BeginFrame();
    const Vector2 got = gui.BeginScrollView(Rect{10, 20, 100, 50}, c.asked, Rect{0, 0, 300, 200});
    gui.Label(Rect{0, 0, 300, 200}, "text");
    gui.EndScrollView();
    gui.EndFrame();
    EXPECT_EQ(got, c.got);
    const auto labels = gui.DrawnOf(Kind::Label);
    ASSERT_EQ(labels.size(), 1u);
    // Content origin lands at the view's origin minus the clamped offset: with (50, 20) the label
    // starts at (10 - 50, 20 - 20) = (-40, 0). The clip stays on the view and does not scroll.
    EXPECT_EQ(labels[0].rect.x, 10 - c.got.x);
    EXPECT_EQ(labels[0].rect.y, 20 - c.got.y);
    EXPECT_EQ(labels[0].clip, (Rect{10, 20, 100, 50}));
  }
}

TEST(GuiScrollView, DraggingInsideScrollsAgainstThePointer) {
  Gui gui;
  Vector2 scroll{0, 100};
  gui.input().PointerDown(50, 60);
  gui.input().PointerMove(50, 80);  // pulled down 20: content moves down, offset goes up
  gui.BeginFrame();
  scroll = gui.BeginScrollView(Rect{0, 0, 100, 100}, scroll, Rect{0, 0, 100, 400});
  gui.EndScrollView();
  gui.EndFrame();
  // The pointer moved from y 60 to 80, so the offset is 100 - 20 = 80.
  EXPECT_EQ(scroll, (Vector2{0, 80}));
  // The release point counts as movement too: from 80 back to 70 is -10, which takes the offset
  // from 80 to 90.
  gui.input().PointerUp(50, 70);
  gui.BeginFrame();
  scroll = gui.BeginScrollView(Rect{0, 0, 100, 100}, scroll, Rect{0, 0, 100, 400});
  gui.EndScrollView();
  gui.EndFrame();
  EXPECT_EQ(scroll, (Vector2{0, 90}));
}

TEST(GuiWindow, BodyDrawsInWindowCoordinatesAndDragMovesIt) {
  Gui gui;
  Rect window{100, 100, 200, 100};
  int bodyId = -1;
  auto frame = [&] {
    gui.BeginFrame();
    // Window returns the rectangle after any drag, and the caller must store it and pass it in
    // again, or the window would not stay moved.
    window = gui.Window(
        7, window,
        [&](int id) {
          bodyId = id;
          gui.Label(Rect{0, 0, 200, 100}, "60 FPS");
          // The area is far larger than the window, so a press anywhere on its body starts a drag.
          gui.DragWindow(Rect{0, 0, 10000, 10000});
        },
        "");
    gui.EndFrame();
  };
  frame();
  EXPECT_EQ(bodyId, 7);
  auto labels = gui.DrawnOf(Kind::Label);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].rect, (Rect{100, 100, 200, 100}));

  gui.input().PointerDown(150, 150);
  gui.input().PointerMove(160, 170);
  frame();
  // The drag moved by (10, 20), so the origin goes from (100, 100) to (110, 120) and the size
  // stays.
  EXPECT_EQ(window, (Rect{110, 120, 200, 100}));
  gui.input().PointerUp(170, 170);
  gui.input().PointerMove(500, 500);  // released: no more drag
  frame();
  // The release at x 170 adds the last 10 to x, 110 + 10 = 120, while the later move to (500, 500)
  // adds nothing.
  EXPECT_EQ(window, (Rect{120, 120, 200, 100}));

  gui.input().PointerDown(5, 5);  // outside the window: the drag area is clipped to it
  gui.input().PointerMove(50, 50);
  frame();
  EXPECT_EQ(window, (Rect{120, 120, 200, 100}));
}

TEST(GuiLayout, RowsPlaceRectanglesWithoutSpacing) {
  Gui gui;
  gui.BeginFrame();
  gui.BeginHorizontal();
  gui.Space(580);
  const Rect a = gui.GetRect(120, 60);
  const Rect b = gui.GetRect(120, 30);
  gui.EndHorizontal();
  const Rect below = gui.GetRect(10, 10);
  gui.EndFrame();
  // Space takes up width like an item: a starts at 580 and b at 580 + 120 = 700.
  EXPECT_EQ(a, (Rect{580, 0, 120, 60}));
  EXPECT_EQ(b, (Rect{700, 0, 120, 30}));
  EXPECT_EQ(below, (Rect{0, 60, 10, 10})) << "the row is as high as its highest item";
}

TEST(GuiMisuse, UnbalancedCallsAreReportedAndRepaired) {
  LogCapture log;
  Gui gui;
  gui.BeginFrame();
  gui.EndScrollView();
  gui.EndHorizontal();
  gui.DragWindow(Rect{0, 0, 1, 1});
  gui.BeginScrollView(Rect{0, 0, 10, 10}, {}, Rect{0, 0, 10, 10});
  gui.BeginHorizontal();
  gui.EndFrame();
  // Three errors come from calls with nothing open to act on, and two from the scroll view and the
  // row still open at EndFrame.
  EXPECT_EQ(log.LinesOf(LogLevel::Error).size(), 5u);
  gui.BeginFrame();
  gui.Label(Rect{1, 1, 1, 1}, "x");
  EXPECT_EQ(gui.DrawRecord().back().rect, (Rect{1, 1, 1, 1})) << "the next frame starts clean";
}

TEST(GuiMeasure, FixedHeadlessMetric) {
  Gui gui;
  GuiStyle style;
  style.fontSize = 20;
  // At size 20 a narrow character is half the size wide, 4 * 10 = 40, and a line is 24 high.
  EXPECT_EQ(gui.CalcSize("abcd", style), (Vector2{40, 24}));
  // Width is that of the widest line, with the two Chinese characters at full size: 20 + 20 + 10 =
  // 50. The trailing newline opens a third, empty line, so the height is 3 * 24 = 72.
  EXPECT_EQ(gui.CalcSize("汉字a\nb\n", style), (Vector2{50, 72}));
}

}  // namespace
}  // namespace skiff::test
