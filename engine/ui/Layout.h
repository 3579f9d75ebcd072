// Automatic layout: layout elements say what size a child wants, layout groups place their
// children in a row, a column or a grid, content size fitters size an object to what its
// children want, and the layout rebuilder runs it all.
//
// What a child wants, per axis: a minimum, a preferred and a flexible size (the share of any
// room left over). A LayoutElement's values win where set (>= 0); otherwise a layout group on
// the child answers for it (the sums below), otherwise all three are 0.
//
// Rows and columns (distances from the group's left or top edge, inside the padding):
//   main axis: minimum M = sum(min), preferred P = sum(max(min, preferred)), flexible F = sum(flex),
//     each plus padding and the spacing between children; child i gets
//     size_i = lerp(min_i, pref_i, t) + flex_i * (room - P) / F   (the second term only when room > P, F > 0)
//     with t = clamp01((room - M) / (P - M)) (1 when P = M), placed one after another with the
//     spacing; when nothing is flexible the run starts at padding + (room - used) * alignment.
//   cross axis: size = clamp(inner, min, flex > 0 ? inner : preferred), placed at
//     padding + (inner - size) * alignment; inner = room - padding.
//   alignment: 0 left/top, 0.5 centre/middle, 1 right/bottom. childForceExpand raises a
//   child's flexible size to at least 1; without childControl the child keeps its size (it is
//   then its min and preferred) and only moves, aligned within what its slot would have been.
// Grid: cells of cellSize with spacing, filling rows (startAxis Horizontal) or columns from the
//   start corner; the columns are constraintCount (FixedColumnCount), or rows (FixedRowCount),
//   or as many as fit the inner width (Flexible, at least 1); the block of used cells is aligned
//   inside the padding like a single child.
// A placed child is anchored at the group's top-left corner (anchors (0, 1)), so its
// anchoredPosition and sizeDelta say where it is.
//
// When it runs: every layout group and fitter is laid out once a frame after the updates
// (in the LateUpdate of the one enabled first), widths before heights, each tree from its root: fitters
// bottom-up, then groups top-down, so a group sees its children's wants and places them, and a
// nested group lays out inside the size its parent gave it. ForceRebuildLayoutImmediate runs
// the same over one subtree at once, for code that reads the rectangles in the same frame.
// MarkLayoutForRebuild adds a subtree to the next pass; since that pass covers every tree
// with an enabled controller anyway, a mark is never needed for a change to show, and is
// there for code written to ask.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/ui/Graphic.h"

namespace skiff::engine {

class RectTransform;

struct RectOffset {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  int horizontal() const { return left + right; }
  int vertical() const { return top + bottom; }
  friend bool operator==(const RectOffset&, const RectOffset&) = default;
};

class LayoutElement : public Component {
 public:
  // The settings templates and Lua both name (see ScrollRect::Settings).
  template <class Builder>
  static decltype(auto) Settings(Builder&& fields) {
    return fields.Field("ignoreLayout", &LayoutElement::ignoreLayout)
        .Field("minWidth", &LayoutElement::minWidth)
        .Field("minHeight", &LayoutElement::minHeight)
        .Field("preferredWidth", &LayoutElement::preferredWidth)
        .Field("preferredHeight", &LayoutElement::preferredHeight)
        .Field("flexibleWidth", &LayoutElement::flexibleWidth)
        .Field("flexibleHeight", &LayoutElement::flexibleHeight);
  }
  bool ignoreLayout = false;
  float minWidth = -1;
  float minHeight = -1;
  float preferredWidth = -1;
  float preferredHeight = -1;
  float flexibleWidth = -1;
  float flexibleHeight = -1;
};

// Min, preferred and flexible size on one axis.
struct LayoutSizes {
  float min = 0;
  float preferred = 0;
  float flexible = 0;
};

class LayoutUtility {
 public:
  // What rect wants on axis (0 horizontal, 1 vertical), by the rules above.
  static LayoutSizes GetSizes(const RectTransform& rect, int axis);
  static float GetMinSize(const RectTransform& rect, int axis) { return GetSizes(rect, axis).min; }
  static float GetPreferredSize(const RectTransform& rect, int axis) { return GetSizes(rect, axis).preferred; }
  static float GetFlexibleSize(const RectTransform& rect, int axis) { return GetSizes(rect, axis).flexible; }
};

// A layout group or fitter: something the rebuilder runs, widths first.
class LayoutController : public Component {
 public:
  virtual void SetLayoutHorizontal() = 0;
  virtual void SetLayoutVertical() = 0;

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;
};

class LayoutGroup : public LayoutController {
 public:
  RectOffset padding;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  // What the group wants on axis, from its children (what a parent group or fitter reads).
  virtual LayoutSizes GetSizes(int axis) const = 0;

 protected:
  RectTransform& rect() const;
  // The active children that take part (no ignoreLayout), in sibling order.
  std::vector<RectTransform*> LayoutChildren() const;
  float AlignmentOnAxis(int axis) const;
  // Places child along axis: pos from the left (x) or top (y) edge; size < 0 keeps its size.
  static void SetChildAlongAxis(RectTransform& child, int axis, float pos, float size = -1);
  static float CurrentSize(const RectTransform& child, int axis);
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float spacing = 0;
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;
  bool childControlWidth = true;
  bool childControlHeight = true;

  LayoutSizes GetSizes(int axis) const override;
  void SetLayoutHorizontal() override { Place(0); }
  void SetLayoutVertical() override { Place(1); }

 protected:
  explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}

 private:
  LayoutSizes ChildSizes(const RectTransform& child, int axis) const;
  void Place(int axis);
  bool vertical_;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
};

class GridLayoutGroup : public LayoutGroup {
 public:
  enum class Corner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

  Corner startCorner = Corner::UpperLeft;
  Axis startAxis = Axis::Horizontal;
  Vector2 cellSize{100, 100};
  Vector2 spacing{0, 0};
  Constraint constraint = Constraint::Flexible;
  int constraintCount = 2;

  LayoutSizes GetSizes(int axis) const override;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;

 private:
  // Columns and rows the grid has for count children at its current width and height.
  void CellCounts(int count, int& columns, int& rows) const;
};

// Sizes its own object to what its layout group (or layout element) wants.
class ContentSizeFitter : public LayoutController {
 public:
  enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;

  void SetLayoutHorizontal() override { Fit(0); }
  void SetLayoutVertical() override { Fit(1); }

 private:
  void Fit(int axis);
};

class LayoutRebuilder {
 public:
  // Lays out the subtree of layoutRoot now.
  static void ForceRebuildLayoutImmediate(RectTransform& layoutRoot);
  // Lays out the subtree of layoutRoot in the next frame pass.
  static void MarkLayoutForRebuild(RectTransform& layoutRoot);
  // The pass: every tree with an enabled layout controller, and the marked subtrees. Runs once
  // a frame by itself; calling it again lays out again.
  static void RebuildAll();
};

}  // namespace skiff::engine
