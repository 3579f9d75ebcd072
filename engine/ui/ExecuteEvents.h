// ExecuteEvents: hands one pointer event to the components of an object that implement its
// handler interface. Execute calls the handlers on exactly that object; ExecuteHierarchy calls
// them on the first object from there up the parents that has any (how the event system routes
// every event but enter and exit). Only enabled components of active objects count. A handler
// that destroys its own object ends the round.
//
// The typed forms take the interface as a template parameter; the EventTriggerType forms are
// the same by number, for Lua and for EventTrigger's entries.
#pragma once

#include <vector>

#include "engine/SceneObject.h"
#include "engine/ui/EventData.h"

namespace skiff::engine {

enum class EventTriggerType {
  PointerEnter = 0,
  PointerExit = 1,
  PointerDown = 2,
  PointerUp = 3,
  PointerClick = 4,
  InitializePotentialDrag = 5,
  BeginDrag = 6,
  Drag = 7,
  EndDrag = 8,
  Drop = 9,
  Scroll = 10,
};

class ExecuteEvents {
 public:
  template <class Handler>
  static std::vector<Handler*> HandlersOn(const SceneObject& object) {
    std::vector<Handler*> found;
    if (!object.activeInHierarchy()) return found;
    for (const auto& c : object.components())
      if (c->isActiveAndEnabled())
        if (auto* h = dynamic_cast<Handler*>(c.get())) found.push_back(h);
    return found;
  }

  // The object from start upwards that has an enabled component implementing Handler.
  template <class Handler>
  static SceneObject* GetEventHandler(SceneObject* start) {
    for (SceneObject* o = start; o != nullptr; o = o->parent())
      if (!HandlersOn<Handler>(*o).empty()) return o;
    return nullptr;
  }

  // Calls every Handler on target; whether there was one.
  template <class Handler, class Call>
  static bool Execute(SceneObject* target, Call call) {
    if (target == nullptr) return false;
    auto handlers = HandlersOn<Handler>(*target);
    Ref<SceneObject> alive(target);
    for (Handler* h : handlers) {
      call(*h);
      if (!alive) break;
    }
    return !handlers.empty();
  }

  // Calls the handlers of the first object from start upwards that has one; answers it.
  template <class Handler, class Call>
  static SceneObject* ExecuteHierarchy(SceneObject* start, Call call) {
    SceneObject* target = GetEventHandler<Handler>(start);
    if (target != nullptr) Execute<Handler>(target, call);
    return target;
  }

  static bool Execute(SceneObject* target, PointerEventData& eventData, EventTriggerType type);
  static SceneObject* ExecuteHierarchy(SceneObject* start, PointerEventData& eventData, EventTriggerType type);
  static SceneObject* GetEventHandler(SceneObject* start, EventTriggerType type);
  static bool CanHandleEvent(SceneObject* target, EventTriggerType type);
};

}  // namespace skiff::engine
