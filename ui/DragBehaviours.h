// Drag behaviours: components that move UI elements with the pointer, each reacting to the
// event system's begin-drag, drag and end-drag on its own object.
//
// - UIDrag moves its element inside a limiting rectangle (the screen when none is set).
// - UIDragChange drags a ghost copy of a list element; at the drop it reports (own index, index
//   of the element under the pointer) so the caller can swap the two. The ghost is no raycast
//   target, so dropping an element onto itself reports its own index twice.
// - UIDragLimit pans a panel larger than the screen so that it always covers the screen.
//
// UI rectangles are laid out in canvas space and never move their objects' transforms, so the
// "world position" of an element here is its pivot in the screen plane (pixels, origin
// bottom-left), the plane RectTransform::ScreenPointToWorldPoint answers for screen-space
// canvases. Moving an element shifts its anchoredPosition by the screen offset divided by the
// canvas's scale factor, so it works the same under any anchors and scaler. Grab offsets are
// taken at the press position (a drag begins only past the drag threshold), so nothing jumps.
#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/ui/EventData.h"

namespace skiff::engine {
class RectTransform;
class Transform;
}  // namespace skiff::engine

namespace skiff::ui {

// The pivot of rt in screen pixels (z 0), and the move that puts it at a screen point.
engine::Vector3 ScreenPivot(const engine::RectTransform& rt);
void MovePivotTo(engine::RectTransform& rt, engine::Vector3 screenPoint);
// The pointer's point in the screen plane of rt (false when the position does not convert).
bool PointerPoint(const engine::RectTransform& rt, const engine::PointerEventData& eventData, engine::Vector3& point);

class UIDrag : public engine::Component,
               public engine::IBeginDragHandler,
               public engine::IDragHandler,
               public engine::IEndDragHandler {
 public:
  // Keep the grab offset (the element does not jump to put its pivot under the pointer).
  bool m_isPrecision = false;
  // The area to stay within; the screen when unset.
  engine::Ref<engine::RectTransform> m_dragLimitParent;
  float m_dragLimit = 0;     // not read
  bool m_vertical = true;    // not read
  bool m_Horizontal = true;  // not read

  // Called at the end of each drag with the pointer's id (the finger that dragged, -1 the mouse).
  void SetChangeCallBack(std::function<void(int)> callback) { m_dragEndCallBack = std::move(callback); }

  // The allowed pivot positions, in screen pixels.
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  void ComputeRange();

  void Start() override;
  void OnBeginDrag(engine::PointerEventData& eventData) override;
  void OnDrag(engine::PointerEventData& eventData) override;
  void OnEndDrag(engine::PointerEventData& eventData) override;

 private:
  void Place(const engine::PointerEventData& eventData);
  engine::Vector3 m_offset;
  engine::Vector3 globalMousePos;
  std::function<void(int)> m_dragEndCallBack;
};

class UIDragChange : public engine::Component,
                     public engine::IBeginDragHandler,
                     public engine::IDragHandler,
                     public engine::IEndDragHandler {
 public:
  bool m_isPrecision = false;
  // Other elements may be dropped on this one.
  bool m_isCanChange = true;
  bool m_isCanDrag = true;

  int Index() const { return index_; }
  // Also renames the element's object to the index in decimal.
  void SetIndex(int index);
  // pTran: the ghost goes under pTran's parent (this element's parent when null).
  void SetChangeCallBack(int p, std::function<void(int, int)> action, engine::Transform* pTran, bool isDrag);

  // The ghost while a drag runs (tests and the caller's animations look at it).
  engine::SceneObject* ghost() const { return dragGo_.get(); }

  void OnBeginDrag(engine::PointerEventData& eventData) override;
  void OnDrag(engine::PointerEventData& eventData) override;
  void OnEndDrag(engine::PointerEventData& eventData) override;
  void OnDestroy() override;

 private:
  void Place(const engine::PointerEventData& eventData);
  engine::Ref<engine::Transform> m_cloneParent;
  engine::Vector3 m_offset;
  engine::Ref<engine::RectTransform> m_rt;
  int index_ = 0;
  std::function<void(int, int)> changeAction_;
  engine::Ref<engine::SceneObject> dragGo_;
};

class UIDragLimit : public engine::Component, public engine::IBeginDragHandler, public engine::IDragHandler {
 public:
  // The allowed anchoredPosition, in canvas units.
  float minX = 0, maxX = 0, minY = 0, maxY = 0;

  // Grows the panel to cover the screen and computes the range (done before the first frame).
  void ComputeRange();
  void Start() override;
  void OnBeginDrag(engine::PointerEventData& eventData) override;
  void OnDrag(engine::PointerEventData& eventData) override;

 private:
  engine::Vector2 offset_;
};

}  // namespace skiff::ui
