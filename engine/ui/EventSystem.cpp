/*
 * Queues injected pointer, keyboard and axis input and, once per Update, turns each item into
 * handler calls on scene objects. An item passes through Process, which keeps one record per
 * pointer in pointers_ and hands it to the step for its kind. The pointer steps ray-cast first,
 * refresh what the pointer is over, and only then send press, drag, click or scroll events, so
 * handlers see an up-to-date record. A press fixes the pressed object and the drag object in that
 * record, and the later moves and the release work from those. The selection is shared by all
 * pointers and receives text, keys and axis moves.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <cmath>

#include <string>

#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerRaycaster.h"
#include "engine/ui/RectTransform.h"

namespace skiff::engine {

namespace {
// One list for all systems, in the order they were enabled, created at first use.
std::vector<Ref<EventSystem>>& EnabledSystems() {
  static std::vector<Ref<EventSystem>> systems;
  return systems;
}

// Bubbles the event from start up the parents and returns the object that took it, which
// ProcessDown records as the pressed one. ExecuteEvents::Execute, by contrast, is used where one
// particular object is meant. start is null when nothing was hit or selected.
template <class Handler, class Call>
SceneObject* Execute(SceneObject* start, Call call) {
  return ExecuteEvents::ExecuteHierarchy<Handler>(start, call);
}

// start and its parents, nearest first.
std::vector<Ref<SceneObject>> Chain(SceneObject* start) {
  // Held as Ref, not as raw pointers, because ExitAndEnter calls handlers while walking the chain,
  // and a handler may destroy objects further along it. A null start gives an empty chain.
  std::vector<Ref<SceneObject>> chain;
  for (SceneObject* o = start; o != nullptr; o = o->parent()) chain.emplace_back(o);
  return chain;
}
}  // namespace

EventSystem* EventSystem::current() {
  auto& systems = EnabledSystems();
  // Walks from the newest entry back: with A enabled before B, B is current, and A takes over
  // again once B is disabled.
  for (auto it = systems.rbegin(); it != systems.rend(); ++it)
    if (EventSystem* s = it->get(); s && s->isActiveAndEnabled()) return s;
  return nullptr;
}

void EventSystem::OnEnable() {
  auto& systems = EnabledSystems();
  // Taking out its own entry before appending moves a re-enabled system to the end and keeps it
  // from being listed twice. Entries of destroyed systems go in the same pass.
  std::erase_if(systems, [this](const Ref<EventSystem>& s) { return !s || s.get() == this; });
  systems.emplace_back(this);
}

void EventSystem::OnDisable() {
  // Unprocessed input, pointer records and the selection go too, so nothing half-pressed survives
  // until the next enable. No up, exit or deselect events are sent for them.
  std::erase_if(EnabledSystems(), [this](const Ref<EventSystem>& s) { return !s || s.get() == this; });
  pending_.clear();
  pointers_.clear();
  activeTouches_.clear();
  selected_ = nullptr;
}

void EventSystem::Queue(Kind kind, int pointerId, Vector2 position, Vector2 scrollDelta) {
  pending_.push_back({kind, pointerId, position, scrollDelta, {}, {}});
}

void EventSystem::TextInput(std::string utf8) {
  // The pointer id only fills the slot: Process sends text and keys to ProcessKeyboard before it
  // looks at any pointer.
  pending_.push_back({Kind::Text, PointerEventData::kMousePointerId, {}, {}, std::move(utf8), {}});
}

void EventSystem::KeyDown(KeyCode key, bool shift, bool control) {
  pending_.push_back({Kind::Key, PointerEventData::kMousePointerId, {}, {}, {}, {key, shift, control}});
}

// selected_ changes before any handler runs, so a deselect handler that asks for the selection
// already sees the new object. Selecting the same object again sends nothing, and null only
// deselects.
void EventSystem::SetSelectedGameObject(SceneObject* object) {
  if (object == selected_.get()) return;
  Ref<SceneObject> previous = selected_;
  selected_ = object;
  if (previous) Execute<IDeselectHandler>(previous.get(), [](IDeselectHandler& h) { h.OnDeselect(); });
  // A deselect handler may have selected something else meanwhile: that choice stands.
  if (object != nullptr && selected_.get() == object)
    Execute<ISelectHandler>(object, [](ISelectHandler& h) { h.OnSelect(); });
}

// The target is looked up when the item is processed, not when it was queued, so typing that
// follows a click in the same batch reaches what that click selected. Input for an inactive object
// is dropped.
void EventSystem::ProcessKeyboard(const Input& input) {
  SceneObject* target = selected_.get();
  if (target == nullptr || !target->activeInHierarchy()) return;
  if (input.kind == Kind::Text)
    Execute<ITextInputHandler>(target, [&](ITextInputHandler& h) { h.OnTextInput(input.text); });
  else Execute<ITextInputHandler>(target, [&](ITextInputHandler& h) { h.OnKey(input.key); });
}

void EventSystem::PointerDown(Vector2 p) { Queue(Kind::Down, PointerEventData::kMousePointerId, p); }
void EventSystem::PointerMove(Vector2 p) { Queue(Kind::Move, PointerEventData::kMousePointerId, p); }
void EventSystem::PointerUp(Vector2 p) { Queue(Kind::Up, PointerEventData::kMousePointerId, p); }
void EventSystem::Click(Vector2 p) {
  PointerDown(p);
  PointerUp(p);
}
// Only the point is kept, so whatever is topmost there takes the click, even if it covers target.
void EventSystem::Click(const RectTransform& target) { Click(target.screenRect().center()); }
void EventSystem::Scroll(Vector2 p, Vector2 scrollDelta) {
  Queue(Kind::Scroll, PointerEventData::kMousePointerId, p, scrollDelta);
}

// The move vector travels in the scrollDelta slot, and Process reads it back from there. The id 0
// is not used and does not mean finger 0.
void EventSystem::Move(Vector2 moveVector) { pending_.push_back({Kind::Axis, 0, Vector2::zero(), moveVector, {}, {}}); }

MoveDirection EventSystem::DirectionOf(Vector2 v) {
  if (v.x == 0.0f && v.y == 0.0f) return MoveDirection::None;
  // The comparison is strict, so a tie counts as vertical: (-0.8, 0.3) is Left, (0.5, 0.5) is Up
  // and (0.5, -0.5) is Down.
  if (std::fabs(v.x) > std::fabs(v.y)) return v.x > 0.0f ? MoveDirection::Right : MoveDirection::Left;
  return v.y > 0.0f ? MoveDirection::Up : MoveDirection::Down;
}

// An object with only a move handler counts as well; otherwise a press could not direct the axis
// moves to it.
SceneObject* EventSystem::SelectableAt(SceneObject* hit) {
  for (SceneObject* o = hit; o != nullptr; o = o->parent())
    if (!ExecuteEvents::HandlersOn<ISelectHandler>(*o).empty() || !ExecuteEvents::HandlersOn<IMoveHandler>(*o).empty())
      return o;
  return nullptr;
}

void EventSystem::ProcessAxis(Vector2 moveVector) {
  AxisEventData data;
  data.moveVector = moveVector;
  data.moveDir = DirectionOf(moveVector);
  data.selectedObject = selected_;
  if (data.moveDir == MoveDirection::None) return;
  ExecuteEvents::ExecuteHierarchy<IMoveHandler>(selected_.get(), [&](IMoveHandler& h) { h.OnMove(data); });
}

namespace {
// Negative ids are refused because -1 is the mouse's: a touch using it would share the mouse's
// record, and Process tells touches from the mouse by that id alone.
bool ValidFinger(int fingerId) {
  if (fingerId >= 0) return true;
  Log::Error("EventSystem: finger id " + std::to_string(fingerId) + " is negative; touches use 0 and up");
  return false;
}
}  // namespace

void EventSystem::TouchDown(int fingerId, Vector2 p) {
  if (ValidFinger(fingerId)) Queue(Kind::Down, fingerId, p);
}
void EventSystem::TouchMove(int fingerId, Vector2 p) {
  if (ValidFinger(fingerId)) Queue(Kind::Move, fingerId, p);
}
void EventSystem::TouchUp(int fingerId, Vector2 p) {
  if (ValidFinger(fingerId)) Queue(Kind::Up, fingerId, p);
}

// The pointer leads into the map and stays valid until that record is erased, by a touch's release
// or by OnDisable.
const PointerEventData* EventSystem::GetPointerEventData(int pointerId) const {
  auto it = pointers_.find(pointerId);
  return it == pointers_.end() ? nullptr : &it->second.data;
}

// HitAt takes the first element as the topmost hit, so the order matters: if the top canvas draws
// a then b, and the one below draws c, hits under all three come out as b, a, c.
std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 screenPoint) const {
  std::vector<RaycastResult> hits;
  for (Canvas* canvas : Canvas::RootCanvasesTopFirst()) {
    // Depth-first order is draw order, so the last hit is the topmost within this canvas.
    auto graphics = canvas->sceneObject().GetComponentsInChildren<Graphic>();
    Camera* camera = canvas->eventCamera();
    for (auto it = graphics.rbegin(); it != graphics.rend(); ++it)
      if ((*it)->Raycast(screenPoint)) hits.push_back({*it, &(*it)->sceneObject(), camera});
  }
  for (PointerRaycaster* raycaster : PointerRaycaster::enabledRaycasters()) raycaster->Raycast(screenPoint, hits);
  return hits;
}

bool EventSystem::IsPointerOverGameObject() const {
  return IsPointerOverGameObjectWithId(PointerEventData::kMousePointerId);
}

bool EventSystem::IsPointerOverGameObjectWithId(int pointerId) const {
  const PointerEventData* data = GetPointerEventData(pointerId);
  // Casts afresh at the last position instead of reading pointerEnter, so objects that appeared or
  // moved since the last event count. Hits from the raycasters count too.
  return data != nullptr && HitAt(data->position).sceneObject != nullptr;
}

RaycastResult EventSystem::HitAt(Vector2 position) const {
  auto hits = RaycastAll(position);
  return hits.empty() ? RaycastResult{} : hits.front();
}

// The raycast and the camera are stored even when the object stays the same, and before the exit
// and enter calls, whose handlers may read them.
void EventSystem::Enter(Pointer& pointer, const RaycastResult& hit) {
  pointer.data.pointerCurrentRaycast = hit;
  pointer.data.enterEventCamera = hit.camera;
  ExitAndEnter(pointer.data, hit.sceneObject);
}

// Moving from button A to button B in the same panel sends an exit to A and an enter to B, and
// nothing to the panel. A null entered shares no parent, so the whole old chain is left. Exit
// handlers still find the old object in pointerEnter, enter handlers the new one.
void EventSystem::ExitAndEnter(PointerEventData& data, SceneObject* entered) {
  SceneObject* left = data.pointerEnter.get();
  if (left == entered) return;
  const auto leftChain = Chain(left);
  const auto enteredChain = Chain(entered);
  // The nearest object both chains share stays entered.
  SceneObject* shared = nullptr;
  for (const auto& o : enteredChain)
    if (std::any_of(leftChain.begin(), leftChain.end(), [&](const Ref<SceneObject>& l) { return l == o; })) {
      shared = o.get();
      break;
    }
  for (const auto& o : leftChain) {
    if (o.get() == shared) break;
    ExecuteEvents::Execute<IPointerExitHandler>(o.get(), [&](IPointerExitHandler& h) { h.OnPointerExit(data); });
  }
  data.pointerEnter = entered;
  for (const auto& o : enteredChain) {
    if (o.get() == shared) break;
    ExecuteEvents::Execute<IPointerEnterHandler>(o.get(), [&](IPointerEnterHandler& h) { h.OnPointerEnter(data); });
  }
}

void EventSystem::Update() {
  // Input given to a system that is not current is discarded, not saved up, so it cannot replay
  // later when this system becomes current.
  if (current() != this) {
    pending_.clear();
    return;
  }
  // Handlers may inject more input; that waits for the next frame.
  std::vector<Input> batch;
  batch.swap(pending_);
  // A handler may destroy this system; the Ref shows it, and the loop stops before touching its
  // members again.
  Ref<EventSystem> self(this);
  for (const Input& input : batch) {
    Process(input);
    if (!self) return;
  }
}

void EventSystem::Process(const Input& input) {
  if (input.kind == Kind::Text || input.kind == Kind::Key) return ProcessKeyboard(input);
  if (input.kind == Kind::Axis) {
    ProcessAxis(input.scrollDelta);
    return;
  }
  // Must be read before pointers_[...] below creates the record. A new pointer has no earlier
  // position, so its delta is zero; a known one going from (100, 50) to (103, 54) gets (3, 4).
  const bool known = pointers_.contains(input.pointerId);
  const bool touch = input.pointerId != PointerEventData::kMousePointerId;
  // A touch exists only from its press to its release.
  if (touch && !known && input.kind != Kind::Down) return;
  Pointer& pointer = pointers_[input.pointerId];
  PointerEventData& data = pointer.data;
  data.pointerId = input.pointerId;
  data.delta = known ? input.position - data.position : Vector2::zero();
  data.position = input.position;
  switch (input.kind) {
    case Kind::Down:
      ProcessDown(pointer, input.position);
      // A finger pressed again without a release keeps its place in the list.
      if (touch && std::find(activeTouches_.begin(), activeTouches_.end(), input.pointerId) == activeTouches_.end())
        activeTouches_.push_back(input.pointerId);
      break;
    case Kind::Move:
      ProcessMove(pointer, input.position);
      break;
    case Kind::Up:
      ProcessUp(pointer, input.position);
      if (touch) {
        // The exits come before the erase because their handlers are handed the record.
        ExitAndEnter(pointers_[input.pointerId].data, nullptr);
        pointers_.erase(input.pointerId);
        std::erase(activeTouches_, input.pointerId);
      }
      break;
    case Kind::Scroll:
      ProcessScroll(pointer, input.scrollDelta);
      break;
    case Kind::Text:
    case Kind::Key:
    case Kind::Axis:
      break;  // handled before any pointer record is touched
  }
}

void EventSystem::ProcessDown(Pointer& pointer, Vector2 position) {
  if (pointer.pressed) ProcessUp(pointer, position);  // a second press without a release ends the first
  PointerEventData& data = pointer.data;
  const RaycastResult result = HitAt(position);
  SceneObject* hit = result.sceneObject;
  Enter(pointer, result);
  data.pointerPressRaycast = result;
  data.pressEventCamera = result.camera;
  data.pressPosition = position;
  data.rawPointerPress = hit;
  data.dragging = false;
  data.eligibleForClick = true;
  // Reset before the potential-drag handler runs below, so a handler that clears it does so for
  // this press only.
  data.useDragThreshold = true;
  data.used = false;
  data.scrollDelta = Vector2::zero();
  // Selection changes before the down handler runs, so a selection made by that handler stands.
  SetSelectedGameObject(SelectableAt(hit));
  SceneObject* press = Execute<IPointerDownHandler>(hit, [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
  // Without a down handler, the click handler is remembered, so the release can recognise it as
  // the click's target.
  if (press == nullptr) press = GetEventHandler<IPointerClickHandler>(hit);
  data.pointerPress = press;
  // Found separately from the press: on a button inside a scrolling list, the button can own the
  // press while the list owns the drag.
  data.pointerDrag = GetEventHandler<IDragHandler>(hit);
  if (data.pointerDrag)
    ExecuteEvents::Execute<IInitializePotentialDragHandler>(
        data.pointerDrag.get(), [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(data); });
  pointer.pressed = true;
}

void EventSystem::ProcessMove(Pointer& pointer, Vector2 position) {
  PointerEventData& data = pointer.data;
  Enter(pointer, HitAt(position));
  if (!pointer.pressed || !data.pointerDrag) return;
  if (!data.dragging) {
    const float threshold = data.useDragThreshold ? static_cast<float>(pixelDragThreshold) : 0.0f;
    // With a threshold of 10, a press at (100, 100) starts dragging at (106, 108), exactly 10
    // away, but not at (106, 107). The second test matters when the threshold is 0: without it, an
    // event that did not move would start a drag.
    if (Vector2::Distance(position, data.pressPosition) < threshold || position == data.pressPosition) return;
    data.dragging = true;
    // A drag taken by another object than the pressed one cancels the press.
    if (data.pointerPress.get() != data.pointerDrag.get()) {
      Execute<IPointerUpHandler>(data.pointerPress.get(), [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
      // Cleared so that ProcessUp sends neither a second up nor a click to the object that has
      // just had its up.
      data.pointerPress = nullptr;
    }
    // A drag rules out the click even when the pressed object is the one dragged. The move that
    // starts the drag goes on to send OnDrag as well.
    data.eligibleForClick = false;
    ExecuteEvents::Execute<IBeginDragHandler>(data.pointerDrag.get(),
                                              [&](IBeginDragHandler& h) { h.OnBeginDrag(data); });
  }
  ExecuteEvents::Execute<IDragHandler>(data.pointerDrag.get(), [&](IDragHandler& h) { h.OnDrag(data); });
}

void EventSystem::ProcessUp(Pointer& pointer, Vector2 position) {
  if (!pointer.pressed) return;
  PointerEventData& data = pointer.data;
  // A release 50 pixels from the press with no move in between thus still gets begin, drag, drop
  // and end.
  if (data.pointerDrag) ProcessMove(pointer, position);  // a release far away still drags there first
  const RaycastResult result = HitAt(position);
  SceneObject* hit = result.sceneObject;
  Enter(pointer, result);
  SceneObject* pressedObject = data.pointerPress.get();
  Execute<IPointerUpHandler>(pressedObject, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
  SceneObject* clickTarget = GetEventHandler<IPointerClickHandler>(hit);
  // pointerPress is tested again because the up handler may have destroyed the object. The click
  // handler found under the release must be the pressed object itself: if a child took the down
  // and only its parent handles clicks, no click follows.
  if (data.eligibleForClick && pressedObject != nullptr && data.pointerPress && clickTarget == pressedObject) {
    ++data.clickCount;
    Execute<IPointerClickHandler>(clickTarget, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
  }
  if (data.dragging) {
    Execute<IDropHandler>(hit, [&](IDropHandler& h) { h.OnDrop(data); });
    ExecuteEvents::Execute<IEndDragHandler>(data.pointerDrag.get(), [&](IEndDragHandler& h) { h.OnEndDrag(data); });
  }
  // Only the press state is cleared; pointerEnter stays, since the mouse still hovers after a
  // release.
  data.pointerPress = nullptr;
  data.rawPointerPress = nullptr;
  data.pointerDrag = nullptr;
  data.pressEventCamera = nullptr;
  data.dragging = false;
  data.eligibleForClick = false;
  pointer.pressed = false;
}

void EventSystem::ProcessScroll(Pointer& pointer, Vector2 scrollDelta) {
  // Hover is refreshed first, so the scroll goes to what lies under the pointer now, even if the
  // scene changed since the last event.
  Enter(pointer, HitAt(pointer.data.position));
  pointer.data.scrollDelta = scrollDelta;
  Execute<IScrollHandler>(pointer.data.pointerEnter.get(), [&](IScrollHandler& h) { h.OnScroll(pointer.data); });
  // Zeroed again so that later events using this record do not carry an old scroll amount.
  pointer.data.scrollDelta = Vector2::zero();
}

}  // namespace skiff::engine
