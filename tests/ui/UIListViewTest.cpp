// The list view by steps: refreshes growing and shrinking the count, the fill callback's numbers,
// the return callback's values for hidden cells (last first), cell names, reuse of hidden cells,
// UpdateCell's bounds, and toggles reset into the view's group.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/ui/Toggle.h"
#include "engine/ui/UiComponents.h"
#include "tests/engine/ui/UiFixture.h"
#include "ui/UIListView.h"

namespace skiff::test {
using namespace skiff::engine;
using skiff::ui::UIListView;
namespace {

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
    root->AddComponent<ToggleGroup>()->allowSwitchOff = true;
    view = root->AddComponent<UIListView>();
    cellTemplate = SceneObject::Create("Cell");
    cellTemplate->AddComponent<Toggle>();
    cellTemplate->transform().SetLocalScale({3, 3, 3});
  }
  void Init(int count) {
    view->InitLoop("Player", cellTemplate, count,
                   UIListView::FillCallback::FromFunction(
                       [this](SceneObject* cell, int n) { filled.emplace_back(cell->name(), n); }),
                   UIListView::ReturnCallback::FromFunction([this](int i) { returned.push_back(i); }),
                   Callback<>::FromFunction([this] { ++inits; }));
  }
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
      for (const auto& c : view->cellList()) firstCells.push_back(c.get());
    }
  }
  for (std::size_t i = 0; i < firstCells.size(); ++i) EXPECT_EQ(firstCells[i], view->cellList()[i].get());
  const auto& cell = view->cellList()[0];
  EXPECT_EQ(&root->transform(), cell->transform().parent());
  EXPECT_EQ((Vector3{1, 1, 1}), cell->transform().localScale());
}

TEST_F(UIListViewTest, UpdateCellRefillsTheCellBeforeIndex) {
  Init(3);
  view->RefreshCells();
  filled.clear();
  view->UpdateCell(3);  // the cell count itself: nothing
  EXPECT_TRUE(filled.empty());
  view->UpdateCell(1);
  EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"Player_0", 0}}), filled);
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
  toggle->SetIsOn(true);
  int changes = 0;
  toggle->onValueChanged.Add(Callback<bool>::FromFunction([&](bool) { ++changes; }));
  view->RefreshCells();
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(0, changes);
  EXPECT_EQ(2, view->GetTriggerType());
  EXPECT_TRUE(view->IsCellNull());
}

}  // namespace
}  // namespace skiff::test
