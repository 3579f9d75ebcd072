#include "engine/ui/EventTrigger.h"

#include "engine/Ref.h"

namespace skiff::engine {

EventTrigger::Entry& EventTrigger::AddEntry(EventTriggerType eventID) {
  triggers.push_back({eventID, {}});
  return triggers.back();
}

void EventTrigger::AddListener(EventTriggerType eventID, const TriggerEvent::Listener& call) {
  for (Entry& entry : triggers)
    if (entry.eventID == eventID) {
      entry.callback.Add(call);
      return;
    }
  AddEntry(eventID).callback.Add(call);
}

bool EventTrigger::RemoveListener(EventTriggerType eventID, const TriggerEvent::Listener& call) {
  bool removed = false;
  for (Entry& entry : triggers)
    if (entry.eventID == eventID) removed = entry.callback.Remove(call) || removed;
  return removed;
}

void EventTrigger::Run(EventTriggerType id, PointerEventData& eventData) {
  // A callback may add entries (moving the list) or destroy the object: walk by index over a
  // copy of each entry's list, and stop when the trigger is gone.
  Ref<EventTrigger> self(this);
  for (std::size_t i = 0; self && i < triggers.size(); ++i) {
    if (triggers[i].eventID != id) continue;
    TriggerEvent callbacks = triggers[i].callback;
    callbacks.Invoke(eventData);
  }
}

}  // namespace skiff::engine
