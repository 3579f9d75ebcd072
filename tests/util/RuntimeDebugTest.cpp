// The logging facade's two channels and the console: the 300-line ring, the switch that
// silences everything but exceptions, and the console's buttons, lock and scroll view.
#include "util/RuntimeDebug.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/gui/Gui.h"
#include "tests/support/EngineTest.h"
#include "util/console/RuntimeDebugConsole.h"

namespace skiff::test {
namespace {

using engine::LogLevel;
using Kind = engine::GuiDrawItem::Kind;

// Calls the logging facade and compares its two outputs: the lines kept in RuntimeDebug::logList,
// copied here into a vector for comparison, and the lines that reached the engine log. ConsoleTest
// adds a GUI and a RuntimeDebugConsole component, clicks buttons at the places where the last
// frame drew them and reads the next frames' draw record. The list, the switch, the lock and the
// scroll position are static members of RuntimeDebug, so the fixture resets them around each test.
std::vector<std::string> Console() { return {RuntimeDebug::logList.begin(), RuntimeDebug::logList.end()}; }

class RuntimeDebugTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RuntimeDebug::ResetConsole();
  }
  void TearDown() override {
    RuntimeDebug::ResetConsole();
    EngineTest::TearDown();
  }
};

TEST_F(RuntimeDebugTest, SwitchedOffWritesNothingButExceptions) {
  // The switch is not touched in this test; it relies on being off once SetUp has reset the
  // console.
  RuntimeDebug::Log("log", true);
  RuntimeDebug::LogError("error");
  RuntimeDebug::LogWarning("warning");
  RuntimeDebug::LogErrorWithColor("red", "x");
  RuntimeDebug::LogLuaException("lua");
  RuntimeDebug::LogFormat("{0}", 1);
  RuntimeDebug::LogErrorFormat("{9} is not formatted while off", 1);  // would throw if formatted
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(Console().empty());

  // Exceptions pass the switch, but only to the engine log: the console still gets nothing.
  RuntimeDebug::LogException(std::runtime_error("boom"));
  EXPECT_EQ(log.LinesOf(LogLevel::Exception), (std::vector<std::string>{"boom"}));
  EXPECT_TRUE(Console().empty());

  // Caught by hand because the exact message is checked, which EXPECT_THROW would not do.
  try {
    RuntimeDebug::CHECK(false, "m");
    FAIL() << "CHECK(false) did not throw";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "RuntimeDebug.CHECK : m");
  }
  EXPECT_TRUE(RuntimeDebug::CHECK(true, "m"));
  EXPECT_THROW(RuntimeDebug::ThrowNewException("t"), std::runtime_error);
  // The one line is the "boom" from above.
  EXPECT_EQ(log.size(), 1u) << "CHECK and ThrowNewException log nothing";
}

TEST_F(RuntimeDebugTest, ChannelsOfEachOperation) {
  RuntimeDebug::IsEnable = true;
  // `console` holds the expected list lines, each with its newline, and `engine` the expected
  // level and text in the engine log; an empty list means that channel must stay silent.
  struct Case {
    const char* what;
    std::function<void()> call;
    std::vector<std::string> console;
    std::vector<std::pair<LogLevel, std::string>> engine;
  };
  // The second argument of Log decides whether the engine log gets the text as well. Text is split
  // at each newline and every piece gets a newline back, so "a\n" becomes "a\n" and an empty line
  // "\n". Warnings arrive at the Info level with a prefix, and LogErrorObj skips the console
  // altogether.
  const Case cases[] = {
      {"Log splits lines", [] { RuntimeDebug::Log("a\nb", true); }, {"a\n", "b\n"}, {{LogLevel::Info, "a\nb"}}},
      {"Log with trailing newline", [] { RuntimeDebug::Log("a\n", false); }, {"a\n", "\n"}, {}},
      {"LogError", [] { RuntimeDebug::LogError("e"); }, {"e\n"}, {{LogLevel::Error, "e"}}},
      {"LogErrorWithColor",
       [] { RuntimeDebug::LogErrorWithColor("red", "x"); },
       {"x\n", "<color=red>x</color>\n"},
       {{LogLevel::Error, "<color=red>x</color>"}}},
      {"LogFormat", [] { RuntimeDebug::LogFormat("n={0}", 5); }, {"n=5\n"}, {{LogLevel::Info, "n=5"}}},
      {"LogErrorFormat", [] { RuntimeDebug::LogErrorFormat("{0:D2}", 7); }, {"07\n"}, {{LogLevel::Error, "07"}}},
      {"LogWarning", [] { RuntimeDebug::LogWarning("w"); }, {"w\n"}, {{LogLevel::Info, "[warning] w"}}},
      {"LogLuaException", [] { RuntimeDebug::LogLuaException("lua"); }, {"lua\n"}, {}},
      {"LogException",
       [] { RuntimeDebug::LogException(std::runtime_error("ex")); },
       {"ex\n"},
       {{LogLevel::Exception, "ex"}}},
      {"LogErrorObj", [] { RuntimeDebug::LogErrorObj(nullptr); }, {}, {{LogLevel::Error, "Null"}}},
  };
  for (const auto& c : cases) {
    // Both channels are emptied first, so each case is compared with its own output only.
    RuntimeDebug::logList.clear();
    log.Clear();
    c.call();
    EXPECT_EQ(Console(), c.console) << c.what;
    std::vector<std::pair<LogLevel, std::string>> got;
    for (const auto& l : log.lines()) got.emplace_back(l.level, l.text);
    EXPECT_EQ(got, c.engine) << c.what;
  }
}

TEST_F(RuntimeDebugTest, ConsoleKeepsTheLast300Lines) {
  RuntimeDebug::IsEnable = true;
  // The 301st line pushes out the first, so the list runs from "2" to "301".
  for (int i = 1; i <= 301; ++i) RuntimeDebug::Log(std::to_string(i), false);
  const auto console = Console();
  ASSERT_EQ(console.size(), 300u);
  EXPECT_EQ(console.front(), "2\n");
  EXPECT_EQ(console.back(), "301\n");
  // The limit counts lines, not calls: "2", "3" and "4" go, which leaves "5" at the front.
  RuntimeDebug::Log("a\nb\nc", false);  // one call, three lines, three dropped
  EXPECT_EQ(RuntimeDebug::logList.size(), 300u);
  EXPECT_EQ(RuntimeDebug::logList.front(), "5\n");
  RuntimeDebug::IsEnable = false;
  RuntimeDebug::Log("ignored", false);
  EXPECT_EQ(RuntimeDebug::logList.back(), "c\n") << "switched off: what was recorded stays, nothing is added";
}

// The console on a scene object, drawn by the installed GUI on a 1280x720 screen.
class ConsoleTest : public RuntimeDebugTest {
 protected:
  // The GUI is installed before the console component is created, so it is in place for the first
  // frame drawn. The switch is turned on last, after the base class has reset the console.
  void SetUp() override {
    RuntimeDebugTest::SetUp();
    gui = &engine::Gui::Install();
    gui->SetScreenSize(1280, 720);
    console = engine::SceneObject::Create("console")->AddComponent<RuntimeDebugConsole>();
    RuntimeDebug::IsEnable = true;
  }
  void TearDown() override {
    engine::Gui::Uninstall();
    RuntimeDebugTest::TearDown();
  }
  // The labels in the order they were drawn, which the tests rely on when they compare whole
  // lists.
  std::vector<std::string> Buttons() const {
    std::vector<std::string> texts;
    for (const auto& item : gui->DrawnOf(Kind::Button)) texts.push_back(item.text);
    return texts;
  }
  // Clicks the button drawn last frame with this text. The click lands in the next frame,
  // which still shows the labels it began with; the frame after shows the new state.
  void ClickButton(const std::string& text) {
    for (const auto& item : gui->DrawnOf(Kind::Button))
      if (item.text == text) {
        // One pixel in from the rectangle's corner, so the click falls inside the button and not
        // on its edge.
        gui->input().Click(item.rect.x + 1, item.rect.y + 1);
        Step(2);
        return;
      }
    ADD_FAILURE() << "no button " << text;
  }
  std::string ShownText() const {
    // The log text is taken from the last label drawn; with no label at all the result is empty.
    const auto labels = gui->DrawnOf(Kind::Label);
    return labels.empty() ? std::string() : labels.back().text;
  }

  engine::Gui* gui = nullptr;
  RuntimeDebugConsole* console = nullptr;
};

TEST_F(ConsoleTest, CollapsedShowsOneCentredButton) {
  Step();
  const auto buttons = gui->DrawnOf(Kind::Button);
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].text, "显示Log");
  // Centred on the 1280 wide screen: (1280 - 120) / 2 = 580.
  EXPECT_EQ(buttons[0].rect, (engine::Rect{580, 0, 120, 60}));
  RuntimeDebug::IsEnable = false;
  Step();
  EXPECT_TRUE(gui->DrawRecord().empty()) << "switched off: nothing drawn";
}

TEST_F(ConsoleTest, ExpandedShowsTheLinesInAScrollViewAtTheEnd) {
  for (int i = 0; i < 100; ++i) RuntimeDebug::Log("line " + std::to_string(i), false);
  // One frame has to be drawn first, because ClickButton looks for its button in the last draw
  // record.
  Step();
  ClickButton("显示Log");
  EXPECT_TRUE(RuntimeDebug::m_ShowLog);
  EXPECT_EQ(Buttons(), (std::vector<std::string>{"隐藏Log", "清空Log", "锁定Log"}));
  const auto buttons = gui->DrawnOf(Kind::Button);
  EXPECT_EQ(buttons[2].rect, (engine::Rect{820, 0, 120, 60}));
  const auto views = gui->DrawnOf(Kind::ScrollView);
  ASSERT_EQ(views.size(), 1u);
  // The view begins right under the 60 high buttons and leaves 100 pixels free on the right and 20
  // at the bottom: 1280 - 100 = 1180 and 720 - 60 - 20 = 640.
  EXPECT_EQ(views[0].rect, (engine::Rect{0, 60, 1180, 640}));
  std::string joined;
  for (const auto& l : RuntimeDebug::logList) joined += l;
  EXPECT_EQ(ShownText(), joined);
  const float contentHeight = gui->CalcSize(joined).y;
  // The end of the text is its height less the 640 that are visible.
  EXPECT_EQ(RuntimeDebug::scrollPosition.y, contentHeight - 640) << "scrolled to the end";

  ClickButton("隐藏Log");
  EXPECT_EQ(Buttons(), (std::vector<std::string>{"显示Log"}));
  EXPECT_EQ(RuntimeDebug::logList.size(), 100u) << "collapsing leaves the list alone";
}

TEST_F(ConsoleTest, LockFreezesTheTextAndTheViewUntilUnlocked) {
  RuntimeDebug::Log("before", false);
  Step();
  ClickButton("显示Log");
  ClickButton("锁定Log");
  EXPECT_TRUE(RuntimeDebug::m_IsLock);
  EXPECT_EQ(Buttons().back(), "√ 锁定Log ");
  // Set to the top by hand, so any automatic scrolling while locked would be noticed.
  RuntimeDebug::scrollPosition = {0, 0};
  for (int i = 0; i < 60; ++i) RuntimeDebug::Log("while locked", false);
  Step();
  EXPECT_EQ(ShownText(), "before\n");
  EXPECT_EQ(RuntimeDebug::scrollPosition.y, 0) << "new lines do not move a locked view";
  // The one line from before and the 60 written under the lock.
  EXPECT_EQ(RuntimeDebug::logList.size(), 61u) << "the list keeps filling";

  ClickButton("√ 锁定Log ");  // unlock: the text is rebuilt at this draw
  EXPECT_NE(ShownText().find("while locked"), std::string::npos);
  EXPECT_EQ(RuntimeDebug::scrollPosition.y, 0) << "the view stays where it was";
  // Unlocking alone does not scroll; it takes a new line. The 60 lines from before make the text
  // taller than the view, so the end is below 0.
  RuntimeDebug::Log("after", false);
  Step();
  EXPECT_GT(RuntimeDebug::scrollPosition.y, 0) << "a line logged after the unlock scrolls to the end";
}

TEST_F(ConsoleTest, ClearEmptiesTheListInBothStates) {
  for (bool locked : {false, true}) {
    // The state is set directly instead of through clicks. logString is filled by hand because a
    // locked console does not rebuild it from the list, and clearing has to empty that text as
    // well.
    RuntimeDebug::Log("something", false);
    RuntimeDebug::m_ShowLog = true;
    RuntimeDebug::m_IsLock = locked;
    console->logString = "something\n";
    // Draws the expanded console, so that the clear button is there to be clicked.
    Step();
    ClickButton("清空Log");
    EXPECT_TRUE(RuntimeDebug::logList.empty()) << (locked ? "locked" : "unlocked");
    EXPECT_TRUE(gui->DrawnOf(Kind::ScrollView).empty()) << "nothing to show";
    EXPECT_EQ(console->logString, "");
  }
}

}  // namespace
}  // namespace skiff::test
