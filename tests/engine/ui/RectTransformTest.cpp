// Rectangles from anchors, pivot, size and position inside a canvas that covers the screen;
// nesting, stretching, offsets, and the scale between canvas units and pixels.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/CanvasScaler.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

// Builds small trees of rectangles under a canvas and compares the computed results with numbers
// worked out by hand. A table of cases drives one parameterised test for a single item; the other
// tests nest items, resize the screen, set offsets or add a scaler. Results are read in three
// spaces: around the item's own pivot, in canvas units, and in screen pixels. The fixture resets
// the screen before each test, which is why most expected numbers start from 1920x1080.
struct LayoutCase {
  const char* name;
  // Where both anchors agree on an axis, sizeDelta is the size itself; where they differ, it is
  // added to the span between them. BottomBar shows both: 1920 - 100 = 1820 wide, and simply 80
  // high.
  Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
  Rect expected;  // canvas space inside a 1920x1080 canvas
};

class RectLayout : public UiTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(RectLayout, ComputesTheCanvasRectangle) {
  const LayoutCase& c = GetParam();
  Canvas* canvas = MakeCanvas("Canvas");
  auto* rt = SceneObject::Create("Item", &canvas->sceneObject())->AddComponent<RectTransform>();
  rt->anchorMin = c.anchorMin;
  rt->anchorMax = c.anchorMax;
  rt->pivot = c.pivot;
  rt->sizeDelta = c.sizeDelta;
  rt->anchoredPosition = c.anchoredPosition;
  ExpectRect(c.expected, rt->canvasRect());
  // The local rectangle has the pivot as its origin, so its corner lies pivot * size to the lower
  // left. CentredDefault gives (-50, -50, 100, 100), whatever the item's place on the canvas.
  ExpectRect({-c.pivot.x * c.expected.width, -c.pivot.y * c.expected.height, c.expected.width, c.expected.height},
             rt->rect());
}

// In CentredMoved the anchor point (960, 540) plus (10, -20) puts the pivot at (970, 520); half of
// 200x40 back from there is (870, 500). The case names become test name suffixes, so GoogleTest
// needs them unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Anchors, RectLayout,
    ::testing::Values(
        LayoutCase{
            "CentredDefault", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 0}, {910, 490, 100, 100}},
        LayoutCase{"CentredMoved", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 40}, {10, -20}, {870, 500, 200, 40}},
        LayoutCase{"TopRightCorner", {1, 1}, {1, 1}, {1, 1}, {200, 50}, {-10, -10}, {1710, 1020, 200, 50}},
        LayoutCase{"BottomLeftPivotCentre", {0, 0}, {0, 0}, {0.5f, 0.5f}, {100, 60}, {50, 30}, {0, 0, 100, 60}},
        LayoutCase{"Stretched", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0, 1920, 1080}},
        LayoutCase{"StretchedInset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -20}, {0, 0}, {20, 10, 1880, 1060}},
        LayoutCase{"BottomBar", {0, 0}, {1, 0}, {0.5f, 0}, {-100, 80}, {0, 20}, {50, 20, 1820, 80}},
        LayoutCase{"LeftHalf", {0, 0}, {0.5f, 1}, {0, 0.5f}, {0, 0}, {0, 0}, {0, 0, 960, 1080}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiTest, ChildrenLayOutInsideTheirParent) {
  Canvas* canvas = MakeCanvas("Canvas");
  RectTransform* panel = MakeRect(&canvas->sceneObject(), "Panel", {100, 200, 400, 300});
  auto* child = SceneObject::Create("Child", &panel->sceneObject())->AddComponent<RectTransform>();
  // The anchors span the panel's upper right quarter, 200x150 from (300, 350). A sizeDelta of -20
  // leaves 180 wide, and the default centred pivot splits the loss, so x starts at 310.
  child->anchorMin = {0.5f, 0.5f};
  child->anchorMax = {1, 1};
  child->sizeDelta = {-20, 0};
  ExpectRect({310, 350, 180, 150}, child->canvasRect());

  // Moving the parent moves the child: nothing is cached.
  panel->anchoredPosition = {0, 0};
  ExpectRect({210, 150, 180, 150}, child->canvasRect());
}

TEST_F(UiTest, StretchOverParentCoversTheScreenWhateverItsSize) {
  Screen::SetResolution(1280, 720);
  Canvas* canvas = MakeCanvas("Canvas");
  // The odd starting size and position must both be overwritten by the stretch, or they would show
  // up in the rectangles below.
  RectTransform* full = MakeRect(&canvas->sceneObject(), "Full", {5, 5, 10, 10});
  full->StretchOverParent();
  ExpectRect({0, 0, 1280, 720}, full->screenRect());
  Screen::SetResolution(1080, 1920);
  ExpectRect({0, 0, 1080, 1920}, full->screenRect());
}

TEST_F(UiTest, OffsetsAndSizeWithAnchorsAgreeWithTheRectangle) {
  Canvas* canvas = MakeCanvas("Canvas");
  auto* rt = SceneObject::Create("Item", &canvas->sceneObject())->AddComponent<RectTransform>();
  rt->anchorMin = {0, 0};
  rt->anchorMax = {1, 1};
  rt->SetOffsetMin({10, 20});
  rt->SetOffsetMax({-30, -40});
  // The right edge is 1920 - 30 = 1890 and the top 1080 - 40 = 1040, which less the left 10 and
  // bottom 20 gives 1880x1020.
  ExpectRect({10, 20, 1880, 1020}, rt->canvasRect());
  EXPECT_EQ((Vector2{10, 20}), rt->offsetMin());
  EXPECT_EQ((Vector2{-30, -40}), rt->offsetMax());

  // The anchors still span the whole canvas here, so the requested size has to come out as the
  // final width, not as an addition to the 1920 between the anchors.
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 500);
  EXPECT_NEAR(500, rt->canvasRect().width, 1e-3f);
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 100);
  EXPECT_NEAR(100, rt->canvasRect().height, 1e-3f);
}

TEST_F(UiTest, ScaledCanvasIsSmallerInUnitsAndScreenRectsAreInPixels) {
  Screen::SetResolution(3840, 2160);
  Canvas* canvas = MakeCanvas("Canvas");
  auto* scaler = canvas->sceneObject().AddComponent<CanvasScaler>();
  scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {1920, 1080};
  EXPECT_FLOAT_EQ(2.0f, canvas->scaleFactor());
  EXPECT_EQ((Vector2{1920, 1080}), canvas->size());
  ExpectRect({0, 0, 1920, 1080}, RectTransform::Of(canvas->sceneObject()).canvasRect());

  RectTransform* button = MakeRect(&canvas->sceneObject(), "Button", {100, 50, 200, 80});
  ExpectRect({100, 50, 200, 80}, button->canvasRect());
  // Position and size are both multiplied by the scale factor of 2.
  ExpectRect({200, 100, 400, 160}, button->screenRect());
  // A nested canvas belongs to the root: the root's scale applies.
  auto* nested = button->sceneObject().AddComponent<Canvas>();
  EXPECT_FALSE(nested->isRootCanvas());
  EXPECT_EQ(canvas, nested->rootCanvas());
  EXPECT_FLOAT_EQ(2.0f, nested->scaleFactor());
}

TEST_F(UiTest, ScreenRefusesASizeWithoutArea) {
  EXPECT_THROW(Screen::SetResolution(0, 100), std::invalid_argument);
  EXPECT_THROW(Screen::SetResolution(100, -1), std::invalid_argument);
  // Neither call may leave half of its arguments behind: the valid 100 in each is dropped along
  // with the bad value.
  EXPECT_EQ(1920, Screen::width());
  EXPECT_EQ(1080, Screen::height());
}

}  // namespace
}  // namespace skiff::test
