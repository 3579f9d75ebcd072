/*
 * Turns pointer input into calls on scene objects: raising a widget's own event, replaying a click
 * on a chosen object, testing the first touch, and joining a toggle to its parent's group. The
 * replay and the touch test both work through the current event system.
 */
#include "ui/ClickWidgets.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/Toggle.h"

namespace skiff::ui {

using engine::EventSystem;
using engine::PointerEventData;

void Button3D::OnPointerClick(PointerEventData&) { onClick.Invoke(); }

void Button3D::Test() { engine::Log::Info(sceneObject().name() + "  :Click"); }

bool RaycastSceneObject::OnPointerClick(engine::SceneObject* btn) {
  EventSystem* system = EventSystem::current();
  if (system == nullptr || btn == nullptr) return false;
  const PointerEventData* mouse = system->GetPointerEventData(PointerEventData::kMousePointerId);
  if (mouse == nullptr) return false;
  // Handlers get this separate event, so nothing they write to it reaches the live mouse record.
  PointerEventData data;
  data.position = mouse->position;
  for (const engine::RaycastResult& hit : system->RaycastAll(data.position)) {
    // Hits on other objects are skipped rather than ending the search, so btn is reached even when
    // something lies in front of it. Passing this component's own object as btn gives false.
    if (hit.sceneObject == &sceneObject() || hit.sceneObject != btn) continue;
    data.pointerCurrentRaycast = hit;
    data.pointerPress = hit.sceneObject;
    const bool handled = engine::ExecuteEvents::Execute<engine::IPointerClickHandler>(
        hit.sceneObject, [&](engine::IPointerClickHandler& h) { h.OnPointerClick(data); });
    if (handled) return true;
  }
  return false;
}

bool CheckIsClickUI::IsClickUI() {
  const EventSystem* system = EventSystem::current();
  if (system == nullptr || system->activeTouches().empty()) return false;
  return system->IsPointerOverGameObjectWithId(system->activeTouches().front());
}

void ToggleGroupAuto::Awake() {
  engine::Transform* parent = transform().parent();
  if (parent == nullptr) return;
  auto* group = parent->sceneObject().GetComponent<engine::ToggleGroup>();
  auto* toggle = sceneObject().GetComponent<engine::Toggle>();
  if (group != nullptr && toggle != nullptr) toggle->SetGroup(group);
}

}  // namespace skiff::ui
