// The link handler on a rich text: clicks on its links call the callbacks Lua registered, with
// the error lines for a text-less object, a duplicate id and an id nobody registered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/bundle/Assets.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/TextLinkHandler.h"
#include "tests/engine/ui/UiFixture.h"

namespace skiff::test {
namespace {

// Clicks a rich text whose links have real glyph rectangles: the fixture lays out one text with
// the links shop and bag, and OnLink turns a laid-out rectangle into a screen point. Counters
// captured by the callbacks show which registration ran, and the captured error log shows what was
// refused. One test hands points straight to the handler, another goes through the event system,
// and the last adds a handler to an object that has no text.
const std::filesystem::path kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextLinkHandlerTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // GTEST_SKIP returns from SetUp here, leaving the pointers null; gtest then leaves out the
    // test body, which would dereference them.
    if (!std::filesystem::exists(kFontPath)) GTEST_SKIP() << "font " << kFontPath.string() << " is not installed";
    canvas = MakeCanvas("Canvas");
    text = MakeGraphic<Text>(&canvas->sceneObject(), "Chat", {40, 50, 400, 60});
    std::ifstream in(kFontPath, std::ios::binary);
    text->font = FontAsset::Decode("DejaVuSans.ttf", std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                                                               std::istreambuf_iterator<char>()));
    text->fontSize = 24;
    text->text = "Visit <a href=shop>the shop</a> or <a href=bag>your bag</a>.";
    handler = text->sceneObject().AddComponent<TextLinkHandler>();
    // The tests ask for link rectangles before they step a frame, so the mesh is built by hand,
    // after font, size and text are set.
    text->UpdateMesh();
  }

  // The screen point over the middle of a link's first rectangle (overlay canvas, scale 1).
  Vector2 OnLink(std::size_t index) {
    // Link rectangles are in the text's local space. Subtracting the corner of the text's own rect
    // gives an offset that can be added to the screen corner: with a rect starting at x = -200, a
    // link centre at x = -150 lies 50 right of the screen rect's left edge.
    const Rect local = text->links().at(index).rects.at(0);
    const Rect screen = text->rectTransform().screenRect();
    const Rect own = text->rectTransform().rect();
    return screen.position() + (local.center() - own.position());
  }

  Canvas* canvas = nullptr;
  Text* text = nullptr;
  TextLinkHandler* handler = nullptr;
};

TEST_F(TextLinkHandlerTest, ClicksCallTheLinksCallbackAndLogWhatIsMissing) {
  int shop = 0, duplicate = 0;
  handler->AddLinkFunction("shop", Action::FromFunction([&] { ++shop; }));
  handler->AddLinkFunction("shop", Action::FromFunction([&] { ++duplicate; }));
  // The whole list is compared, so the first registration has to stay silent and the second has to
  // log exactly one line.
  EXPECT_EQ(log.LinesOf(LogLevel::Error), std::vector<std::string>{"超链接shop响应已经添加"});
  log.Clear();

  struct Click {
    const char* what;
    Vector2 at;
    int shopCalls;
    std::vector<std::string> errors;
  };
  const Rect screen = text->rectTransform().screenRect();
  const Click clicks[] = {
      {"on the registered link", OnLink(0), 1, {}},
      {"on a link nobody registered", OnLink(1), 0, {"找不到对应超链接bag的响应"}},
      {"on the text before the links", {screen.x + 3, screen.center().y}, 0, {}},
      {"outside the text", {screen.x - 10, screen.y - 10}, 0, {}},
  };
  // Counter and log are reset for each row, so a row answers only for its own click.
  for (const Click& click : clicks) {
    shop = 0;
    log.Clear();
    handler->DoLinkFunctionAt(click.at);
    EXPECT_EQ(shop, click.shopCalls) << click.what;
    EXPECT_EQ(log.LinesOf(LogLevel::Error), click.errors) << click.what;
  }
  EXPECT_EQ(duplicate, 0) << "the first registration stays";
}

TEST_F(TextLinkHandlerTest, APointerClickOnTheTextGoesToItsLink) {
  auto* events = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
  int shop = 0;
  handler->AddLinkFunction("shop", Action::FromFunction([&] { ++shop; }));
  // This click takes the path through the event system, so a frame is stepped before the count is
  // read.
  events->Click(OnLink(0));
  Step();
  EXPECT_EQ(shop, 1);
  // The pointer's last position is what DoLinkFunction reads when called by itself.
  handler->DoLinkFunction();
  EXPECT_EQ(shop, 2);
}

TEST_F(TextLinkHandlerTest, AnObjectWithoutATextLosesItsHandler) {
  SceneObject* plain = SceneObject::Create("Plain");
  plain->AddComponent<TextLinkHandler>();
  // The error is expected before any frame has run; the component's removal is looked at only
  // after the step.
  EXPECT_EQ(log.LinesOf(LogLevel::Error), std::vector<std::string>{"对象Plain不存在RichText，无法使用TextLinkHandler"});
  Step();
  EXPECT_EQ(plain->GetComponent<TextLinkHandler>(), nullptr);
  EXPECT_EQ(handler->text.get(), text) << "the handler on the text found it";
}

}  // namespace
}  // namespace skiff::test
