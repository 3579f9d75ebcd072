// EventTrigger: routes the pointer events that reach its object to lists of callbacks, one
// entry per event kind (an entry's eventID and its callback list; several entries of one kind
// all run, in the order of the list). It implements every handler interface, so like any
// handler it takes what its object receives: a press, a drag, a scroll (which a parent would
// otherwise have had).
#pragma once

#include <vector>

#include "engine/Callback.h"
#include "engine/Component.h"
#include "engine/ui/EventData.h"
#include "engine/ui/ExecuteEvents.h"

namespace skiff::engine {

class EventTrigger : public Component,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler,
                     public IDropHandler,
                     public IScrollHandler {
 public:
  using TriggerEvent = EventList<PointerEventData&>;
  struct Entry {
    EventTriggerType eventID = EventTriggerType::PointerClick;
    TriggerEvent callback;
  };

  std::vector<Entry> triggers;

  // A new entry of that kind at the end of the list, to add callbacks to (the reference lasts
  // until the list changes).
  Entry& AddEntry(EventTriggerType eventID);
  // A copy of entry at the end of the list; its callbacks keep their identity.
  void AddTrigger(const Entry& entry) { triggers.push_back(entry); }
  // Adds to the first entry of that kind (made when there is none).
  void AddListener(EventTriggerType eventID, const TriggerEvent::Listener& call);
  // Takes call out of the entries of that kind; whether it was there.
  bool RemoveListener(EventTriggerType eventID, const TriggerEvent::Listener& call);

  void OnPointerEnter(PointerEventData& eventData) override { Run(EventTriggerType::PointerEnter, eventData); }
  void OnPointerExit(PointerEventData& eventData) override { Run(EventTriggerType::PointerExit, eventData); }
  void OnPointerDown(PointerEventData& eventData) override { Run(EventTriggerType::PointerDown, eventData); }
  void OnPointerUp(PointerEventData& eventData) override { Run(EventTriggerType::PointerUp, eventData); }
  void OnPointerClick(PointerEventData& eventData) override { Run(EventTriggerType::PointerClick, eventData); }
  void OnInitializePotentialDrag(PointerEventData& eventData) override {
    Run(EventTriggerType::InitializePotentialDrag, eventData);
  }
  void OnBeginDrag(PointerEventData& eventData) override { Run(EventTriggerType::BeginDrag, eventData); }
  void OnDrag(PointerEventData& eventData) override { Run(EventTriggerType::Drag, eventData); }
  void OnEndDrag(PointerEventData& eventData) override { Run(EventTriggerType::EndDrag, eventData); }
  void OnDrop(PointerEventData& eventData) override { Run(EventTriggerType::Drop, eventData); }
  void OnScroll(PointerEventData& eventData) override { Run(EventTriggerType::Scroll, eventData); }

 private:
  void Run(EventTriggerType id, PointerEventData& eventData);
};

}  // namespace skiff::engine
