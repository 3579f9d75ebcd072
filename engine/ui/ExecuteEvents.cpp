/*
 * Lets a caller that holds only an event number use the header's typed templates. Each overload
 * hands Dispatch a generic lambda; Dispatch picks the case and calls the lambda with the matching
 * interface as a type and its member pointer, and the lambda forwards to the typed form. No state
 * is kept between calls.
 */
#include "engine/ui/ExecuteEvents.h"

#include <type_traits>

namespace skiff::engine {

namespace {
// Calls f(std::type_identity<Handler>, member) for the interface and member of the event type.
template <class F>
auto Dispatch(EventTriggerType type, F&& f) {
  // Every return here instantiates f, and the deduced return type must be the same in all of them,
  // so a lambda passed in has to give one type for every interface and for void.
  switch (type) {
    case EventTriggerType::PointerEnter:
      return f(std::type_identity<IPointerEnterHandler>{}, &IPointerEnterHandler::OnPointerEnter);
    case EventTriggerType::PointerExit:
      return f(std::type_identity<IPointerExitHandler>{}, &IPointerExitHandler::OnPointerExit);
    case EventTriggerType::PointerDown:
      return f(std::type_identity<IPointerDownHandler>{}, &IPointerDownHandler::OnPointerDown);
    case EventTriggerType::PointerUp:
      return f(std::type_identity<IPointerUpHandler>{}, &IPointerUpHandler::OnPointerUp);
    case EventTriggerType::PointerClick:
      return f(std::type_identity<IPointerClickHandler>{}, &IPointerClickHandler::OnPointerClick);
    case EventTriggerType::InitializePotentialDrag:
      return f(std::type_identity<IInitializePotentialDragHandler>{},
               &IInitializePotentialDragHandler::OnInitializePotentialDrag);
    case EventTriggerType::BeginDrag:
      return f(std::type_identity<IBeginDragHandler>{}, &IBeginDragHandler::OnBeginDrag);
    case EventTriggerType::Drag:
      return f(std::type_identity<IDragHandler>{}, &IDragHandler::OnDrag);
    case EventTriggerType::EndDrag:
      return f(std::type_identity<IEndDragHandler>{}, &IEndDragHandler::OnEndDrag);
    case EventTriggerType::Drop:
      return f(std::type_identity<IDropHandler>{}, &IDropHandler::OnDrop);
    case EventTriggerType::Scroll:
      return f(std::type_identity<IScrollHandler>{}, &IScrollHandler::OnScroll);
  }
  // A number outside the enumeration (from Lua or a file) names no interface: nothing handles it.
  return f(std::type_identity<void>{}, nullptr);
}
}  // namespace

bool ExecuteEvents::Execute(SceneObject* target, PointerEventData& eventData, EventTriggerType type) {
  return Dispatch(type, [&]<class H, class M>(std::type_identity<H>, M member) -> bool {
    // The void case is compiled too, so the branch must be discarded at compile time: H& cannot be
    // formed from void.
    if constexpr (std::is_void_v<H>) return false;
    else return Execute<H>(target, [&](H& h) { (h.*member)(eventData); });
  });
}

SceneObject* ExecuteEvents::ExecuteHierarchy(SceneObject* start, PointerEventData& eventData, EventTriggerType type) {
  // The return type is spelled out because a bare nullptr in the void branch would otherwise
  // deduce a different type from the other branch.
  return Dispatch(type, [&]<class H, class M>(std::type_identity<H>, M member) -> SceneObject* {
    if constexpr (std::is_void_v<H>) return nullptr;
    else return ExecuteHierarchy<H>(start, [&](H& h) { (h.*member)(eventData); });
  });
}

SceneObject* ExecuteEvents::GetEventHandler(SceneObject* start, EventTriggerType type) {
  return Dispatch(type, [&]<class H, class M>(std::type_identity<H>, M) -> SceneObject* {
    if constexpr (std::is_void_v<H>) return nullptr;
    else return GetEventHandler<H>(start);
  });
}

// Looks at target alone, never its parents: for a label inside a clickable panel this is false
// while GetEventHandler answers the panel. A null target gives false.
bool ExecuteEvents::CanHandleEvent(SceneObject* target, EventTriggerType type) {
  return Dispatch(type, [&]<class H, class M>(std::type_identity<H>, M) -> bool {
    if constexpr (std::is_void_v<H>) return false;
    else return target != nullptr && !HandlersOn<H>(*target).empty();
  });
}

}  // namespace skiff::engine
