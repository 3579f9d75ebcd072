// The list view by steps: refreshes growing and shrinking the count, the fill callback's numbers,
// the return callback's values for hidden cells (last first), cell names, reuse of hidden cells,
// UpdateCell's bounds, and toggles reset into the view's group.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/SceneFile.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiComponents.h"
#include "tests/engine/ui/UiFixture.h"
#include "ui/Components.h"
#include "ui/UIListView.h"

namespace skiff::test {
using namespace skiff::engine;
using skiff::ui::UIListView;
namespace {

// Drives a list view through fills, shrinks, single-cell updates and scrolling, and compares the
// callbacks it makes with written-out sequences. Init hands the view a name prefix, a template and
// callbacks that append to shared vectors; a later RefreshCells clones the missing cells, fills
// the first totalCount of them and hides the rest. The vectors keep growing until cleared, so a
// test empties them before the call it wants to examine. The scrolling test builds its own window
// from JSON, where grid, size fitter and scroll rect have to follow the number of active cells.
struct RefreshStep {
  int count;
  std::vector<std::pair<std::string, int>> filled;  // cell name, number
  std::vector<int> returned;
  std::size_t cells;
  int active;
};

class UIListViewTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    RegisterUiComponents();  // cells are cloned through the registry
    root = SceneObject::Create("List");
    // Lets the group stand with no toggle on, the state a refresh leaves behind.
    root->AddComponent<ToggleGroup>()->allowSwitchOff = true;
    view = root->AddComponent<UIListView>();
    cellTemplate = SceneObject::Create("Cell");
    cellTemplate->AddComponent<Toggle>();
    // The cells must come out at scale 1, so a clone that kept the template's 3 would fail the
    // check.
    cellTemplate->transform().SetLocalScale({3, 3, 3});
  }
  // Runs the init callback once but makes no cells; the count takes effect at the next
  // RefreshCells.
  void Init(int count) {
    view->InitLoop("Player", cellTemplate, count,
                   UIListView::FillCallback::FromFunction(
                       [this](SceneObject* cell, int n) { filled.emplace_back(cell->name(), n); }),
                   UIListView::ReturnCallback::FromFunction([this](int i) { returned.push_back(i); }),
                   Callback<>::FromFunction([this] { ++inits; }));
  }
  // Hidden cells stay in cellList, so its size is not the number shown.
  int ActiveCells() const {
    int n = 0;
    for (const auto& c : view->cellList()) n += c->activeSelf() ? 1 : 0;
    return n;
  }
  SceneObject* root = nullptr;
  UIListView* view = nullptr;
  SceneObject* cellTemplate = nullptr;
  std::vector<std::pair<std::string, int>> filled;
  std::vector<int> returned;
  int inits = 0;
};

// Each returned value is the hidden cell's index plus 2: with three cells and a count of 1,
// indices 2 and 1 give 4 and 3. The count is measured against the cells already made, not against
// the previous count, so going from 0 up to 2 with four cells still reports 5 and 4.
TEST_F(UIListViewTest, GrowsAndShrinksWithTheReturnCallbacksValues) {
  Init(3);
  EXPECT_EQ(1, inits);
  EXPECT_TRUE(view->cellList().empty());  // nothing until a refresh
  const std::vector<RefreshStep> steps = {
      {3, {{"Player_0", 0}, {"Player_1", 1}, {"Player_2", 2}}, {}, 3, 3},
      {1, {{"Player_0", 0}}, {4, 3}, 3, 1},
      {4, {{"Player_0", 0}, {"Player_1", 1}, {"Player_2", 2}, {"Player_3", 3}}, {}, 4, 4},
      {0, {}, {5, 4, 3, 2}, 4, 0},
      // Hidden cells beyond the count are reported again on every shrinking refresh.
      {2, {{"Player_0", 0}, {"Player_1", 1}}, {5, 4}, 4, 2},
  };
  std::vector<SceneObject*> firstCells;
  // One view runs through all the steps, so a row's expected cells and returned values depend on
  // the rows before it.
  for (std::size_t s = 0; s < steps.size(); ++s) {
    filled.clear();
    returned.clear();
    view->totalCount = steps[s].count;
    view->RefreshCells();
    EXPECT_EQ(steps[s].filled, filled) << "step " << s;
    EXPECT_EQ(steps[s].returned, returned) << "step " << s;
    ASSERT_EQ(steps[s].cells, view->cellList().size()) << "step " << s;
    EXPECT_EQ(steps[s].active, ActiveCells()) << "step " << s;
    if (s == 0) {
      // Addresses from the first step, compared after the last one: the cells must have been
      // hidden and shown again, not destroyed and cloned anew.
      for (const auto& c : view->cellList()) firstCells.push_back(c.get());
    }
  }
  for (std::size_t i = 0; i < firstCells.size(); ++i) EXPECT_EQ(firstCells[i], view->cellList()[i].get());
  const auto& cell = view->cellList()[0];
  EXPECT_EQ(&root->transform(), cell->transform().parent());
  EXPECT_EQ((Vector3{1, 1, 1}), cell->transform().localScale());
}

// The index is one above the cell it refills, so 1 fills Player_0, and it must be below the number
// of cells, which is why 3 does nothing here.
TEST_F(UIListViewTest, UpdateCellRefillsTheCellBeforeIndex) {
  Init(3);
  view->RefreshCells();
  filled.clear();
  view->UpdateCell(3);  // the cell count itself: nothing
  EXPECT_TRUE(filled.empty());
  view->UpdateCell(1);
  EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"Player_0", 0}}), filled);
  // Once disposed, the view fills nothing on a refresh, although it was set up for three cells.
  view->DisposeAll();
  filled.clear();
  view->RefreshCells();
  EXPECT_TRUE(filled.empty());
}

TEST_F(UIListViewTest, TogglesJoinTheGroupSwitchedOffWithoutEvents) {
  Init(2);
  view->RefreshCells();
  auto* toggle = view->cellList()[1]->GetComponent<Toggle>();
  ASSERT_NE(nullptr, toggle);
  EXPECT_EQ(view->group(), toggle->group());
  // Switched on before the listener is added, so that the counter sees only what the refresh does.
  toggle->SetIsOn(true);
  int changes = 0;
  toggle->onValueChanged.Add(Callback<bool>::FromFunction([&](bool) { ++changes; }));
  view->RefreshCells();
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(0, changes);
  EXPECT_EQ(2, view->GetTriggerType());
  EXPECT_TRUE(view->IsCellNull());
}

// A 100 x 100 scroll view, clamped, wheel sensitivity 7, over a content of two 40 x 40 columns with
// 10 between rows, fitted to its rows; the list view sits on the content.
const char* kScrollList = R"({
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
        {"type": "GridLayoutGroup", "fields": {"cellSize": {"x": 40, "y": 40}, "spacing": {"x": 10, "y": 10},
                                               "constraint": 1, "constraintCount": 2}},
        {"type": "ContentSizeFitter", "fields": {"verticalFit": 2}},
        {"type": "UIListView"}
      ]}]
  }]
})";

// Six cells in two columns make three rows, 140 high in a view of 100, which leaves 40 to scroll.
// The content hangs from its top edge, so a positive anchoredPosition.y means scrolled down.
TEST_F(UIListViewTest, ScrollsOverItsCellsAndFollowsTheirCount) {
  // The JSON names its components by type, UIListView among them, so they are registered before it
  // is instantiated.
  ui::RegisterUiFrameworkComponents();
  auto* events = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
  SceneObject* window = SceneFile::Instantiate(nlohmann::json::parse(kScrollList));
  ASSERT_NE(nullptr, window);
  auto* scroll = window->transform().Find("List")->sceneObject().GetComponent<ScrollRect>();
  RectTransform& content = *scroll->content;
  auto* list = content.sceneObject().GetComponent<UIListView>();
  ASSERT_NE(nullptr, list);
  auto* cell = SceneObject::Create("CellTemplate");
  // The clones need a RectTransform for the grid to place them and for the test to read their
  // canvasRect.
  cell->AddComponent<RectTransform>();
  // The return and init callbacks are null here, and the later shrink to two cells runs without
  // them too.
  list->InitLoop("Row", cell, 6, UIListView::FillCallback::FromFunction([this](SceneObject* c, int n) {
                   filled.emplace_back(c->name(), n);
                 }),
                 nullptr, nullptr);
  list->RefreshCells();
  // Sizes and positions are read after a frame, once the grid and the fitter have run.
  Step();
  EXPECT_FLOAT_EQ(140, content.rect().height);  // 3 rows of 40 and 2 gaps of 10
  // The fourth cell: second column of the second row, 90 below the top at 100.
  ExpectRect({50, 10, 40, 40}, list->cellList()[3]->GetComponent<RectTransform>()->canvasRect());

  // The offset is the wheel delta times the sensitivity with its sign turned: 3 x 7 = 21.
  events->Scroll({50, 50}, {0, -3});  // 21 down, inside the 40 it can go
  Step();
  EXPECT_FLOAT_EQ(21, content.anchoredPosition.y);
  // 30 x 7 = 210 more would go far past the end.
  events->Scroll({50, 50}, {0, -30});
  Step();
  EXPECT_FLOAT_EQ(40, content.anchoredPosition.y) << "clamped at the list's end";

  list->totalCount = 2;  // one row left: shorter than the view
  list->RefreshCells();
  // Four of the six cells are hidden now and must drop out of the grid, so that the fitter shrinks
  // the content from 140 to a single row of 40.
  Step(2);
  EXPECT_FLOAT_EQ(40, content.rect().height);
  events->Scroll({50, 50}, {0, -3});
  Step();
  EXPECT_FLOAT_EQ(0, content.anchoredPosition.y) << "nothing to scroll over: back at the top";
  EXPECT_EQ(2, int(std::count_if(list->cellList().begin(), list->cellList().end(),
                                 [](const auto& c) { return c->activeSelf(); })));
}

}  // namespace
}  // namespace skiff::test
