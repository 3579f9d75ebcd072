// Pointer input injected into the event system reaches the topmost hit's handler: sibling
// order, canvas order, raycast targets, inactive and disabled objects, handlers on parents,
// the down/up/click order, releases elsewhere and drags that take the press.
#include "engine/ui/EventSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/CanvasScaler.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

// Records every pointer event it gets as "<name>.<event>".
class PointerProbe : public Component,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler {
 public:
  // Must be set before the probe's first event, since Record dereferences it unchecked. Tests
  // point it at a vector shared by several probes, so the order of events across objects shows
  // too.
  std::vector<std::string>* log = nullptr;
  void OnPointerDown(PointerEventData&) override { Record("down"); }
  void OnPointerUp(PointerEventData&) override { Record("up"); }
  void OnPointerClick(PointerEventData&) override { Record("click"); }
  void OnBeginDrag(PointerEventData&) override { Record("beginDrag"); }
  void OnDrag(PointerEventData&) override { Record("drag"); }
  void OnEndDrag(PointerEventData&) override { Record("endDrag"); }

 private:
  void Record(const char* what) { log->push_back(name() + "." + what); }
};

// Takes clicks and nothing else, so the click has to find a handler that has no part in the down
// or the up.
class ClickProbe : public Component, public IPointerClickHandler {
 public:
  std::vector<std::string>* log = nullptr;
  void OnPointerClick(PointerEventData&) override { log->push_back(name() + ".click"); }
};

// Implements neither begin nor end of a drag and no press or click handler. The press on a child
// therefore stays with the child until a drag starts, and only "drag" entries can appear in the
// log.
class DragOnly : public Component, public IDragHandler {
 public:
  std::vector<std::string>* log = nullptr;
  void OnDrag(PointerEventData&) override { log->push_back(name() + ".drag"); }
};

class MoveProbe : public Component, public IMoveHandler {
 public:
  std::vector<std::string>* log = nullptr;
  // Writes the direction as its enum number, so the expected strings depend on the numeric values
  // of MoveDirection.
  void OnMove(AxisEventData& e) override {
    log->push_back(name() + ".move " + std::to_string(static_cast<int>(e.moveDir)));
  }
};

class EventSystemTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Created after the base set-up and before any canvas of a test. It stays the current system
    // until a test enables another one.
    events = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
  }
  // A button with an image at r on parent; its clicks are received as "<name>.onClick".
  Button* MakeButton(SceneObject* parent, const std::string& name, Rect r) {
    // The image and the button share one object: the image is what the raycast hits, the button is
    // the handler found there. Without a graphic the button could not be clicked.
    Image* image = MakeGraphic(parent, name, r);
    auto* button = image->sceneObject().AddComponent<Button>();
    // The name is captured by copy because the parameter is often a temporary made from a literal,
    // gone before the first click.
    button->onClick.Add(Callback<>::FromFunction([this, name] { received.push_back(name + ".onClick"); }));
    return button;
  }
  // Click only queues the input; the Step runs the frame that handles it. After this call the
  // results can be checked directly.
  void ClickAt(Vector2 p) {
    events->Click(p);
    Step();
  }

  EventSystem* events = nullptr;
  // Filled by the buttons' listeners and, in some tests, by probes too. It accumulates over
  // clicks, so a test either clears it between stages or expects the whole sequence.
  std::vector<std::string> received;
};

using Log_ = std::vector<std::string>;

// The button covers x from 100 up to 300 and y from 100 up to 180. The left edge belongs to it and
// the right edge does not, which x = 99 and x = 300 check from both sides.
TEST_F(EventSystemTest, ClickReachesTheButtonUnderThePointerOnlyInsideTheFrame) {
  Canvas* canvas = MakeCanvas("Canvas");
  MakeButton(&canvas->sceneObject(), "Ok", {100, 100, 200, 80});
  events->Click({150, 120});
  EXPECT_TRUE(received.empty()) << "input waits for the event system's update";
  Step();
  EXPECT_EQ(Log_{"Ok.onClick"}, received);
  received.clear();
  ClickAt({99, 120});   // just left of it
  ClickAt({300, 120});  // the right edge is outside
  EXPECT_TRUE(received.empty());
}

TEST_F(EventSystemTest, TheLaterSiblingIsOnTopAndTakesTheClick) {
  Canvas* canvas = MakeCanvas("Canvas");
  Button* below = MakeButton(&canvas->sceneObject(), "Below", {0, 0, 400, 400});
  MakeButton(&canvas->sceneObject(), "Above", {100, 100, 100, 100});
  // (150, 150) lies in both buttons, (50, 50) only in the larger one. One entry per click also
  // shows that the lower button does not get the click as well.
  ClickAt({150, 150});
  ClickAt({50, 50});
  EXPECT_EQ((Log_{"Above.onClick", "Below.onClick"}), received);

  received.clear();
  // Moving the larger button to the end of the sibling list makes it cover the smaller one
  // completely.
  below->sceneObject().transform().SetAsLastSibling();
  ClickAt({150, 150});
  EXPECT_EQ(Log_{"Below.onClick"}, received);
}

TEST_F(EventSystemTest, WhatIsNotARaycastTargetLetsThePointerThrough) {
  Canvas* canvas = MakeCanvas("Canvas");
  MakeButton(&canvas->sceneObject(), "Back", {0, 0, 400, 400});
  // The cover has no handler of its own, yet it takes the hit. A handler is looked for on the hit
  // object and its parents, and Back is a sibling, so the click is lost.
  Image* cover = MakeGraphic(&canvas->sceneObject(), "Cover", {0, 0, 400, 400});
  ClickAt({10, 10});
  EXPECT_TRUE(received.empty()) << "a plain image on top blocks the button";
  cover->raycastTarget = false;
  ClickAt({10, 10});
  EXPECT_EQ(Log_{"Back.onClick"}, received);
}

struct BlockCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table below cannot capture anything; they
  // reach the image and the canvas through the button.
  void (*change)(Button& button);
  bool clicked;
};

class ButtonState : public EventSystemTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(ButtonState, DecidesWhetherOnClickRuns) {
  Canvas* canvas = MakeCanvas("Canvas");
  Button* button = MakeButton(&canvas->sceneObject(), "B", {0, 0, 100, 100});
  // Applied before the click is queued, so the changed state already holds when the press is
  // handled.
  GetParam().change(*button);
  ClickAt({50, 50});
  EXPECT_EQ(GetParam().clicked, !received.empty());
}

// The case names become parts of the test names, so they must be unique and use only characters
// allowed there. In ImageDisabled the button itself stays enabled but has no graphic left to hit;
// in CanvasInactive the button's parent is the canvas object.
INSTANTIATE_TEST_SUITE_P(
    States, ButtonState,
    ::testing::Values(
        BlockCase{"Plain", [](Button&) {}, true},
        BlockCase{"NotInteractable", [](Button& b) { b.interactable = false; }, false},
        BlockCase{"Disabled", [](Button& b) { b.SetEnabled(false); }, false},
        BlockCase{"ObjectInactive", [](Button& b) { b.sceneObject().SetActive(false); }, false},
        BlockCase{"ImageDisabled", [](Button& b) { b.sceneObject().GetComponent<Image>()->SetEnabled(false); }, false},
        BlockCase{"CanvasInactive", [](Button& b) { b.sceneObject().parent()->SetActive(false); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventSystemTest, CanvasOrderDecidesBetweenCanvases) {
  auto* camera = SceneObject::Create("UICamera")->AddComponent<Camera>();
  Canvas* cameraCanvas = MakeCanvas("CameraCanvas");
  cameraCanvas->renderMode = RenderMode::ScreenSpaceCamera;
  cameraCanvas->worldCamera = camera;
  Canvas* overlay = MakeCanvas("Overlay");
  Canvas* overlayHigh = MakeCanvas("OverlayHigh");
  MakeButton(&cameraCanvas->sceneObject(), "OnCamera", {0, 0, 100, 100});
  MakeButton(&overlay->sceneObject(), "OnOverlay", {0, 0, 100, 100});
  MakeButton(&overlayHigh->sceneObject(), "OnOverlayHigh", {0, 0, 100, 100});

  // OverlayHigh keeps its default order, so 5 lifts Overlay above it in spite of the names. All
  // three buttons cover the same pixels, and canvas order alone decides.
  overlay->sortingOrder = 5;
  ClickAt({10, 10});
  overlay->sceneObject().SetActive(false);
  overlayHigh->sceneObject().SetActive(false);
  ClickAt({10, 10});
  // Without its camera a camera canvas draws as an overlay; a sorting order puts it on top.
  overlayHigh->sceneObject().SetActive(true);
  // Order 1 is enough to pass OverlayHigh, which still has the default. Overlay with its 5 stays
  // inactive and does not compete.
  cameraCanvas->worldCamera = nullptr;
  cameraCanvas->sortingOrder = 1;
  ClickAt({10, 10});
  EXPECT_EQ((Log_{"OnOverlay.onClick", "OnCamera.onClick", "OnCamera.onClick"}), received);

  // The raycast answers at once, with no Step. The hits come topmost first, one for each active
  // canvas, and the covered button is listed too.
  auto hits = events->RaycastAll({10, 10});
  ASSERT_EQ(2u, hits.size());
  EXPECT_EQ("OnCamera", hits[0].sceneObject->name());
  EXPECT_EQ("OnOverlayHigh", hits[1].sceneObject->name());
}

TEST_F(EventSystemTest, CameraCanvasesFollowTheirCameraDepth) {
  auto* low = SceneObject::Create("Low")->AddComponent<Camera>();
  auto* high = SceneObject::Create("High")->AddComponent<Camera>();
  high->depth = 2;
  Canvas* onHigh = MakeCanvas("OnHighCamera");
  onHigh->renderMode = RenderMode::ScreenSpaceCamera;
  onHigh->worldCamera = high;
  Canvas* onLow = MakeCanvas("OnLowCamera");
  onLow->renderMode = RenderMode::ScreenSpaceCamera;
  onLow->worldCamera = low;
  onLow->sortingOrder = 100;  // the order only counts among canvases of one camera depth
  MakeButton(&onHigh->sceneObject(), "H", {0, 0, 100, 100});
  MakeButton(&onLow->sceneObject(), "L", {0, 0, 100, 100});
  ClickAt({10, 10});
  // The first click went to depth 2. At -1 this camera falls behind the other one, which kept its
  // default depth, so the same point now reaches L.
  high->depth = -1;
  ClickAt({10, 10});
  EXPECT_EQ((Log_{"H.onClick", "L.onClick"}), received);
}

TEST_F(EventSystemTest, AHandlerOnAParentGetsTheClickOfItsChildGraphic) {
  Canvas* canvas = MakeCanvas("Canvas");
  // Only a rectangle, without a graphic. The click at (20, 20) hits the icon, which covers 10 to
  // 60 on both axes, and climbs to the window; (200, 200) is inside the window but hits nothing.
  RectTransform* window = MakeRect(&canvas->sceneObject(), "Window", {0, 0, 500, 500});
  auto* handler = window->sceneObject().AddComponent<ClickProbe>();
  handler->log = &received;
  MakeGraphic(&window->sceneObject(), "Icon", {10, 10, 50, 50});
  ClickAt({20, 20});
  ClickAt({200, 200});  // no graphic there: the window itself draws nothing
  EXPECT_EQ(Log_{"Window.click"}, received);
}

TEST_F(EventSystemTest, DownUpAndClickArriveInOrderAndOnlyWhenReleasedOverThePress) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* a = MakeGraphic(&canvas->sceneObject(), "A", {0, 0, 100, 100});
  a->sceneObject().AddComponent<PointerProbe>()->log = &received;
  Image* b = MakeGraphic(&canvas->sceneObject(), "B", {200, 0, 100, 100});
  b->sceneObject().AddComponent<PointerProbe>()->log = &received;
  // The probes also handle drags. The 200 pixel move from A to B would otherwise pass the
  // threshold and add drag entries to the log.
  events->pixelDragThreshold = 1000;  // no drags in this test

  ClickAt({50, 50});
  EXPECT_EQ((Log_{"A.down", "A.up", "A.click"}), received);

  received.clear();
  // Both events are queued before one Step and handled in the order they were queued, so a whole
  // gesture fits in a single frame.
  events->PointerDown({50, 50});
  events->PointerUp({250, 50});
  Step();
  EXPECT_EQ((Log_{"A.down", "A.up"}), received) << "released over B: the up goes to the pressed A, no click";

  received.clear();
  // (500, 500) is outside both images. A release needs a pressed object to go to, so A gets not
  // even an up, though the pointer is over it.
  events->PointerDown({500, 500});
  events->PointerUp({50, 50});
  Step();
  EXPECT_TRUE(received.empty()) << "pressed on nothing";
}

TEST_F(EventSystemTest, ADragPastTheThresholdTakesThePressFromAnotherHandler) {
  Canvas* canvas = MakeCanvas("Canvas");
  RectTransform* list = MakeRect(&canvas->sceneObject(), "List", {0, 0, 500, 500});
  list->sceneObject().AddComponent<DragOnly>()->log = &received;
  // A child of the list, so a drag that starts on the item can climb to the list's drag handler,
  // while the click belongs to the item's button.
  Button* item = MakeButton(&list->sceneObject(), "Item", {0, 0, 500, 100});

  events->PointerDown({50, 50});
  events->PointerMove({55, 50});  // under the threshold of 10 pixels
  events->PointerUp({55, 50});
  Step();
  EXPECT_EQ(Log_{"Item.onClick"}, received);

  received.clear();
  events->PointerDown({50, 50});
  // 30 pixels, past the threshold of 10. The release at (50, 90) is still over the item, so the
  // click is missing because of the drag and not because of where the pointer was let go. One move
  // and one release give two drag entries.
  events->PointerMove({50, 80});
  events->PointerUp({50, 90});
  Step();
  EXPECT_EQ((Log_{"List.drag", "List.drag"}), received) << "the drag cancels the item's click";
  (void)item;
}

TEST_F(EventSystemTest, ADragOnTheSameObjectBeginsMovesAndEnds) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* knob = MakeGraphic(&canvas->sceneObject(), "Knob", {0, 0, 100, 100});
  knob->sceneObject().AddComponent<PointerProbe>()->log = &received;
  events->PointerDown({10, 10});
  events->PointerMove({40, 10});
  events->PointerUp({40, 10});
  Step();
  // Here the presser and the dragged object are the same, so it keeps its press and still gets the
  // up, which comes before the end of the drag. No click follows, although the release is over the
  // knob. The second drag entry appears even though the release does not move the pointer.
  EXPECT_EQ((Log_{"Knob.down", "Knob.beginDrag", "Knob.drag", "Knob.drag", "Knob.up", "Knob.endDrag"}), received);
}

TEST_F(EventSystemTest, OnlyTheEventSystemEnabledLastProcessesInput) {
  Canvas* canvas = MakeCanvas("Canvas");
  MakeButton(&canvas->sceneObject(), "B", {0, 0, 100, 100});
  // Adding the component enables it, which makes it the current system in place of the fixture's.
  auto* second = SceneObject::Create("Second")->AddComponent<EventSystem>();
  EXPECT_EQ(second, EventSystem::current());
  events->Click({10, 10});
  Step();
  EXPECT_TRUE(received.empty()) << "input queued on a system that is not current is dropped";
  second->Click({10, 10});
  Step();
  EXPECT_EQ(Log_{"B.onClick"}, received);
  // Deactivating the current system hands the role back to the one enabled before it.
  second->sceneObject().SetActive(false);
  EXPECT_EQ(events, EventSystem::current());
}

TEST_F(EventSystemTest, ClickOnARectTransformPressesAtItsCentreOnAScaledCanvas) {
  // Half the reference resolution on both axes, so the scale is 0.5. The button's centre (1850,
  // 1030) in canvas units lands on pixel (925, 515), which is on the 960 x 540 screen.
  Screen::SetResolution(960, 540);
  Canvas* canvas = MakeCanvas("Canvas");
  auto* scaler = canvas->sceneObject().AddComponent<CanvasScaler>();
  scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {1920, 1080};
  Button* button = MakeButton(&canvas->sceneObject(), "B", {1800, 1000, 100, 60});
  events->Click(RectTransform::Of(button->sceneObject()));
  Step();
  EXPECT_EQ(Log_{"B.onClick"}, received);
  // The pointer stays where the last click left it, so it still counts as over the button after
  // the release.
  EXPECT_TRUE(events->IsPointerOverGameObject());
  ClickAt({1850, 1030});  // canvas units are not pixels: that point is off the screen
  EXPECT_EQ(Log_{"B.onClick"}, received);
}

TEST_F(EventSystemTest, AClickHandlerThatDestroysItsObjectEndsTheEventSafely) {
  Canvas* canvas = MakeCanvas("Canvas");
  Button* button = MakeButton(&canvas->sceneObject(), "B", {0, 0, 100, 100});
  // Added next to the recording listener from MakeButton, this one destroys the button while its
  // own click is being delivered. From then on the pointer must not be used; the second click
  // finds nothing there and adds no entry.
  button->onClick.Add(Callback<>::FromFunction([button] { DestroyImmediate(&button->sceneObject()); }));
  ClickAt({10, 10});
  ClickAt({10, 10});
  EXPECT_EQ(Log_{"B.onClick"}, received);
}

TEST_F(EventSystemTest, AxisMovesGoToTheSelectionWhichAPressMakes) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* pad = MakeGraphic(&canvas->sceneObject(), "Pad", {0, 0, 100, 100});
  Image* other = MakeGraphic(&canvas->sceneObject(), "Other", {200, 0, 100, 100});
  Log_ log;
  pad->sceneObject().AddComponent<MoveProbe>()->log = &log;
  other->sceneObject().AddComponent<MoveProbe>()->log = &log;
  // Without a selection nothing hears the axes.
  events->Move({1, 0});
  Step();
  EXPECT_TRUE(log.empty());
  // The press selects; a press on empty screen deselects.
  events->Click(Vector2{50, 50});
  // Both clicks run in the same frame, in order: the first selects Pad, the second hits neither
  // image and clears the selection again.
  events->Click(Vector2{700, 500});
  Step();
  EXPECT_EQ(nullptr, events->currentSelectedGameObject());
  events->Click(Vector2{50, 50});
  Step();
  EXPECT_EQ(&pad->sceneObject(), events->currentSelectedGameObject());
  struct Case {
    Vector2 axes;
    MoveDirection direction;
  };
  // The axis with the larger absolute value decides, and its sign gives the direction: for (0.3,
  // -0.7), 0.7 beats 0.3 and the minus means Down. Two zeros give None, which sends no event at
  // all.
  const Case cases[] = {{{1, 0.2f}, MoveDirection::Right},
                        {{-0.5f, 0.1f}, MoveDirection::Left},
                        {{0.1f, 0.9f}, MoveDirection::Up},
                        {{0.3f, -0.7f}, MoveDirection::Down},
                        {{0, 0}, MoveDirection::None}};
  Log_ want;
  for (const Case& c : cases) {
    EXPECT_EQ(c.direction, EventSystem::DirectionOf(c.axes));
    events->Move(c.axes);
    if (c.direction != MoveDirection::None) want.push_back("Pad.move " + std::to_string(static_cast<int>(c.direction)));
  }
  // All five moves wait in the queue until this one Step, so the comparison also checks that they
  // arrive in the order they were queued.
  Step();
  EXPECT_EQ(want, log);
  // Selection can also be set directly, without a press; the next move then goes to the new
  // object.
  events->SetSelectedGameObject(&other->sceneObject());
  events->Move({0, -1});
  Step();
  // The literal 3 fixes the number of MoveDirection::Down, which the casts in the loop above would
  // not notice if the enum were reordered.
  EXPECT_EQ("Other.move 3", log.back());
}

}  // namespace
}  // namespace skiff::test
