/*
 * Sizes and places UI rectangles once a frame. The first enabled controller's LateUpdate calls
 * RebuildAll, which gathers the topmost object above each enabled controller plus the marked rects
 * and rebuilds those trees, x first and then y. On an axis, size fitters run from the deepest up,
 * asking LayoutUtility what their own object wants; groups then run from the root down, writing
 * anchors, sizes and positions into their children. Axis 0 is x and axis 1 is y throughout, and
 * positions count from the left or top edge until SetChildAlongAxis turns them into anchored ones.
 */
#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/RectTransform.h"

namespace skiff::engine {

namespace {
float& On(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float On(const Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
// A negative value means not set; zero is a real setting and wins over the fallback.
float Or(float set, float fallback) { return set >= 0 ? set : fallback; }

std::vector<Ref<LayoutController>>& EnabledControllers() {
  static std::vector<Ref<LayoutController>> controllers;
  return controllers;
}
std::vector<Ref<RectTransform>>& MarkedRoots() {
  static std::vector<Ref<RectTransform>> roots;
  return roots;
}

// Controllers of the subtree, depth first, parents before children.
void Collect(SceneObject& object, std::vector<LayoutController*>& found) {
  if (!object.activeInHierarchy()) return;
  for (const auto& c : object.components())
    if (auto* controller = dynamic_cast<LayoutController*>(c.get()); controller && controller->isActiveAndEnabled())
      found.push_back(controller);
  for (Transform* child : object.transform().children()) Collect(child->sceneObject(), found);
}

void RunAxis(const std::vector<LayoutController*>& controllers, int axis) {
  auto call = [axis](LayoutController* c) {
    if (axis == 0) c->SetLayoutHorizontal();
    else c->SetLayoutVertical();
  };
  // Fitters answer from their children, so the deepest first; groups place from the root down.
  for (auto it = controllers.rbegin(); it != controllers.rend(); ++it)
    if (dynamic_cast<ContentSizeFitter*>(*it)) call(*it);
  // Root down because a group reads its own rect, which the group above may just have resized.
  // Running after the fitters, a parent that controls sizes overrides a fitter on its child.
  for (LayoutController* c : controllers)
    if (dynamic_cast<LayoutGroup*>(c)) call(c);
}

void Rebuild(SceneObject& root) {
  std::vector<LayoutController*> controllers;
  Collect(root, controllers);
  // Widths must be settled before heights: a flexible grid derives its row count from its current
  // width.
  RunAxis(controllers, 0);
  RunAxis(controllers, 1);
}

// The outermost object above start (start itself at the top).
SceneObject& TopOf(SceneObject& start) {
  SceneObject* top = &start;
  while (top->parent() != nullptr) top = top->parent();
  return *top;
}
}  // namespace

// The first enabled group gives the base figures, then an enabled LayoutElement overrides them one
// by one. If the group prefers 120 and the element sets preferredWidth 80 with minWidth -1, the
// result prefers 80 and keeps the group's minimum.
LayoutSizes LayoutUtility::GetSizes(const RectTransform& rect, int axis) {
  LayoutSizes sizes;
  for (const auto& c : rect.sceneObject().components()) {
    if (auto* group = dynamic_cast<LayoutGroup*>(c.get()); group && group->isActiveAndEnabled()) {
      sizes = group->GetSizes(axis);
      break;
    }
  }
  if (auto* element = rect.sceneObject().GetComponent<LayoutElement>(); element && element->isActiveAndEnabled()) {
    sizes.min = Or(axis == 0 ? element->minWidth : element->minHeight, sizes.min);
    sizes.preferred = Or(axis == 0 ? element->preferredWidth : element->preferredHeight, sizes.preferred);
    sizes.flexible = Or(axis == 0 ? element->flexibleWidth : element->flexibleHeight, sizes.flexible);
  }
  return sizes;
}

void LayoutController::OnEnable() {
  // Removing itself first keeps one entry per controller, and dead entries go along with it. A
  // controller enabled again joins at the end, behind the others.
  std::erase_if(EnabledControllers(), [this](const Ref<LayoutController>& c) { return !c || c.get() == this; });
  EnabledControllers().emplace_back(this);
}

void LayoutController::OnDisable() {
  std::erase_if(EnabledControllers(), [this](const Ref<LayoutController>& c) { return !c || c.get() == this; });
}

// The controller enabled first runs the frame's pass, so it runs once a frame with no frame
// bookkeeping that could outlive an engine reset.
void LayoutController::LateUpdate() {
  for (const auto& c : EnabledControllers())
    if (c) {
      if (c.get() == this) LayoutRebuilder::RebuildAll();
      return;
    }
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& layoutRoot) { Rebuild(layoutRoot.sceneObject()); }

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform& layoutRoot) { MarkedRoots().emplace_back(&layoutRoot); }

void LayoutRebuilder::RebuildAll() {
  std::vector<Ref<SceneObject>> roots;
  auto addRoot = [&roots](SceneObject& o) {
    // Compares objects, not trees, so a marked rect inside a tree already listed is rebuilt again
    // after it.
    if (std::none_of(roots.begin(), roots.end(), [&](const Ref<SceneObject>& r) { return r.get() == &o; }))
      roots.emplace_back(&o);
  };
  for (const auto& c : std::vector(EnabledControllers()))
    if (c) addRoot(TopOf(c->sceneObject()));
  std::vector<Ref<RectTransform>> marked;
  // Emptied by the swap before any rebuild, so a mark made during the pass waits for the next one.
  marked.swap(MarkedRoots());
  for (const auto& m : marked)
    if (m) addRoot(m->sceneObject());
  for (const auto& root : roots)
    if (root) Rebuild(*root);
}

RectTransform& LayoutGroup::rect() const { return RectTransform::Of(sceneObject()); }

std::vector<RectTransform*> LayoutGroup::LayoutChildren() const {
  std::vector<RectTransform*> children;
  for (Transform* t : sceneObject().transform().children()) {
    SceneObject& child = t->sceneObject();
    if (!child.activeInHierarchy()) continue;
    auto* rt = child.GetComponent<RectTransform>();
    if (rt == nullptr) continue;
    if (auto* element = child.GetComponent<LayoutElement>();
        element && element->isActiveAndEnabled() && element->ignoreLayout)
      continue;
    children.push_back(rt);
  }
  return children;
}

float LayoutGroup::AlignmentOnAxis(int axis) const {
  const int a = static_cast<int>(childAlignment);  // rows of three: upper, middle, lower
  // Value 5 is row 1, column 2: 1.0 on x, the right edge, and 0.5 on y, the middle.
  return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

float LayoutGroup::CurrentSize(const RectTransform& child, int axis) { return On(child.rect().size(), axis); }

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) {
  // Read before the anchors change, because the current size comes from the child's rect.
  if (size < 0) size = CurrentSize(child, axis);
  On(child.anchorMin, axis) = axis == 0 ? 0.0f : 1.0f;
  On(child.anchorMax, axis) = axis == 0 ? 0.0f : 1.0f;
  On(child.sizeDelta, axis) = size;
  const float pivot = On(child.pivot, axis);
  // Anchored y grows upward, hence the minus. At pos 10, size 40 and pivot 0.5, x becomes 30 and y
  // becomes -30.
  On(child.anchoredPosition, axis) = axis == 0 ? pos + size * pivot : -pos - size * (1.0f - pivot);
}

LayoutSizes HorizontalOrVerticalLayoutGroup::ChildSizes(const RectTransform& child, int axis) const {
  const bool control = axis == 0 ? childControlWidth : childControlHeight;
  const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  LayoutSizes s;
  if (control) {
    s = LayoutUtility::GetSizes(child, axis);
    s.preferred = std::max(s.min, s.preferred);
  } else {
    // An uncontrolled child is taken at its present size; flexible room can then widen its slot,
    // not the child itself.
    s.min = s.preferred = CurrentSize(child, axis);
    s.flexible = 0;
  }
  if (expand) s.flexible = std::max(s.flexible, 1.0f);
  return s;
}

LayoutSizes HorizontalOrVerticalLayoutGroup::GetSizes(int axis) const {
  const auto children = LayoutChildren();
  const float pad = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  // True when the axis is the direction the children run in, where sizes add up; across it the
  // largest child decides. Preferred widths 50 and 70 in a row with spacing 10 and padding 5 + 5
  // give 140.
  const bool along = (axis == 1) == vertical_;
  LayoutSizes total;
  for (const RectTransform* child : children) {
    const LayoutSizes s = ChildSizes(*child, axis);
    if (along) {
      total.min += s.min;
      total.preferred += s.preferred;
      total.flexible += s.flexible;
    } else {
      total.min = std::max(total.min, s.min);
      total.preferred = std::max(total.preferred, s.preferred);
      total.flexible = std::max(total.flexible, s.flexible);
    }
  }
  if (along && children.size() > 1) {
    const float gaps = spacing * static_cast<float>(children.size() - 1);
    total.min += gaps;
    total.preferred += gaps;
  }
  total.min += pad;
  total.preferred += pad;
  return total;
}

void HorizontalOrVerticalLayoutGroup::Place(int axis) {
  const auto children = LayoutChildren();
  // The full size, padding included, because the totals from GetSizes include padding too.
  const float room = On(rect().rect().size(), axis);
  const float start = static_cast<float>(axis == 0 ? padding.left : padding.top);
  const float inner = room - static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  const bool control = axis == 0 ? childControlWidth : childControlHeight;
  const float align = AlignmentOnAxis(axis);

  if ((axis == 1) != vertical_) {
    for (RectTransform* child : children) {
      const LayoutSizes s = ChildSizes(*child, axis);
      // Across the line a controlled child with flexible room fills the inner space, while others
      // stop at preferred. With inner 100, preferred 60 and centre alignment, the child sits 20
      // past the padding.
      const float size =
          control ? Mathf::Clamp(inner, s.min, s.flexible > 0 ? inner : s.preferred) : CurrentSize(*child, axis);
      SetChildAlongAxis(*child, axis, start + (inner - size) * align, control ? size : -1);
    }
    return;
  }

  const LayoutSizes total = GetSizes(axis);
  float pos = start;
  // Spare room shifts the whole line only when no child is flexible; otherwise perFlexible hands
  // it out.
  if (total.flexible == 0 && total.preferred < room) pos += (room - total.preferred) * align;
  // How far the children can grow from min to preferred. With a room of 100, a total min of 60 and
  // a total preferred of 140, t is 0.5; below the min it is 0 and the line overruns the rect.
  // Equal totals would divide by zero, so they take 1.
  const float t =
      total.preferred == total.min ? 1.0f : Mathf::Clamp01((room - total.min) / (total.preferred - total.min));
  const float perFlexible =
      room > total.preferred && total.flexible > 0 ? (room - total.preferred) / total.flexible : 0.0f;
  for (RectTransform* child : children) {
    const LayoutSizes s = ChildSizes(*child, axis);
    const float slot = Mathf::Lerp(s.min, s.preferred, t) + s.flexible * perFlexible;
    if (control) {
      SetChildAlongAxis(*child, axis, pos, slot);
    } else {
      const float own = CurrentSize(*child, axis);
      SetChildAlongAxis(*child, axis, pos + (slot - own) * align);
    }
    pos += slot + spacing;
  }
}

void GridLayoutGroup::CellCounts(int count, int& columns, int& rows) const {
  const int fixed = std::max(1, constraintCount);
  const Vector2 size = rect().rect().size();
  // n cells need n * cell + (n - 1) * gap, so one gap is added to the room before dividing. Room
  // 320, padding 20, cell 90 and gap 15 give 315 / 105 = 3; the 0.001 keeps rounding from turning
  // an exact fit into 2.
  auto fitting = [](float room, int pad, float cell, float gap) {
    return std::max(1, Mathf::FloorToInt((room - static_cast<float>(pad) + gap + 0.001f) / (cell + gap)));
  };
  if (constraint == Constraint::FixedColumnCount) {
    columns = fixed;
    rows = std::max(1, Mathf::CeilToInt(static_cast<float>(count) / static_cast<float>(columns)));
  } else if (constraint == Constraint::FixedRowCount) {
    rows = fixed;
    columns = std::max(1, Mathf::CeilToInt(static_cast<float>(count) / static_cast<float>(rows)));
  } else {
    columns = fitting(size.x, padding.horizontal(), cellSize.x, spacing.x);
    rows = fitting(size.y, padding.vertical(), cellSize.y, spacing.y);
  }
}

LayoutSizes GridLayoutGroup::GetSizes(int axis) const {
  const int count = static_cast<int>(LayoutChildren().size());
  int columns = 1, rows = 1;
  if (constraint == Constraint::Flexible) {
    // A free grid wants to be square and can shrink to one column; its height follows its width.
    columns = std::max(1, Mathf::CeilToInt(std::sqrt(static_cast<float>(count))));
    int fitColumns = 1, unusedRows = 1;
    // Height is asked for with the columns that fit the current width, not with the square count
    // above.
    CellCounts(count, fitColumns, unusedRows);
    rows = std::max(1, Mathf::CeilToInt(static_cast<float>(count) / static_cast<float>(fitColumns)));
  } else {
    CellCounts(count, columns, rows);
  }
  const int cells = axis == 0 ? columns : rows;
  LayoutSizes s;
  s.preferred = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical()) +
                static_cast<float>(cells) * On(cellSize, axis) + static_cast<float>(cells - 1) * On(spacing, axis);
  s.min = axis == 0 && constraint == Constraint::Flexible ? static_cast<float>(padding.horizontal()) + cellSize.x
                                                          : s.preferred;
  return s;
}

// A cell's place on both axes depends on the cell counts alone, so both passes place fully.
void GridLayoutGroup::SetLayoutHorizontal() { SetLayoutVertical(); }

void GridLayoutGroup::SetLayoutVertical() {
  const auto children = LayoutChildren();
  const int count = static_cast<int>(children.size());
  if (count == 0) return;
  int columns = 1, rows = 1;
  CellCounts(count, columns, rows);
  const bool rowsFirst = startAxis == Axis::Horizontal;
  const int perLine = rowsFirst ? columns : rows;
  const int lines = Mathf::CeilToInt(static_cast<float>(count) / static_cast<float>(perLine));
  // The block to align spans the occupied cells: two children filling rows first in a grid five
  // columns wide are centred as two columns.
  const int usedColumns = rowsFirst ? std::min(columns, count) : lines;
  const int usedRows = rowsFirst ? lines : std::min(rows, count);

  const Vector2 size = rect().rect().size();
  const Vector2 used{static_cast<float>(usedColumns) * cellSize.x + static_cast<float>(usedColumns - 1) * spacing.x,
                     static_cast<float>(usedRows) * cellSize.y + static_cast<float>(usedRows - 1) * spacing.y};
  const Vector2 inner{size.x - static_cast<float>(padding.horizontal()),
                      size.y - static_cast<float>(padding.vertical())};
  const Vector2 origin{static_cast<float>(padding.left) + (inner.x - used.x) * AlignmentOnAxis(0),
                       static_cast<float>(padding.top) + (inner.y - used.y) * AlignmentOnAxis(1)};
  const int corner = static_cast<int>(startCorner);
  for (int i = 0; i < count; ++i) {
    int column = rowsFirst ? i % perLine : i / perLine;
    int row = rowsFirst ? i / perLine : i % perLine;
    // Odd corners mirror the columns, and corners 2 and 3 the rows, within the used block: corner
    // 1 with three used columns puts child 0 in column 2.
    if (corner % 2 == 1) column = usedColumns - 1 - column;
    if (corner / 2 == 1) row = usedRows - 1 - row;
    SetChildAlongAxis(*children[static_cast<std::size_t>(i)], 0,
                      origin.x + (cellSize.x + spacing.x) * static_cast<float>(column), cellSize.x);
    SetChildAlongAxis(*children[static_cast<std::size_t>(i)], 1,
                      origin.y + (cellSize.y + spacing.y) * static_cast<float>(row), cellSize.y);
  }
}

void ContentSizeFitter::Fit(int axis) {
  const FitMode mode = axis == 0 ? horizontalFit : verticalFit;
  if (mode == FitMode::Unconstrained) return;
  RectTransform& own = RectTransform::Of(sceneObject());
  const LayoutSizes wants = LayoutUtility::GetSizes(own, axis);
  // Any mode but MinSize takes the preferred size here, as Unconstrained has already returned.
  own.SetSizeWithCurrentAnchors(axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical,
                                mode == FitMode::MinSize ? wants.min : wants.preferred);
}

}  // namespace skiff::engine
