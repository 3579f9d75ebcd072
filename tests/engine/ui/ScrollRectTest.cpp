// A scroll rect over fixed frames of 0.1 s against the formulas in ScrollRect.h: the elastic
// return (offset * exp(-dt / elasticity) left each frame), inertia (v * rate^dt, moving v * dt),
// clamped movement, the rubber band while dragging, the wheel, and scrollbars in step both ways.
#include "engine/ui/ScrollRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "UiFixture.h"
#include "engine/SceneFile.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiComponents.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

constexpr float kDt = 0.1f;  // the fixture's frame

// A 100 x 100 viewport at the canvas origin over a 100 x 500 content whose bottom-left corner is
// its anchored position: at y = -400 the content's top meets the view's top.
class ScrollRectTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    events = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    Canvas* canvas = MakeCanvas("Canvas");
    Image* view = MakeGraphic(&canvas->sceneObject(), "View", {0, 0, 100, 100});
    content = MakeRect(&view->sceneObject(), "Content", {0, -400, 100, 500});
    scroll = view->sceneObject().AddComponent<ScrollRect>();
    scroll->content = content;
    scroll->horizontal = false;
  }
  float Y() const { return content->anchoredPosition.y; }

  EventSystem* events = nullptr;
  RectTransform* content = nullptr;
  ScrollRect* scroll = nullptr;
};

TEST_F(ScrollRectTest, ElasticContentReturnsByTheExponentialAndSnapsToTheEdge) {
  scroll->elasticity = 0.1f;
  content->anchoredPosition.y = -450;  // 50 below the top edge
  for (int frame = 1; frame <= 8; ++frame) {
    Step();
    EXPECT_NEAR(-400 - 50 * std::exp(-static_cast<float>(frame)), Y(), 1e-3f) << "frame " << frame;
    EXPECT_EQ(0, scroll->velocity.y);
  }
  Step();  // 50 e^-9 is under 0.01
  EXPECT_EQ(-400, Y());
  EXPECT_FLOAT_EQ(1, scroll->verticalNormalizedPosition());
}

TEST_F(ScrollRectTest, InertiaDeceleratesByTheRatePerSecondAndStopsUnderOneUnit) {
  content->anchoredPosition.y = -200;
  scroll->velocity = {0, 200};
  const float r = std::pow(scroll->decelerationRate, kDt);
  float expected = -200, v = 200;
  for (int frame = 1; frame <= 3; ++frame) {
    Step();
    v *= r;
    expected += v * kDt;
    EXPECT_NEAR(expected, Y(), 1e-3f) << "frame " << frame;
    EXPECT_NEAR(v, scroll->velocity.y, 1e-3f);
  }
  Step(30);
  EXPECT_EQ(0, scroll->velocity.y);
  float total = -200;
  for (int k = 1; 200 * std::pow(r, static_cast<float>(k)) >= 1; ++k)
    total += 200 * std::pow(r, static_cast<float>(k)) * kDt;
  EXPECT_NEAR(total, Y(), 1e-2f);
}

TEST_F(ScrollRectTest, ClampedMovementStopsAtTheEdgeInFlightAndUnderTheWheel) {
  scroll->movementType = ScrollRect::MovementType::Clamped;
  content->anchoredPosition.y = -200;
  scroll->velocity = {0, 5000};
  Step();
  EXPECT_EQ(0, Y()) << "the content's bottom meets the view's bottom";
  EXPECT_EQ(0, scroll->velocity.y);
  EXPECT_FLOAT_EQ(0, scroll->verticalNormalizedPosition());

  events->Scroll({50, 50}, {0, -3});  // further down: nothing left to show
  Step();
  EXPECT_EQ(0, Y());
  scroll->scrollSensitivity = 10;
  events->Scroll({50, 50}, {0, 3});  // a turn up shows what is above: the content goes down 30
  Step();
  EXPECT_EQ(-30, Y());
}

TEST_F(ScrollRectTest, DraggingPastTheEdgeStretchesLikeARubberBandThenReturns) {
  events->PointerDown({50, 50});
  events->PointerMove({50, 30});  // the drag starts here (20 > the threshold)
  events->PointerMove({50, -50});
  Step();
  // Raw -480 is 80 past the edge; 80 * 100 / (100 + 80) of it shows.
  const float stretched = -400 - 80.0f * 100.0f / 180.0f;
  EXPECT_NEAR(stretched, Y(), 1e-3f);
  EXPECT_TRUE(scroll->dragging());
  events->PointerUp({50, -50});
  Step();
  EXPECT_FALSE(scroll->dragging());
  const float offset = -400 - stretched;
  EXPECT_NEAR(-400 - offset * std::exp(-1.0f), Y(), 1e-3f);
}

TEST_F(ScrollRectTest, AFlickGoesOnAtTheSpeedOfItsLastFrame) {
  content->anchoredPosition.y = -200;
  events->pixelDragThreshold = 0;
  events->PointerDown({50, 50});
  events->PointerMove({50, 51});  // the drag starts at 51
  Step();
  EXPECT_EQ(-200, Y());
  events->PointerMove({50, 71});
  Step();
  EXPECT_EQ(-180, Y());
  EXPECT_NEAR(200, scroll->velocity.y, 1e-3f);  // 20 units in 0.1 s
  events->PointerUp({50, 71});
  Step();
  const float v = 200 * std::pow(scroll->decelerationRate, kDt);
  EXPECT_NEAR(-180 + v * kDt, Y(), 1e-3f);

  events->PointerDown({50, 50});  // a press stops the motion at once
  Step();
  EXPECT_EQ(0, scroll->velocity.y);
}

TEST_F(ScrollRectTest, UnrestrictedContentStaysWhereItIsLeft) {
  scroll->movementType = ScrollRect::MovementType::Unrestricted;
  scroll->inertia = false;
  content->anchoredPosition.y = 300;
  Step(5);
  EXPECT_EQ(300, Y());
}

TEST_F(ScrollRectTest, TheScrollbarFollowsTheContentAndMovesIt) {
  SceneObject* barObject = SceneObject::Create("Bar", &scroll->sceneObject());
  RectTransform::Of(*barObject);
  RectTransform* handle = MakeRect(barObject, "Handle", {0, 0, 0, 0});
  auto* bar = barObject->AddComponent<Scrollbar>();
  bar->handleRect = handle;
  bar->direction = ScrollbarDirection::BottomToTop;
  scroll->verticalScrollbar = bar;
  Vector2 reported{-1, -1};
  scroll->onValueChanged.Add(Callback<Vector2>::FromFunction([&](Vector2 p) { reported = p; }));
  Step();
  EXPECT_FLOAT_EQ(0.2f, bar->size());  // 100 of 500
  EXPECT_FLOAT_EQ(1, bar->value());
  EXPECT_FLOAT_EQ(0.8f, handle->anchorMin.y);
  EXPECT_FLOAT_EQ(1.0f, handle->anchorMax.y);
  EXPECT_FLOAT_EQ(1, reported.y);

  bar->SetValue(0.25f);  // the player moves the bar: the content follows at once
  EXPECT_EQ(-100, Y());
  scroll->SetVerticalNormalizedPosition(0.5f);
  Step();
  EXPECT_EQ(-200, Y());
  EXPECT_FLOAT_EQ(0.5f, bar->value());
  EXPECT_FLOAT_EQ(0.5f, reported.y);

  content->anchoredPosition.y = -450;  // 50 out; after a frame's return 50 / e is left
  Step();
  EXPECT_NEAR((100 - 50 * std::exp(-1.0f)) / 500, bar->size(), 1e-5f) << "the handle shrinks by the offset";
  EXPECT_FLOAT_EQ(1, bar->value());
}

struct StepCase {
  int steps;
  float set;
  float stored;
};
class ScrollbarSteps : public UiTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ScrollbarSteps, SnapTheValueToEvenStops) {
  const StepCase c = GetParam();
  auto* bar = SceneObject::Create("Bar")->AddComponent<Scrollbar>();
  bar->numberOfSteps = c.steps;
  int changes = 0;
  bar->onValueChanged.Add(Callback<float>::FromFunction([&](float) { ++changes; }));
  bar->SetValue(c.set);
  EXPECT_FLOAT_EQ(c.stored, bar->value());
  EXPECT_EQ(c.stored != 0 ? 1 : 0, changes);
}

INSTANTIATE_TEST_SUITE_P(Values, ScrollbarSteps,
                         ::testing::Values(StepCase{0, 0.37f, 0.37f}, StepCase{5, 0.37f, 0.25f},
                                           StepCase{5, 0.4f, 0.5f}, StepCase{3, 0.2f, 0.0f}, StepCase{2, 0.6f, 1.0f},
                                           StepCase{0, 1.5f, 1.0f}));

TEST_F(ScrollRectTest, DraggingTheScrollbarHandleKeepsWhereItWasGrabbed) {
  Canvas* canvas = MakeCanvas("Bars");
  canvas->sortingOrder = 5;
  RectTransform* track = MakeRect(&canvas->sceneObject(), "Track", {500, 0, 20, 200});
  Image* handleImage = MakeGraphic(&track->sceneObject(), "Handle", {0, 0, 0, 0});
  auto* handle = handleImage->sceneObject().GetComponent<RectTransform>();
  handle->sizeDelta = {0, 0};
  auto* bar = track->sceneObject().AddComponent<Scrollbar>();
  bar->handleRect = handle;
  bar->direction = ScrollbarDirection::BottomToTop;
  bar->SetSize(0.5f);  // a 100 pixel handle in a 200 pixel track, room 100
  bar->SetValue(0);
  events->PointerDown({510, 30});  // 30 above the handle's bottom
  events->PointerMove({510, 70});
  Step();
  EXPECT_FLOAT_EQ(0.4f, bar->value());  // (70 - 30 - 0) / 100
}

// Pressing the track beside the handle pages the scroll rect by the handle's size towards the
// press, once for a click and every frame while held until the handle is under the pointer.
struct PageCase {
  const char* name;
  float start;   // the content's normalized position before the press
  float pressY;  // on the 200 pixel track; the handle covers 160 * value to 40 above it
  bool held;     // held for ten frames, else released in the frame it was pressed
  float expected;
};

TEST_F(ScrollRectTest, PressingTheScrollbarTrackPagesTheContent) {
  const PageCase cases[] = {
      {"click below the handle", 1.0f, 20, false, 0.8f},
      {"click above the handle", 0.5f, 190, false, 0.7f},
      {"click on the handle", 0.5f, 100, false, 0.5f},
      {"held below: pages down to the pointer", 1.0f, 20, true, 0.0f},
      {"held above: stops once the handle covers the pointer", 0.0f, 130, true, 0.6f},
  };
  Canvas* canvas = MakeCanvas("Bars");
  canvas->sortingOrder = 5;
  Image* trackImage = MakeGraphic(&canvas->sceneObject(), "Track", {500, 0, 20, 200});
  Image* handleImage = MakeGraphic(&trackImage->sceneObject(), "Handle", {0, 0, 0, 0});
  auto* handle = handleImage->sceneObject().GetComponent<RectTransform>();
  handle->sizeDelta = {0, 0};
  auto* bar = trackImage->sceneObject().AddComponent<Scrollbar>();
  bar->handleRect = handle;
  bar->direction = ScrollbarDirection::BottomToTop;
  scroll->verticalScrollbar = bar;
  scroll->inertia = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scroll->SetVerticalNormalizedPosition(c.start);
    Step();
    ASSERT_NEAR(c.start, bar->value(), 1e-5f);
    ASSERT_FLOAT_EQ(0.2f, bar->size());
    events->PointerDown({510, c.pressY});
    if (!c.held) events->PointerUp({510, c.pressY});
    Step(c.held ? 10 : 1);
    if (c.held) {
      events->PointerUp({510, c.pressY});
      Step();
    }
    EXPECT_NEAR(c.expected, bar->value(), 1e-5f);
    EXPECT_NEAR(-400 * c.expected, Y(), 1e-3f) << "the content follows the bar";
    Step(2);
    EXPECT_NEAR(c.expected, bar->value(), 1e-5f) << "nothing more after the release";
  }
}

// A list as a template places it: a clamped scroll rect over a content that a two-column grid
// lays out and a fitter sizes, and cells that are toggles of one group.
const char* kList = R"({
  "name": "Window",
  "components": [{"type": "Canvas"}],
  "children": [{"name": "List", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 0, "y": 0},
                                           "pivot": {"x": 0, "y": 0}, "sizeDelta": {"x": 100, "y": 100}}},
      {"type": "Image"},
      {"type": "ScrollRect", "fields": {"content": "List/Content", "horizontal": false, "movementType": 2,
                                        "inertia": false, "scrollSensitivity": 7}}
    ], "children": [{"name": "Content", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": {"x": 0, "y": 1}, "anchorMax": {"x": 0, "y": 1},
                                             "pivot": {"x": 0, "y": 1}, "sizeDelta": {"x": 100, "y": 0}}},
        {"type": "GridLayoutGroup", "fields": {"padding": {"left": 5, "top": 5, "bottom": 5},
                                               "cellSize": {"x": 40, "y": 40}, "spacing": {"x": 10, "y": 10},
                                               "constraint": 1, "constraintCount": 2}},
        {"type": "ContentSizeFitter", "fields": {"verticalFit": 2}},
        {"type": "ToggleGroup", "fields": {"allowSwitchOff": false}}
      ], "children": [
        {"name": "A", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Toggle", "fields": {"group": "List/Content"}}]},
        {"name": "B", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Toggle", "fields": {"group": "List/Content"}}]},
        {"name": "C", "components": [{"type": "RectTransform"}]},
        {"name": "D", "components": [{"type": "RectTransform"}]},
        {"name": "E", "components": [{"type": "RectTransform"}]}
      ]}]
  }]
})";

TEST_F(UiTest, AListTemplateScrollsLaysOutAndGroupsItsToggles) {
  RegisterUiComponents();
  auto* events = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
  SceneObject* root = SceneFile::Instantiate(nlohmann::json::parse(kList));
  ASSERT_NE(nullptr, root);
  auto* list = root->transform().Find("List")->sceneObject().GetComponent<ScrollRect>();
  ASSERT_NE(nullptr, list);
  ASSERT_NE(nullptr, list->content.get());
  RectTransform& content = *list->content;
  auto* grid = content.sceneObject().GetComponent<GridLayoutGroup>();
  EXPECT_EQ((RectOffset{5, 0, 5, 5}), grid->padding);
  Step();
  EXPECT_FLOAT_EQ(150, content.rect().height);  // 5 + 3 rows of 40 + 2 gaps of 10 + 5
  // D is the second column of the second row: (5 + 50, 5 + 50) from the content's top-left at y = 100.
  ExpectRect({55, 5, 40, 40}, content.transform().Find("D")->sceneObject().GetComponent<RectTransform>()->canvasRect());
  EXPECT_FLOAT_EQ(1, list->verticalNormalizedPosition());

  events->Scroll({50, 50}, {0, -3});  // 21 down the list, inside the 50 it can go
  Step();
  EXPECT_FLOAT_EQ(21, content.anchoredPosition.y);
  events->Scroll({50, 50}, {0, -30});
  Step();
  EXPECT_FLOAT_EQ(50, content.anchoredPosition.y) << "clamped at the list's end";

  auto* a = content.transform().Find("A")->sceneObject().GetComponent<Toggle>();
  auto* b = content.transform().Find("B")->sceneObject().GetComponent<Toggle>();
  EXPECT_EQ(content.sceneObject().GetComponent<ToggleGroup>(), a->group());
  EXPECT_TRUE(a->isOn());
  EXPECT_FALSE(b->isOn());
}

}  // namespace
}  // namespace skiff::test
