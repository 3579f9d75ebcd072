// The drag behaviours, click helpers, red dots and fast activation, driven by pointer input
// injected into the event system and stepped on the test clock. The screen is 1920x1080 with
// an overlay canvas of scale 1, so canvas units are pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/Layer.h"
#include "engine/SceneFile.h"
#include "engine/bundle/Assets.h"
#include "engine/bundle/BuiltinResources.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsRaycaster.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiComponents.h"
#include "tests/engine/ui/UiFixture.h"
#include "ui/Behaviours.h"
#include "ui/ClickWidgets.h"
#include "ui/DragBehaviours.h"
#include "ui/RedDotAuxiliary.h"
#include "ui/UIMaterialTools.h"
#include "ui/UISetActive.h"

namespace skiff::test {
namespace {

using ui::ScreenPivot;

// Tests lay out elements under one canvas with MakeRect and Element, feed presses, moves, touches
// and clicks to the EventSystem made in SetUp, step the engine and then read back what the
// behaviours did: positions, reported indices, layers, colours or click counts. The parameterised
// suites share one body per behaviour and keep the arithmetic in their case tables. A Step before
// a drag gives a behaviour the frame in which it works out its range. The last test builds the
// same components from a JSON template instead of by hand and repeats a clamped drag on the
// result.
class UiBehavioursTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    RegisterUiComponents();  // ghosts are cloned through the registry
    // The behaviours need registering too: the ghost must carry a cloned UIDragChange, and
    // kDragWindow refers to its components by type name.
    ui::RegisterUiBehaviourComponents();
    events = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    canvas = MakeCanvas("Canvas");
  }
  // A graphic centred at `centre` with a centred pivot.
  RectTransform* Element(SceneObject* parent, const std::string& name, Vector2 centre, Vector2 size) {
    // anchoredPosition places the pivot, so with the pivot moved to the middle `centre` becomes
    // the middle of the element. A centre of {400, 300} and a size of {200, 100} cover x 300 to
    // 500 and y 250 to 350.
    RectTransform* rt = MakeRect(parent, name, {0, 0, size.x, size.y});
    rt->pivot = {0.5f, 0.5f};
    rt->anchoredPosition = centre;
    // The Image is what a pointer can hit; a bare RectTransform would let the press fall through.
    rt->sceneObject().AddComponent<Image>();
    return rt;
  }
  // Press, move and release are all handed over before the single Step, so a whole drag fits into
  // one frame. The release repeats the last position and adds no movement of its own.
  void Drag(Vector2 from, Vector2 to) {
    events->PointerDown(from);
    events->PointerMove(to);
    events->PointerUp(to);
    Step();
  }

  // Borrowed pointers to components owned by their scene objects, set afresh by SetUp for each
  // test.
  EventSystem* events = nullptr;
  Canvas* canvas = nullptr;
};

// UIDrag --------------------------------------------------------------------------------------

struct DragCase {
  const char* name;
  bool limited;  // inside a 600x400 area at (100, 100), else the screen
  // With precision on, the distance between the press and the pivot is kept during the drag. The
  // cases with it off all press exactly on the pivot, where that distance is zero.
  bool precision;
  Vector2 press;
  Vector2 to;
  Vector2 expected;  // the element's pivot afterwards
};

class UIDragLimits : public UiBehavioursTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(UIDragLimits, TheElementFollowsThePointerWithinItsRange) {
  const DragCase c = GetParam();
  // The area spans x 100 to 700 and y 100 to 500. The panel may not stick out of it, so its pivot
  // has to stay half a panel away from each edge.
  RectTransform* area = MakeRect(&canvas->sceneObject(), "Area", {100, 100, 600, 400});
  RectTransform* rt = Element(&canvas->sceneObject(), "Panel", {400, 300}, {200, 100});
  auto* drag = rt->sceneObject().AddComponent<ui::UIDrag>();
  drag->m_isPrecision = c.precision;
  if (c.limited) drag->m_dragLimitParent = area;
  // A vector rather than a flag, so that the comparison at the end also fails if the callback runs
  // twice for one drag.
  std::vector<int> ended;
  drag->SetChangeCallBack([&](int pointer) { ended.push_back(pointer); });
  Step();  // the range before the first frame

  Drag(c.press, c.to);
  const Vector3 at = ScreenPivot(*rt);
  EXPECT_NEAR(c.expected.x, at.x, 1e-3f);
  EXPECT_NEAR(c.expected.y, at.y, 1e-3f);
  EXPECT_EQ(std::vector<int>{PointerEventData::kMousePointerId}, ended);
}

// The panel's half size is 100x50, so on the 1920x1080 screen the pivot ranges over x 100 to 1820
// and y 50 to 1030, and in the area over x 200 to 600 and y 150 to 450. For GrabOffsetThenClamped
// the press is 50 left of and 20 below the pivot: the release at {1900, 600} asks for {1950, 620},
// and only x is cut, to 1820.
INSTANTIATE_TEST_SUITE_P(
    Cases, UIDragLimits,
    ::testing::Values(DragCase{"Inside", false, false, {400, 300}, {700, 320}, {700, 320}},
                      DragCase{"PastTheTopRight", false, false, {400, 300}, {5000, 5000}, {1820, 1030}},
                      DragCase{"PastTheBottomLeft", false, false, {400, 300}, {-50, 20}, {100, 50}},
                      DragCase{"KeepsTheGrabOffset", false, true, {420, 310}, {700, 320}, {680, 310}},
                      DragCase{"GrabOffsetThenClamped", false, true, {350, 280}, {1900, 600}, {1820, 620}},
                      DragCase{"WithinTheArea", true, false, {400, 300}, {1000, 0}, {600, 150}},
                      DragCase{"AreaTopLeft", true, false, {400, 300}, {0, 900}, {200, 450}},
                      DragCase{"AreaInside", true, false, {400, 300}, {500, 200}, {500, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

// UIDragChange --------------------------------------------------------------------------------

struct DropCase {
  const char* name;
  // Where the pointer is released, in screen pixels.
  Vector2 dropAt;
  bool targetCanChange;  // the element at (500, 100)
  // Applies to the dragged first cell only; the other two can be dragged in every case.
  bool canDrag;
  // The (own, target) pairs the callback should deliver; empty means it must not run at all.
  std::vector<std::pair<int, int>> reported;
};

class UIDragChangeDrops : public UiBehavioursTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(UIDragChangeDrops, TheDropReportsOwnAndTargetIndex) {
  const DropCase c = GetParam();
  // The list covers the bottom 200 pixels up to x 1000. Its three cells are centred at x 100, 500
  // and 900 and are 100 wide, which leaves gaps between them where no cell is hit.
  SceneObject* list = &MakeRect(&canvas->sceneObject(), "List", {0, 0, 1000, 200})->sceneObject();
  std::vector<std::pair<int, int>> reported;
  std::vector<ui::UIDragChange*> cells;
  for (int i = 0; i < 3; ++i) {
    RectTransform* rt = Element(list, "Cell", {100.0f + 400.0f * static_cast<float>(i), 100}, {100, 100});
    auto* cell = rt->sceneObject().AddComponent<ui::UIDragChange>();
    // The cells get the indices 10, 11 and 12, apart from their positions 0 to 2, so a sibling
    // position reported by mistake would not match.
    cell->SetChangeCallBack(
        10 + i, [&](int own, int target) { reported.emplace_back(own, target); }, nullptr, i == 0 ? c.canDrag : true);
    cells.push_back(cell);
  }
  // Passing an index with the callback renames the object just as SetIndex does.
  EXPECT_EQ("10", cells[0]->sceneObject().name());
  cells[1]->m_isCanChange = c.targetCanChange;

  // The pointer stays down over this Step, as the ghost can only be examined in the middle of a
  // drag. {300, 150} lies in the gap between the first two cells.
  events->PointerDown({100, 100});
  events->PointerMove({300, 150});
  Step();
  if (c.canDrag) {
    SceneObject* ghost = cells[0]->ghost();
    ASSERT_NE(nullptr, ghost);
    EXPECT_EQ(list, ghost->parent());
    // Index 3 puts the ghost behind the three cells in the child list, so their own order is not
    // disturbed.
    EXPECT_EQ(3, ghost->transform().GetSiblingIndex());
    ASSERT_NE(nullptr, ghost->GetComponent<ui::UIDragChange>());
    ASSERT_NE(nullptr, ghost->GetComponent<Image>());
    // The copy carries the original's components but must not act like a cell. It sits right under
    // the pointer, and with raycastTarget on it would be hit in place of the cell beneath it.
    EXPECT_FALSE(ghost->GetComponent<ui::UIDragChange>()->enabled());
    EXPECT_FALSE(ghost->GetComponent<Image>()->raycastTarget);
    const Vector3 at = ScreenPivot(RectTransform::Of(*ghost));
    EXPECT_NEAR(300, at.x, 1e-3f);
    EXPECT_NEAR(150, at.y, 1e-3f);
  } else {
    EXPECT_EQ(nullptr, cells[0]->ghost());
  }
  events->PointerMove(c.dropAt);
  events->PointerUp(c.dropAt);
  Step();
  // The Step above comes before these checks, so the ghost has to be gone from the list within one
  // frame of the release.
  EXPECT_EQ(c.reported, reported);
  EXPECT_EQ(nullptr, cells[0]->ghost());
  EXPECT_EQ(3u, list->transform().children().size()) << "the ghost outlived the drop";
  const Vector3 home = ScreenPivot(RectTransform::Of(cells[0]->sceneObject()));
  EXPECT_NEAR(100, home.x, 1e-3f) << "the element itself moved";
}

// {510, 90} is off the centre of the second cell but within its x 450 to 550 and y 50 to 150, so
// the whole cell counts as a target. A drop on the starting cell is reported too, as (10, 10).
// OnEmptySpace lies above the 200 pixel high list. NotDraggable ends over a cell that accepts
// drops, yet without a drag there is nothing to report.
INSTANTIATE_TEST_SUITE_P(Cases, UIDragChangeDrops,
                         ::testing::Values(DropCase{"OnAnother", {510, 90}, true, true, {{10, 11}}},
                                           DropCase{"OnTheThird", {900, 100}, true, true, {{10, 12}}},
                                           DropCase{"BackOnItself", {100, 100}, true, true, {{10, 10}}},
                                           DropCase{"OnOneThatRefuses", {500, 100}, false, true, {}},
                                           DropCase{"OnEmptySpace", {300, 600}, true, true, {}},
                                           DropCase{"NotDraggable", {500, 100}, true, false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiBehavioursTest, SettingTheIndexRenamesTheElement) {
  auto* cell =
      Element(&canvas->sceneObject(), "Cell", {100, 100}, {50, 50})->sceneObject().AddComponent<ui::UIDragChange>();
  // No callback has been set here: the index and the name do not depend on one.
  cell->SetIndex(7);
  EXPECT_EQ(7, cell->Index());
  EXPECT_EQ("7", cell->sceneObject().name());
}

// UIDragLimit ---------------------------------------------------------------------------------

struct PanCase {
  const char* name;
  Vector2 size;
  // Each axis is raised to the screen's size if it is smaller and left alone otherwise.
  Vector2 expectedSize;
  // Half of what the panel has over the screen on each axis: (3000 - 1920) / 2 = 540 and (2000 -
  // 1080) / 2 = 460. An axis that just fits the screen gets 0 and cannot be panned.
  Vector2 range;  // maxX, maxY (min = -max)
  Vector2 move;   // pointer movement from the screen's centre
  Vector2 expectedPosition;
};

class UIDragLimitPans : public UiBehavioursTest, public ::testing::WithParamInterface<PanCase> {};

TEST_P(UIDragLimitPans, ThePanelAlwaysCoversTheScreen) {
  const PanCase c = GetParam();
  RectTransform* rt = MakeRect(&canvas->sceneObject(), "Map", {0, 0, c.size.x, c.size.y});
  // With anchors and pivot all in the middle, anchoredPosition is the panel's offset from the
  // centre of the screen, so the allowed range is symmetrical around zero.
  rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 0.5f};
  rt->anchoredPosition = {0, 0};
  rt->sceneObject().AddComponent<Image>();
  auto* pan = rt->sceneObject().AddComponent<ui::UIDragLimit>();
  // The resizing and the four limits are expected after this one frame, before any pointer has
  // touched the panel.
  Step();
  // rect() is measured from the pivot, hence the origin at minus half the size.
  ExpectRect({-c.expectedSize.x / 2, -c.expectedSize.y / 2, c.expectedSize.x, c.expectedSize.y}, rt->rect());
  EXPECT_FLOAT_EQ(c.range.x, pan->maxX);
  EXPECT_FLOAT_EQ(-c.range.x, pan->minX);
  EXPECT_FLOAT_EQ(c.range.y, pan->maxY);
  EXPECT_FLOAT_EQ(-c.range.y, pan->minY);

  // The screen's centre is over the panel in every case, so the press lands on it whatever its
  // size.
  Drag({960, 540}, Vector2{960, 540} + c.move);
  EXPECT_NEAR(c.expectedPosition.x, rt->anchoredPosition.x, 1e-3f);
  EXPECT_NEAR(c.expectedPosition.y, rt->anchoredPosition.y, 1e-3f);
}

// ClampedFar asks for {2000, -2000} and stops at {540, -460}. In WideOnly the height of 500 grows
// to 1080, which leaves no vertical play: the 50 upwards is lost, while -500 stops at -(2400 -
// 1920) / 2 = -240.
INSTANTIATE_TEST_SUITE_P(
    Cases, UIDragLimitPans,
    ::testing::Values(PanCase{"Inside", {3000, 2000}, {3000, 2000}, {540, 460}, {-300, 100}, {-300, 100}},
                      PanCase{"ClampedFar", {3000, 2000}, {3000, 2000}, {540, 460}, {2000, -2000}, {540, -460}},
                      PanCase{"SmallerThanTheScreen", {800, 600}, {1920, 1080}, {0, 0}, {200, 200}, {0, 0}},
                      PanCase{"WideOnly", {2400, 500}, {2400, 1080}, {240, 0}, {-500, 50}, {-240, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Red dots ------------------------------------------------------------------------------------

struct RedDotCase {
  const char* name;
  // One flag per entry, matched by position.
  std::vector<bool> states;
  std::vector<std::string> active;  // sprite names, in order
};

class RedDotCounts : public UiBehavioursTest, public ::testing::WithParamInterface<RedDotCase> {};

TEST_P(RedDotCounts, TheActiveEntriesCycleInOrder) {
  const RedDotCase c = GetParam();
  RectTransform* rt = MakeRect(&canvas->sceneObject(), "Dot", {0, 0, 20, 20});
  // The picture has to exist before the RedDotAuxiliary is added, because the component is
  // expected to have found its target as soon as AddComponent returns.
  auto* image = MakeGraphic(&rt->sceneObject(), "Pic", {0, 0, 20, 20});
  auto* dot = rt->sceneObject().AddComponent<ui::RedDotAuxiliary>();
  EXPECT_EQ(image, dot->TargetSprite.get());
  const std::vector<ui::RedDotAnimationParameter> entries{{"mail", Color{1, 0, 0, 1}, "dot_mail"},
                                                          {"task", Color{0, 1, 0, 1}, "dot_task"},
                                                          {"gift", Color{0, 0, 1, 1}, "dot_gift"}};
  dot->SetAnimationParameter(entries);
  // Until states are given, all the entries count as active.
  EXPECT_EQ(3, dot->TargetRedDotSpriteNameList.Count());

  LogCapture quiet;  // the sprites are not in any content here: the facade says so
  dot->SetRedDotSpriteNameState(c.states);
  // The states filter only the list being cycled through; the full list keeps its three entries,
  // so another set of states can bring back one that was left out.
  ASSERT_EQ(static_cast<int>(c.active.size()), dot->TargetRedDotSpriteNameList.Count());
  EXPECT_EQ(3, dot->fullList().Count());
  EXPECT_EQ(0, dot->Index);
  // Going through the active entries twice proves the wrap as well as the order: with two of them
  // the index runs 0, 1, 0, 1 and is back at 0 after the loop.
  for (std::size_t round = 0; round < c.active.size() * 2; ++round) {
    const std::size_t i = round % c.active.size();
    EXPECT_EQ(static_cast<int>(i), dot->Index);
    // SetRedDotPic shows the entry at Index without moving on; only AnimationEndOfRound advances
    // it. Showing therefore comes first in each round.
    dot->SetRedDotPic();
    const auto& shown = dot->TargetRedDotSpriteNameList[dot->Index];
    EXPECT_EQ(c.active[i], shown.RedDotSpriteName);
    EXPECT_EQ(shown.TargetColor, image->color);
    dot->AnimationEndOfRound();
  }
  EXPECT_EQ(0, dot->Index);
}

// OnlyTheMiddle passes four states for three entries: the surplus one is ignored, even though it
// is true.
INSTANTIATE_TEST_SUITE_P(Cases, RedDotCounts,
                         ::testing::Values(RedDotCase{"FirstAndLast", {true, false, true}, {"dot_mail", "dot_gift"}},
                                           RedDotCase{"All", {true, true, true}, {"dot_mail", "dot_task", "dot_gift"}},
                                           RedDotCase{"OnlyTheMiddle", {false, true, false, true}, {"dot_task"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiBehavioursTest, ARedDotWithoutActiveEntriesShowsNothingAndShortStatesAreRefused) {
  RectTransform* rt = MakeRect(&canvas->sceneObject(), "Dot", {0, 0, 20, 20});
  // With a RawImage in place of an Image, the dot fills its texture target and leaves the sprite
  // target null.
  auto* raw = rt->sceneObject().AddComponent<RawImage>();
  auto* dot = rt->sceneObject().AddComponent<ui::RedDotAuxiliary>();
  EXPECT_EQ(nullptr, dot->TargetSprite.get());
  EXPECT_EQ(raw, dot->TargetTxeture.get());
  // There are no entries at all yet, so both calls have to cope with an empty list, and the index
  // must not move off 0.
  dot->SetRedDotPic();
  dot->AnimationEndOfRound();
  EXPECT_EQ(0, dot->Index);
  // Taken before the entries arrive, so that a colour applied later would show up as a difference.
  const Color before = raw->color;
  dot->SetAnimationParameter(std::vector<ui::RedDotAnimationParameter>{{"a", Color{0, 0, 0, 1}, "x"}, {"b", {}, "y"}});
  // Too few states are an error, while too many are tolerated: one flag cannot decide about two
  // entries.
  EXPECT_THROW(dot->SetRedDotSpriteNameState({true}), std::out_of_range);
  // Enough states but none of them true gives an empty active list, and showing the picture then
  // leaves the graphic as it was.
  dot->SetRedDotSpriteNameState({false, false});
  EXPECT_EQ(0, dot->TargetRedDotSpriteNameList.Count());
  dot->SetRedDotPic();
  EXPECT_EQ(before, raw->color);
}

// Fast activation -----------------------------------------------------------------------------

TEST_F(UiBehavioursTest, FastHidingMovesCanvasesToTheHiddenLayerAndKeepsObjectsOn) {
  SceneObject* window = SceneObject::Create("Window", &canvas->sceneObject());
  window->AddComponent<Canvas>();
  SceneObject* nested = SceneObject::Create("Nested", window);
  nested->AddComponent<Canvas>();
  SceneObject* off = SceneObject::Create("Off", window);
  off->AddComponent<Canvas>();
  // Switched off before the layers are assigned, so this canvas starts on the UI layer like the
  // others and any move by the fast path would be visible.
  off->SetActive(false);
  window->SetLayer(LayerMask::kUILayer);
  nested->SetLayer(LayerMask::kUILayer);
  off->SetLayer(LayerMask::kUILayer);

  // The window is hidden by its layer alone. Its active flag stays true, and the nested canvas has
  // to be moved as well because it has a layer of its own.
  ui::UISetActive::SetUIActiveFast(window, false);
  EXPECT_TRUE(window->activeSelf());
  EXPECT_EQ(LayerMask::kHiddenLayer, window->layer());
  EXPECT_EQ(LayerMask::kHiddenLayer, nested->layer());
  EXPECT_EQ(LayerMask::kUILayer, off->layer()) << "switched-off descendants are not walked";
  // Showing again puts both canvases back on the UI layer, with no change to the active flag in
  // between.
  ui::UISetActive::SetUIActiveFast(window, true);
  EXPECT_EQ(LayerMask::kUILayer, window->layer());
  EXPECT_EQ(LayerMask::kUILayer, nested->layer());

  // A switched-off object is switched the ordinary way.
  ui::UISetActive::SetUIActiveFast(off, false);
  EXPECT_FALSE(off->activeSelf());
  ui::UISetActive::SetUIActiveFast(off, true);
  EXPECT_TRUE(off->activeSelf());
}

TEST_F(UiBehavioursTest, FastHidingWithoutACanvasCullsTheGraphics) {
  // The panel lies under the canvas but has none of its own, so there is no canvas layer to switch
  // and its graphics are culled instead.
  RectTransform* panel = MakeRect(&canvas->sceneObject(), "Panel", {0, 0, 400, 400});
  auto* back = panel->sceneObject().AddComponent<Image>();
  auto* button = MakeGraphic(&panel->sceneObject(), "Button", {100, 100, 100, 100});
  // Builds the draw list anew on each call and counts the items of these two graphics only.
  auto drawn = [&] {
    int n = 0;
    for (const DrawItem& item : BuildCanvasDrawList(*canvas))
      if (item.graphic == back || item.graphic == button) ++n;
    return n;
  };
  // Baseline: both graphics are drawn and {150, 150} is inside each of them, so the zero and the
  // misses below come from the hiding.
  ASSERT_EQ(2, drawn());
  ASSERT_TRUE(button->Raycast({150, 150}));

  ui::UISetActive::SetUIActiveFast(&panel->sceneObject(), false);
  EXPECT_TRUE(panel->sceneObject().activeSelf());
  // Only the panel was passed in, but the button below it disappears too.
  EXPECT_EQ(0, drawn());
  // What is not drawn must not catch the pointer either, whether the graphic is asked directly or
  // through the event system.
  EXPECT_FALSE(button->Raycast({150, 150}));
  EXPECT_TRUE(events->RaycastAll({150, 150}).empty());
  ui::UISetActive::SetUIActiveFast(&panel->sceneObject(), true);
  EXPECT_EQ(2, drawn());
  EXPECT_TRUE(button->Raycast({150, 150}));
}

TEST_F(UiBehavioursTest, CanvasGroupAndPlainSwitches) {
  auto* group = canvas->sceneObject().AddComponent<CanvasGroup>();
  // Alpha and blocksRaycasts change together; with alpha alone an invisible group would still
  // swallow clicks.
  ui::UISetActive::SetActive(group, false);
  EXPECT_EQ(0.0f, group->alpha);
  EXPECT_FALSE(group->blocksRaycasts);
  ui::UISetActive::SetActive(group, true);
  EXPECT_EQ(1.0f, group->alpha);
  EXPECT_TRUE(group->blocksRaycasts);
  ui::UISetActive::SetUIActive(&canvas->sceneObject(), false);
  EXPECT_FALSE(canvas->sceneObject().activeSelf());
  // The layer numbers held by UISetActive have to agree with the layer table, or fast hiding would
  // move canvases to the wrong layer.
  EXPECT_EQ(LayerMask::NameToLayer("UI"), ui::UISetActive::UILayer);
  EXPECT_EQ(LayerMask::NameToLayer("Hidden"), ui::UISetActive::HiddenLayer);
}

// Clicks --------------------------------------------------------------------------------------

class Clicked : public Component, public IPointerClickHandler {
 public:
  // Counts the clicks that arrive at this object, which tells two overlapping objects apart.
  int count = 0;
  void OnPointerClick(PointerEventData&) override { ++count; }
};

TEST_F(UiBehavioursTest, AWorldClickReachesTheButton3DThroughThePhysicsRaycaster) {
  // An orthographic camera of half-height 5 at the origin looking down +z on a 200x100 screen:
  // screen (100 + 10x, 50 + 10y) sees world (x, y).
  Screen::SetResolution(200, 100);
  SceneObject* eye = SceneObject::Create("Camera");
  auto* camera = eye->AddComponent<Camera>();
  camera->orthographic = true;
  camera->orthographicSize = 5;
  eye->AddComponent<PhysicsRaycaster>();
  SceneObject* crate = SceneObject::Create("Crate");
  // The box is 2 wide around (3, 1), so it covers world x 2 to 4 and y 0 to 2, or screen x 120 to
  // 140 and y 50 to 70. At z 10 it stands in front of the camera.
  crate->transform().SetPosition({3, 1, 10});
  crate->AddComponent<BoxCollider>()->SetSize({2, 2, 2});
  auto* button = crate->AddComponent<ui::Button3D>();
  int clicks = 0;
  button->onClick.Add(Action::FromFunction([&] { ++clicks; }));

  events->Click(Vector2{130, 60});  // world (3, 1)
  Step();
  EXPECT_EQ(1, clicks);
  events->Click(Vector2{50, 20});  // world (-5, -3): nothing there
  Step();
  EXPECT_EQ(1, clicks);
  // The collider is still there to be hit, but a disabled button must not run its handlers.
  button->SetEnabled(false);
  events->Click(Vector2{130, 60});
  Step();
  EXPECT_EQ(1, clicks);

  // The capture has to exist before Test is called in order to see the line it writes.
  LogCapture log;
  button->Test();
  EXPECT_TRUE(log.Contains("Crate  :Click"));
}

TEST_F(UiBehavioursTest, RaycastSceneObjectForwardsTheClickOnlyToTheChosenObject) {
  // Front covers part of Back, and {150, 150} is inside both, so an ordinary click there would not
  // single out Back.
  auto* back = MakeGraphic(&canvas->sceneObject(), "Back", {0, 0, 400, 400});
  auto* front = MakeGraphic(&canvas->sceneObject(), "Front", {100, 100, 100, 100});
  auto* backClicks = back->sceneObject().AddComponent<Clicked>();
  auto* frontClicks = front->sceneObject().AddComponent<Clicked>();
  // The forwarder sits on an object outside the canvas, so it is not itself among the things under
  // the pointer.
  auto* forwarder = SceneObject::Create("Forwarder")->AddComponent<ui::RaycastSceneObject>();
  EXPECT_FALSE(forwarder->OnPointerClick(&back->sceneObject())) << "the mouse is not known yet";

  events->PointerMove({150, 150});
  Step();
  // Back gets the click although Front overlaps it at that point, and Front gets none: the hits
  // are searched for the chosen object.
  EXPECT_TRUE(forwarder->OnPointerClick(&back->sceneObject()));
  EXPECT_EQ(1, backClicks->count);
  EXPECT_EQ(0, frontClicks->count);
  // False tells the caller that the chosen object was not hit and nothing was forwarded.
  EXPECT_FALSE(forwarder->OnPointerClick(&canvas->sceneObject()));
  // Its own object is passed over.
  auto* self = back->sceneObject().AddComponent<ui::RaycastSceneObject>();
  EXPECT_FALSE(self->OnPointerClick(&back->sceneObject()));
  EXPECT_EQ(1, backClicks->count);
}

TEST_F(UiBehavioursTest, CheckIsClickUIAsksAboutTheFirstTouch) {
  MakeGraphic(&canvas->sceneObject(), "Button", {0, 0, 100, 100});
  EXPECT_FALSE(ui::CheckIsClickUI::IsClickUI());
  // The touch with the higher id goes down first, so an answer based on the lowest id would differ
  // from one based on the order of touching.
  events->TouchDown(3, {500, 500});  // first touch: off the UI
  events->TouchDown(1, {50, 50});
  Step();
  EXPECT_FALSE(ui::CheckIsClickUI::IsClickUI());
  events->TouchUp(3, {500, 500});
  Step();
  // With touch 3 lifted, touch 1 becomes the first one left, and it rests on the button.
  EXPECT_TRUE(ui::CheckIsClickUI::IsClickUI());
  events->TouchUp(1, {50, 50});
  Step();
  EXPECT_FALSE(ui::CheckIsClickUI::IsClickUI());
  // A disabled event system must give a plain false and not an error.
  events->SetEnabled(false);
  EXPECT_FALSE(ui::CheckIsClickUI::IsClickUI());
}

TEST_F(UiBehavioursTest, AToggleJoinsItsParentsGroupWhenCreated) {
  auto* group = canvas->sceneObject().AddComponent<ToggleGroup>();
  SceneObject* item = SceneObject::Create("Item", &canvas->sceneObject());
  auto* toggle = item->AddComponent<Toggle>();
  // Added after the Toggle, since it joins the two at its own creation and needs the toggle to be
  // there already.
  item->AddComponent<ui::ToggleGroupAuto>();
  EXPECT_EQ(group, toggle->group());
  // Without a parent there is no group to find, and the toggle simply stays without one.
  SceneObject* loose = SceneObject::Create("Loose");
  auto* other = loose->AddComponent<Toggle>();
  loose->AddComponent<ui::ToggleGroupAuto>();
  EXPECT_EQ(nullptr, other->group());
}

TEST_F(UiBehavioursTest, SharedUiMaterialsAreMadeOnceAndKnownByShader) {
  // The materials are shared statically, so they are dropped here and again at the end; otherwise
  // a material made by one test would be met by the next.
  ui::UIMaterialTools::Reset();
  auto first = ui::UIMaterialTools::DefaultMaterial();
  EXPECT_EQ(first, ui::UIMaterialTools::DefaultMaterial());
  EXPECT_EQ(ui::UIMaterialTools::uiDefaultShader, first->shader());
  EXPECT_EQ(first, ui::UIMaterialTools::MaterialDict.at(static_cast<int>(ui::UIMaterialToken::Default)));
  EXPECT_TRUE(ui::UIMaterialTools::CheckShader(ui::UIMaterialTools::uiDefaultShader));
  EXPECT_TRUE(ui::UIMaterialTools::CheckShader(ui::UIMaterialTools::uiEffectShader));
  EXPECT_FALSE(ui::UIMaterialTools::CheckShader("Sprites/Default"));
  ui::UIMaterialTools::Reset();
}

TEST_F(UiBehavioursTest, TheEffectMaterialMasksWithTheBuiltInMaskLayer) {
  const char* source = std::getenv("SKIFF_SOURCE_DIR");
  // The folder must be set before the effect material is first asked for, because its mask is
  // loaded from there. The source directory comes from the environment, with the current directory
  // as fallback.
  BuiltinResources::SetFolder(std::filesystem::path(source ? source : ".") / "engine" / "builtin");
  ui::UIMaterialTools::Reset();
  auto effect = ui::UIMaterialTools::EffectMaterial();
  EXPECT_EQ(effect, ui::UIMaterialTools::EffectMaterial());
  EXPECT_EQ(ui::UIMaterialTools::uiEffectShader, effect->shader());
  auto mask = BuiltinResources::Load<Sprite>(ui::UIMaterialTools::kMaskResource);
  ASSERT_NE(nullptr, mask);
  // The mask goes into the material as the sprite's texture, not as the sprite.
  EXPECT_EQ(mask->texture(), effect->GetTexture("_Mask"));
  EXPECT_TRUE(ui::UIMaterialTools::MaterialDict.empty()) << "only the default material is kept by token";
  ui::UIMaterialTools::Reset();
  // The folder is set through a static call and would outlast this test, so it is put back.
  BuiltinResources::SetFolder({});
}

// Placed by a template: every component by name, the fields filled, the drag working.
const char* kDragWindow = R"({
  "name": "Window",
  "components": [{"type": "Canvas"}, {"type": "ToggleGroup"}],
  "children": [
    {"name": "Area", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 0, "y": 0},
                                           "pivot": {"x": 0, "y": 0}, "sizeDelta": {"x": 600, "y": 400},
                                           "anchoredPosition": {"x": 100, "y": 100}}}]},
    {"name": "Panel", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 0, "y": 0},
                                           "sizeDelta": {"x": 200, "y": 100}, "anchoredPosition": {"x": 400, "y": 300}}},
      {"type": "Image"},
      {"type": "UIDrag", "fields": {"m_isPrecision": true, "m_dragLimitParent": "Area"}},
      {"type": "UIDragChange", "fields": {"m_isCanChange": false, "m_isCanDrag": false}},
      {"type": "Toggle"}, {"type": "ToggleGroupAuto"},
      {"type": "RedDotAuxiliary"}, {"type": "Button3D"}, {"type": "RaycastSceneObject"}, {"type": "CheckIsClickUI"}
    ]},
    {"name": "Map", "components": [{"type": "RectTransform"}, {"type": "UIDragLimit"}]}
  ]
})";

TEST_F(UiBehavioursTest, TemplatesPlaceTheBehavioursWithTheirFields) {
  SceneObject* root = SceneFile::Instantiate(nlohmann::json::parse(kDragWindow));
  ASSERT_NE(nullptr, root);
  SceneObject* panel = root->Find("Panel");
  ASSERT_NE(nullptr, panel);
  auto* drag = panel->GetComponent<ui::UIDrag>();
  ASSERT_NE(nullptr, drag);
  EXPECT_TRUE(drag->m_isPrecision);
  // The template names the area as a string; after loading, the field must point at the component
  // on that very object of this window.
  EXPECT_EQ(root->Find("Area"), &drag->m_dragLimitParent->sceneObject());
  auto* change = panel->GetComponent<ui::UIDragChange>();
  ASSERT_NE(nullptr, change);
  EXPECT_FALSE(change->m_isCanChange);
  EXPECT_FALSE(change->m_isCanDrag);
  EXPECT_EQ(root->GetComponent<ToggleGroup>(), panel->GetComponent<Toggle>()->group()) << "ToggleGroupAuto";
  // Looked up by registered name, the same way the template refers to them.
  for (const char* type : {"RedDotAuxiliary", "Button3D", "RaycastSceneObject", "CheckIsClickUI"})
    EXPECT_NE(nullptr, panel->GetComponent(type)) << type;
  ASSERT_NE(nullptr, root->Find("Map")->GetComponent<ui::UIDragLimit>());
  Step();

  // The grab offset turns the release at {1000, 0} into {980, -10}. The area allows the pivot x
  // 200 to 600 and y 150 to 450, which leaves {600, 150}.
  Drag({420, 310}, {1000, 0});  // grabbed 20 right of and 10 above the pivot
  const Vector3 at = ScreenPivot(RectTransform::Of(*panel));
  EXPECT_NEAR(600, at.x, 1e-3f);
  EXPECT_NEAR(150, at.y, 1e-3f);
  // UIDragChange sits on the same panel as UIDrag, but with m_isCanDrag off it makes no ghost.
  EXPECT_EQ(nullptr, change->ghost());
}

}  // namespace
}  // namespace skiff::test
