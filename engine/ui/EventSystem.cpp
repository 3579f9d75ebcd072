#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerRaycaster.h"
#include "engine/ui/RectTransform.h"

namespace skiff::engine {

namespace {
std::vector<Ref<EventSystem>>& EnabledSystems() {
  static std::vector<Ref<EventSystem>> systems;
  return systems;
}

// Calls every handler of the interface on the first object from start upwards that has one;
// answers that object.
template <class Handler, class Call>
SceneObject* Execute(SceneObject* start, Call call) {
  SceneObject* target = EventSystem::GetEventHandler<Handler>(start);
  if (target == nullptr) return nullptr;
  Ref<SceneObject> alive(target);
  for (Handler* h : EventSystem::HandlersOn<Handler>(*target)) {
    call(*h);
    if (!alive) break;  // a handler destroyed its own object
  }
  return target;
}
}  // namespace

EventSystem* EventSystem::current() {
  auto& systems = EnabledSystems();
  for (auto it = systems.rbegin(); it != systems.rend(); ++it)
    if (EventSystem* s = it->get(); s && s->isActiveAndEnabled()) return s;
  return nullptr;
}

void EventSystem::OnEnable() {
  auto& systems = EnabledSystems();
  std::erase_if(systems, [this](const Ref<EventSystem>& s) { return !s || s.get() == this; });
  systems.emplace_back(this);
}

void EventSystem::OnDisable() {
  std::erase_if(EnabledSystems(), [this](const Ref<EventSystem>& s) { return !s || s.get() == this; });
  pending_.clear();
  pointer_ = {};
  pressed_ = false;
}

void EventSystem::PointerDown(Vector2 p) { pending_.push_back({Kind::Down, p}); }
void EventSystem::PointerMove(Vector2 p) { pending_.push_back({Kind::Move, p}); }
void EventSystem::PointerUp(Vector2 p) { pending_.push_back({Kind::Up, p}); }
void EventSystem::Click(Vector2 p) {
  PointerDown(p);
  PointerUp(p);
}
void EventSystem::Click(const RectTransform& target) { Click(target.screenRect().center()); }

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
  return hasPosition_ && HitAt(lastPosition_).sceneObject != nullptr;
}

RaycastResult EventSystem::HitAt(Vector2 position) const {
  auto hits = RaycastAll(position);
  return hits.empty() ? RaycastResult{} : hits.front();
}

void EventSystem::Enter(const RaycastResult& hit) {
  pointer_.pointerEnter = hit.sceneObject;
  pointer_.enterEventCamera = hit.camera;
}

void EventSystem::Update() {
  if (current() != this) {
    pending_.clear();
    return;
  }
  // Handlers may inject more input; that waits for the next frame.
  std::vector<Input> batch;
  batch.swap(pending_);
  Ref<EventSystem> self(this);
  for (const Input& input : batch) {
    Process(input);
    if (!self) return;
  }
}

void EventSystem::Process(const Input& input) {
  pointer_.delta = hasPosition_ ? input.position - lastPosition_ : Vector2::zero();
  pointer_.position = input.position;
  lastPosition_ = input.position;
  hasPosition_ = true;
  switch (input.kind) {
    case Kind::Down:
      ProcessDown(input.position);
      break;
    case Kind::Move:
      ProcessMove(input.position);
      break;
    case Kind::Up:
      ProcessUp(input.position);
      break;
  }
}

void EventSystem::ProcessDown(Vector2 position) {
  if (pressed_) ProcessUp(position);  // a second press without a release ends the first
  const RaycastResult result = HitAt(position);
  SceneObject* hit = result.sceneObject;
  Enter(result);
  pointer_.pressEventCamera = result.camera;
  pointer_.pressPosition = position;
  pointer_.rawPointerPress = hit;
  pointer_.dragging = false;
  pointer_.eligibleForClick = true;
  pointer_.used = false;
  SceneObject* press = Execute<IPointerDownHandler>(hit, [&](IPointerDownHandler& h) { h.OnPointerDown(pointer_); });
  if (press == nullptr) press = GetEventHandler<IPointerClickHandler>(hit);
  pointer_.pointerPress = press;
  pointer_.pointerDrag = GetEventHandler<IDragHandler>(hit);
  pressed_ = true;
}

void EventSystem::ProcessMove(Vector2 position) {
  Enter(HitAt(position));
  if (!pressed_ || !pointer_.pointerDrag) return;
  if (!pointer_.dragging) {
    if (Vector2::Distance(position, pointer_.pressPosition) < static_cast<float>(pixelDragThreshold)) return;
    pointer_.dragging = true;
    // A drag taken by another object than the pressed one cancels the press.
    if (pointer_.pointerPress.get() != pointer_.pointerDrag.get()) {
      Execute<IPointerUpHandler>(pointer_.pointerPress.get(), [&](IPointerUpHandler& h) { h.OnPointerUp(pointer_); });
      pointer_.pointerPress = nullptr;
    }
    pointer_.eligibleForClick = false;
    Execute<IBeginDragHandler>(pointer_.pointerDrag.get(), [&](IBeginDragHandler& h) { h.OnBeginDrag(pointer_); });
  }
  Execute<IDragHandler>(pointer_.pointerDrag.get(), [&](IDragHandler& h) { h.OnDrag(pointer_); });
}

void EventSystem::ProcessUp(Vector2 position) {
  if (!pressed_) return;
  if (pointer_.pointerDrag) ProcessMove(position);  // a release far away still drags there first
  const RaycastResult result = HitAt(position);
  SceneObject* hit = result.sceneObject;
  Enter(result);
  SceneObject* pressedObject = pointer_.pointerPress.get();
  Execute<IPointerUpHandler>(pressedObject, [&](IPointerUpHandler& h) { h.OnPointerUp(pointer_); });
  SceneObject* clickTarget = GetEventHandler<IPointerClickHandler>(hit);
  if (pointer_.eligibleForClick && pressedObject != nullptr && pointer_.pointerPress && clickTarget == pressedObject) {
    ++pointer_.clickCount;
    Execute<IPointerClickHandler>(clickTarget, [&](IPointerClickHandler& h) { h.OnPointerClick(pointer_); });
  }
  if (pointer_.dragging)
    Execute<IEndDragHandler>(pointer_.pointerDrag.get(), [&](IEndDragHandler& h) { h.OnEndDrag(pointer_); });
  pointer_.pointerPress = nullptr;
  pointer_.rawPointerPress = nullptr;
  pointer_.pointerDrag = nullptr;
  pointer_.pressEventCamera = nullptr;
  pointer_.dragging = false;
  pointer_.eligibleForClick = false;
  pressed_ = false;
}

}  // namespace skiff::engine
