/*
 * Converts pointer positions into the screen plane and shifts elements to follow them. UIDrag and
 * UIDragChange work in screen pixels through ScreenPivot, PointerPoint and MovePivotTo, while
 * UIDragLimit works in canvas units and writes anchoredPosition itself. The begin event stores the
 * grab offset that later drag events add to the pointer's point, so OnDrag relies on OnBeginDrag
 * having run.
 */
#include "ui/DragBehaviours.h"

#include <algorithm>
#include <string>

#include "engine/SceneFile.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"

namespace skiff::ui {

using engine::PointerEventData;
using engine::RectTransform;
using engine::Screen;
using engine::Vector2;
using engine::Vector3;

namespace {

// Screen pixels per canvas unit; 1 without a canvas, so the conversions below still hold.
float ScaleOf(const RectTransform& rt) {
  const engine::Canvas* canvas = rt.canvas();
  return canvas ? canvas->scaleFactor() : 1.0f;
}

// Width and height in screen pixels.
Vector2 ScreenSize(const RectTransform& rt) { return rt.rect().size() * ScaleOf(rt); }

}  // namespace

Vector3 ScreenPivot(const RectTransform& rt) {
  const engine::Rect r = rt.screenRect();
  // The pivot is a fraction of the rectangle: with x 100, width 200 and pivot 0.5 the result is
  // 200.
  return {r.x + rt.pivot.x * r.width, r.y + rt.pivot.y * r.height, 0.0f};
}

void MovePivotTo(RectTransform& rt, Vector3 screenPoint) {
  const Vector3 now = ScreenPivot(rt);
  const float scale = ScaleOf(rt);
  // Only the difference is applied, so the anchors need not be known: at scale 2, a point 30
  // pixels to the right adds 15 units.
  rt.anchoredPosition += Vector2{screenPoint.x - now.x, screenPoint.y - now.y} / scale;
}

bool PointerPoint(const RectTransform& rt, const PointerEventData& eventData, Vector3& point) {
  // Screen-space canvases answer in the screen plane without a camera (see the header).
  return rt.ScreenPointToWorldPoint(eventData.position, nullptr, point);
}

namespace {
// Where the pointer went down: a drag begins only past the drag threshold, and an offset taken
// there would make the element jump by the threshold's distance.
bool PressPoint(const RectTransform& rt, const PointerEventData& eventData, Vector3& point) {
  return rt.ScreenPointToWorldPoint(eventData.pressPosition, nullptr, point);
}
}  // namespace

// UIDrag ---------------------------------------------------------------------------------------

void UIDrag::ComputeRange() {
  RectTransform& e = RectTransform::Of(sceneObject());
  const Vector2 size = ScreenSize(e);
  if (RectTransform* p = m_dragLimitParent.get()) {
    const Vector3 at = ScreenPivot(*p);
    const Vector2 area = ScreenSize(*p);
    // The pivot has to stay its own share of the element's size inside each edge. For an area 400
    // wide with its centre pivot at 500, and an element 100 wide with a centre pivot, minX is 500
    // - 200 + 50 = 350 and maxX is 500 + 200 - 50 = 650.
    minX = at.x - p->pivot.x * area.x + size.x * e.pivot.x;
    maxX = at.x + (1 - p->pivot.x) * area.x - size.x * (1 - e.pivot.x);
    minY = at.y - p->pivot.y * area.y + size.y * e.pivot.y;
    maxY = at.y + (1 - p->pivot.y) * area.y - size.y * (1 - e.pivot.y);
  } else {
    // The same rule with the near edge at 0: an element 100 wide with a centre pivot on a 1920
    // screen may range from 50 to 1870.
    minX = size.x * e.pivot.x;
    maxX = static_cast<float>(Screen::width()) - size.x * (1 - e.pivot.x);
    minY = size.y * e.pivot.y;
    maxY = static_cast<float>(Screen::height()) - size.y * (1 - e.pivot.y);
  }
}

void UIDrag::Start() { ComputeRange(); }

void UIDrag::OnBeginDrag(PointerEventData& eventData) {
  RectTransform& e = RectTransform::Of(sceneObject());
  // Cleared first so that no offset from an earlier drag remains; with a zero offset the pivot
  // goes to the pointer itself.
  m_offset = {};
  Vector3 point;
  if (m_isPrecision && PressPoint(e, eventData, point)) m_offset = ScreenPivot(e) - point;
  // Computed again for each drag, as the limit area, the element or the screen may have changed
  // size since Start.
  ComputeRange();
  Place(eventData);
}

void UIDrag::OnDrag(PointerEventData& eventData) { Place(eventData); }

void UIDrag::OnEndDrag(PointerEventData& eventData) {
  if (m_dragEndCallBack) m_dragEndCallBack(eventData.pointerId);
}

void UIDrag::Place(const PointerEventData& eventData) {
  RectTransform& e = RectTransform::Of(sceneObject());
  // A position that does not convert leaves the element where it is.
  if (!PointerPoint(e, eventData, globalMousePos)) return;
  Vector3 target = globalMousePos + m_offset;
  // A limit smaller than the element leaves min above max: the lower bound wins, as a clamp to
  // an empty range must pick one side.
  target.x = std::max(minX, std::min(target.x, maxX));
  target.y = std::max(minY, std::min(target.y, maxY));
  MovePivotTo(e, target);
}

// UIDragChange ---------------------------------------------------------------------------------

void UIDragChange::SetIndex(int index) {
  index_ = index;
  sceneObject().SetName(std::to_string(index));
}

void UIDragChange::SetChangeCallBack(int p, std::function<void(int, int)> action, engine::Transform* pTran,
                                     bool isDrag) {
  changeAction_ = std::move(action);
  SetIndex(p);
  m_cloneParent = pTran ? pTran : &transform();
  m_isCanDrag = isDrag;
}

void UIDragChange::OnBeginDrag(PointerEventData& eventData) {
  // A begin while a ghost exists is ignored, so a second pointer cannot replace the first ghost
  // and leave it behind.
  if (!m_isCanDrag || dragGo_) return;
  RectTransform& own = RectTransform::Of(sceneObject());
  m_offset = {};
  Vector3 point;
  if (m_isPrecision && PressPoint(own, eventData, point)) m_offset = ScreenPivot(own) - point;

  engine::Transform* cloneParent = m_cloneParent ? m_cloneParent.get() : &transform();
  engine::SceneObject* under = cloneParent->parent() ? &cloneParent->parent()->sceneObject() : nullptr;
  const Vector3 at = ScreenPivot(own);
  engine::SceneObject* ghost = engine::SceneFile::Clone(sceneObject(), under);
  if (ghost == nullptr) return;
  dragGo_ = ghost;
  ghost->transform().SetAsLastSibling();
  ghost->transform().SetLocalScale(Vector3::one());
  // The clone carries this behaviour too; it is switched off because the ghost is moved from here,
  // through m_rt.
  if (auto* copy = ghost->GetComponent<UIDragChange>()) copy->SetEnabled(false);
  // Otherwise the raycast at the drop could name the ghost and hide the element beneath it.
  if (auto* graphic = ghost->GetComponent<engine::Graphic>()) graphic->raycastTarget = false;
  RectTransform& rt = RectTransform::Of(*ghost);
  m_rt = &rt;
  MovePivotTo(rt, at);  // where the element was, whatever the new parent's layout
  Place(eventData);
}

void UIDragChange::OnDrag(PointerEventData& eventData) {
  if (m_isCanDrag) Place(eventData);
}

void UIDragChange::Place(const PointerEventData& eventData) {
  RectTransform* rt = m_rt.get();
  Vector3 point;
  // m_rt is null before the first drag and after each drop, so nothing moves then.
  if (rt != nullptr && PointerPoint(*rt, eventData, point)) MovePivotTo(*rt, point + m_offset);
}

void UIDragChange::OnEndDrag(PointerEventData& eventData) {
  if (!m_isCanDrag) return;
  // The ghost is removed before the drop is examined, so none of the returns below can leave it on
  // screen. Clearing dragGo_ also lets the next drag begin.
  if (engine::SceneObject* ghost = dragGo_.get()) engine::Destroy(ghost);
  dragGo_ = nullptr;
  m_rt = nullptr;
  engine::SceneObject* under = eventData.pointerCurrentRaycast.sceneObject;
  if (under == nullptr || !changeAction_) return;
  // The element may draw through a child graphic, so the hit is looked at upwards.
  auto* target = under->GetComponentInParent<UIDragChange>();
  // It is the target's m_isCanChange that decides, not the dragged element's.
  if (target == nullptr || !target->m_isCanChange) return;
  // Only reports the drop, and the callback does any swapping: dragging element 2 onto element 5
  // passes (2, 5).
  changeAction_(index_, target->index_);
}

void UIDragChange::OnDestroy() {
  // The ghost hangs under the parent of m_cloneParent, so destroying this element in mid-drag
  // would not take it along.
  if (engine::SceneObject* ghost = dragGo_.get()) engine::Destroy(ghost);
}

// UIDragLimit ----------------------------------------------------------------------------------

void UIDragLimit::ComputeRange() {
  RectTransform& rt = RectTransform::Of(sceneObject());
  const float scale = ScaleOf(rt);
  // The screen in canvas units, to compare with the rectangle's size and anchoredPosition.
  const Vector2 screen{static_cast<float>(Screen::width()) / scale, static_cast<float>(Screen::height()) / scale};
  const Vector2 size = rt.rect().size();
  const float width = std::max(size.x, screen.x);
  const float height = std::max(size.y, screen.y);
  rt.SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, width);
  rt.SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, height);
  // Half the overhang on each side: a panel 2400 wide on a 1920 screen may shift 240 either way,
  // and one no wider than the screen gets 0 and stays put on that axis. The range is centred on
  // anchoredPosition 0, so it suits a panel anchored and pivoted at its centre.
  maxX = (width - screen.x) / 2;
  minX = -maxX;
  maxY = (height - screen.y) / 2;
  minY = -maxY;
}

void UIDragLimit::Start() { ComputeRange(); }

void UIDragLimit::OnBeginDrag(PointerEventData& eventData) {
  RectTransform& rt = RectTransform::Of(sceneObject());
  Vector3 point;
  if (!PressPoint(rt, eventData, point)) return;
  const float scale = ScaleOf(rt);
  // Both terms are in canvas units. At scale 2, a press at x 600 with the panel at 100 stores 100
  // - 300 = -200; the pointer at 640 then gives 320 - 200 = 120.
  offset_ = rt.anchoredPosition - Vector2{point.x, point.y} / scale;
}

void UIDragLimit::OnDrag(PointerEventData& eventData) {
  RectTransform& rt = RectTransform::Of(sceneObject());
  Vector3 point;
  if (!PointerPoint(rt, eventData, point)) return;
  const float scale = ScaleOf(rt);
  const Vector2 target = Vector2{point.x, point.y} / scale + offset_;
  rt.anchoredPosition = {std::max(minX, std::min(target.x, maxX)), std::max(minY, std::min(target.y, maxY))};
}

}  // namespace skiff::ui
