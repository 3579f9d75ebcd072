// Layout groups place their children at rectangles computed by hand from the rules in
// Layout.h: padding, spacing, alignment, control of the children's sizes, forced expansion,
// shrinking between minimum and preferred sizes; grids by constraint, corner and axis; fitters;
// and the once-a-frame pass.
#include "engine/ui/Layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

struct ChildWants {
  Vector2 ownSize;      // its size when the group does not control it
  Vector2 min{-1, -1};  // LayoutElement values, -1 for unset
  Vector2 preferred{-1, -1};
};
// Where a child must end up: left, distance from the group's top, width, height.
struct Placed {
  float x, top, width, height;
};
struct RowCase {
  std::string name;
  bool vertical;
  Vector2 groupSize;
  RectOffset padding;
  float spacing;
  TextAnchor alignment;
  bool controlWidth, controlHeight, expandWidth, expandHeight;
  std::vector<ChildWants> children;
  std::vector<Placed> expected;
};

class LayoutTest : public UiTest {
 protected:
  RectTransform* Group(Vector2 size) {
    return MakeRect(&MakeCanvas("Canvas")->sceneObject(), "Group", {0, 0, size.x, size.y});
  }
  static RectTransform* Child(RectTransform* group, int i, const ChildWants& wants) {
    RectTransform* child =
        MakeRect(&group->sceneObject(), "C" + std::to_string(i), {0, 0, wants.ownSize.x, wants.ownSize.y});
    if (wants.min.x >= 0 || wants.min.y >= 0 || wants.preferred.x >= 0 || wants.preferred.y >= 0) {
      auto* e = child->sceneObject().AddComponent<LayoutElement>();
      e->minWidth = wants.min.x;
      e->minHeight = wants.min.y;
      e->preferredWidth = wants.preferred.x;
      e->preferredHeight = wants.preferred.y;
    }
    return child;
  }
  static void ExpectPlaced(const std::vector<Placed>& expected, const std::vector<RectTransform*>& children,
                           float groupHeight) {
    ASSERT_EQ(expected.size(), children.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE("child " + std::to_string(i));
      const Placed& p = expected[i];
      ExpectRect({p.x, groupHeight - p.top - p.height, p.width, p.height}, children[i]->canvasRect());
    }
  }
};

class RowsAndColumns : public LayoutTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(RowsAndColumns, PlaceTheirChildrenAtTheHandComputedRectangles) {
  const RowCase c = GetParam();
  RectTransform* group = Group(c.groupSize);
  HorizontalOrVerticalLayoutGroup* layout = nullptr;
  if (c.vertical) layout = group->sceneObject().AddComponent<VerticalLayoutGroup>();
  else layout = group->sceneObject().AddComponent<HorizontalLayoutGroup>();
  layout->padding = c.padding;
  layout->spacing = c.spacing;
  layout->childAlignment = c.alignment;
  layout->childControlWidth = c.controlWidth;
  layout->childControlHeight = c.controlHeight;
  layout->childForceExpandWidth = c.expandWidth;
  layout->childForceExpandHeight = c.expandHeight;
  std::vector<RectTransform*> children;
  for (std::size_t i = 0; i < c.children.size(); ++i)
    children.push_back(Child(group, static_cast<int>(i), c.children[i]));
  LayoutRebuilder::ForceRebuildLayoutImmediate(*group);
  ExpectPlaced(c.expected, children, c.groupSize.y);
}

// Two children wanting 100 x 50 and 50 x 30 in a 400 x 100 row with padding (10, 20, 5, 15)
// and spacing 10: preferred length 10 + 100 + 10 + 50 + 20 = 190, inner height 80.
const std::vector<ChildWants> kTwo = {{{0, 0}, {0, 0}, {100, 50}}, {{0, 0}, {0, 0}, {50, 30}}};
const RectOffset kPad{10, 20, 5, 15};

INSTANTIATE_TEST_SUITE_P(
    Cases, RowsAndColumns,
    ::testing::Values(
        // At the preferred sizes from the top-left corner.
        RowCase{"RowUpperLeft",
                false,
                {400, 100},
                kPad,
                10,
                TextAnchor::UpperLeft,
                true,
                true,
                false,
                false,
                kTwo,
                {{10, 5, 100, 50}, {120, 5, 50, 30}}},
        // The 210 left over split by the alignment: 105 before; across, (80 - h) / 2 below the padding.
        RowCase{"RowMiddleCenter",
                false,
                {400, 100},
                kPad,
                10,
                TextAnchor::MiddleCenter,
                true,
                true,
                false,
                false,
                kTwo,
                {{115, 20, 100, 50}, {225, 30, 50, 30}}},
        // Forced expansion shares the 210 evenly: 100 + 105 and 50 + 105.
        RowCase{"RowExpandWidth",
                false,
                {400, 100},
                kPad,
                10,
                TextAnchor::UpperLeft,
                true,
                true,
                true,
                false,
                kTwo,
                {{10, 5, 205, 50}, {225, 5, 155, 30}}},
        // Expanded height fills the inner 80.
        RowCase{"RowExpandHeight",
                false,
                {400, 100},
                kPad,
                10,
                TextAnchor::UpperLeft,
                true,
                true,
                false,
                true,
                kTwo,
                {{10, 5, 100, 80}, {120, 5, 50, 80}}},
        // 100 wide: minimum length 70, preferred 190, t = 30 / 120 = 0.25: widths 20 + 80 t and 10 + 40 t.
        RowCase{"RowShrinks",
                false,
                {100, 100},
                kPad,
                10,
                TextAnchor::UpperLeft,
                true,
                true,
                false,
                false,
                {{{0, 0}, {20, 0}, {100, 50}}, {{0, 0}, {10, 0}, {50, 30}}},
                {{10, 5, 40, 50}, {60, 5, 20, 30}}},
        // Sizes left alone (60 x 40, 30 x 20): only moved, to the lower right.
        RowCase{"RowUncontrolledLowerRight",
                false,
                {400, 100},
                kPad,
                10,
                TextAnchor::LowerRight,
                false,
                false,
                false,
                false,
                {{{60, 40}}, {{30, 20}}},
                {{280, 45, 60, 40}, {350, 65, 30, 20}}},
        // A column: heights 50 and 70 from the top padding 20 with spacing 5; widths expand to 180.
        RowCase{"ColumnExpandWidth",
                true,
                {200, 300},
                {10, 10, 20, 0},
                5,
                TextAnchor::UpperLeft,
                true,
                true,
                true,
                false,
                {{{0, 0}, {0, 0}, {80, 50}}, {{0, 0}, {0, 0}, {100, 70}}},
                {{10, 20, 180, 50}, {10, 75, 180, 70}}},
        // The same column centred, nothing expanded: 300 - 145 = 155 left, 77.5 above.
        RowCase{"ColumnMiddleCenter",
                true,
                {200, 300},
                {10, 10, 20, 0},
                5,
                TextAnchor::MiddleCenter,
                true,
                true,
                false,
                false,
                {{{0, 0}, {0, 0}, {80, 50}}, {{0, 0}, {0, 0}, {100, 70}}},
                {{60, 97.5f, 80, 50}, {50, 152.5f, 100, 70}}}),
    [](const auto& info) { return info.param.name; });

struct GridCase {
  std::string name;
  GridLayoutGroup::Constraint constraint;
  int constraintCount;
  GridLayoutGroup::Corner corner;
  GridLayoutGroup::Axis axis;
  TextAnchor alignment;
  std::vector<Placed> expected;
};
class Grids : public LayoutTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(Grids, FillCellsByConstraintCornerAndAxis) {
  const GridCase c = GetParam();
  RectTransform* group = Group({300, 300});
  auto* grid = group->sceneObject().AddComponent<GridLayoutGroup>();
  grid->cellSize = {80, 50};
  grid->spacing = {10, 5};
  grid->padding = {10, 10, 10, 10};
  grid->constraint = c.constraint;
  grid->constraintCount = c.constraintCount;
  grid->startCorner = c.corner;
  grid->startAxis = c.axis;
  grid->childAlignment = c.alignment;
  std::vector<RectTransform*> children;
  for (int i = 0; i < 5; ++i) children.push_back(Child(group, i, {{10, 10}}));
  LayoutRebuilder::ForceRebuildLayoutImmediate(*group);
  ExpectPlaced(c.expected, children, 300);
}

// 300 x 300, padding 10, cells 80 x 50 with spacing (10, 5): a column step of 90, a row step of 55.
INSTANTIATE_TEST_SUITE_P(
    Cases, Grids,
    ::testing::Values(
        // Flexible: floor((280 + 10) / 90) = 3 columns, rows filled first.
        GridCase{"FlexibleRowsFirst",
                 GridLayoutGroup::Constraint::Flexible,
                 0,
                 GridLayoutGroup::Corner::UpperLeft,
                 GridLayoutGroup::Axis::Horizontal,
                 TextAnchor::UpperLeft,
                 {{10, 10, 80, 50}, {100, 10, 80, 50}, {190, 10, 80, 50}, {10, 65, 80, 50}, {100, 65, 80, 50}}},
        // Two columns, three rows, from the lower right, the 170 x 160 block centred at (65, 70).
        GridCase{"TwoColumnsFromLowerRightCentred",
                 GridLayoutGroup::Constraint::FixedColumnCount,
                 2,
                 GridLayoutGroup::Corner::LowerRight,
                 GridLayoutGroup::Axis::Horizontal,
                 TextAnchor::MiddleCenter,
                 {{155, 180, 80, 50}, {65, 180, 80, 50}, {155, 125, 80, 50}, {65, 125, 80, 50}, {155, 70, 80, 50}}},
        // Two rows filled column by column: three columns.
        GridCase{"TwoRowsColumnsFirst",
                 GridLayoutGroup::Constraint::FixedRowCount,
                 2,
                 GridLayoutGroup::Corner::UpperLeft,
                 GridLayoutGroup::Axis::Vertical,
                 TextAnchor::UpperLeft,
                 {{10, 10, 80, 50}, {10, 65, 80, 50}, {100, 10, 80, 50}, {100, 65, 80, 50}, {190, 10, 80, 50}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(LayoutTest, AFitterSizesAColumnToWhatItsChildrenWantAndTheFramePassLaysItOut) {
  RectTransform* column = Group({200, 10});
  auto* layout = column->sceneObject().AddComponent<VerticalLayoutGroup>();
  layout->padding = {0, 0, 20, 0};
  layout->spacing = 5;
  layout->childForceExpandHeight = false;
  auto* fitter = column->sceneObject().AddComponent<ContentSizeFitter>();
  fitter->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  std::vector<RectTransform*> children{Child(column, 0, {{0, 0}, {0, 0}, {80, 50}}),
                                       Child(column, 1, {{0, 0}, {0, 0}, {100, 70}})};
  Step();                                       // no explicit rebuild: the frame's pass
  EXPECT_FLOAT_EQ(145, column->rect().height);  // 20 + 50 + 5 + 70
  ExpectPlaced({{0, 20, 200, 50}, {0, 75, 200, 70}}, children, 145);

  children.push_back(Child(column, 2, {{0, 0}, {0, 0}, {10, 30}}));
  Step();
  EXPECT_FLOAT_EQ(180, column->rect().height) << "a child added later is laid out in the next frame";
}

TEST_F(LayoutTest, ANestedGroupAnswersForItsChildrenAndLaysOutInsideItsSlot) {
  RectTransform* row = Group({400, 100});
  auto* outer = row->sceneObject().AddComponent<HorizontalLayoutGroup>();
  outer->childForceExpandWidth = false;
  outer->childForceExpandHeight = true;
  RectTransform* inner = MakeRect(&row->sceneObject(), "Inner", {0, 0, 10, 10});
  auto* column = inner->sceneObject().AddComponent<VerticalLayoutGroup>();
  column->childForceExpandHeight = false;
  column->childForceExpandWidth = false;  // forced expansion would make the column flexible
  RectTransform* a = Child(inner, 0, {{0, 0}, {0, 0}, {120, 40}});
  RectTransform* last = Child(row, 1, {{0, 0}, {0, 0}, {60, 20}});
  LayoutRebuilder::ForceRebuildLayoutImmediate(*row);
  ExpectRect({0, 0, 120, 100}, inner->canvasRect());  // as wide as its widest child wants
  ExpectRect({0, 60, 120, 40}, a->canvasRect());
  ExpectRect({120, 0, 60, 100}, last->canvasRect());
}

TEST_F(LayoutTest, IgnoredAndInactiveChildrenTakeNoPlace) {
  RectTransform* row = Group({400, 100});
  auto* layout = row->sceneObject().AddComponent<HorizontalLayoutGroup>();
  layout->childForceExpandWidth = false;
  RectTransform* a = Child(row, 0, {{0, 0}, {0, 0}, {50, 50}});
  RectTransform* ignored = Child(row, 1, {{70, 50}, {0, 0}, {70, 50}});
  ignored->sceneObject().GetComponent<LayoutElement>()->ignoreLayout = true;
  RectTransform* hidden = Child(row, 2, {{0, 0}, {0, 0}, {70, 50}});
  hidden->sceneObject().SetActive(false);
  RectTransform* b = Child(row, 3, {{0, 0}, {0, 0}, {30, 50}});
  LayoutRebuilder::ForceRebuildLayoutImmediate(*row);
  EXPECT_FLOAT_EQ(0, a->canvasRect().x);
  EXPECT_FLOAT_EQ(50, b->canvasRect().x);
  ExpectRect({0, 0, 70, 50}, ignored->canvasRect());  // where it was
}

}  // namespace
}  // namespace skiff::test
