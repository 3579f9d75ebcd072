// The engine's UI widgets in Lua: toggles and toggle groups, scroll rects and scroll bars, the
// layout groups, elements, fitters and the layout rebuilder, event triggers with their entries,
// the event-dispatch helper (ExecuteEvents), and what the event system adds for them: the
// pointer-event record's drag, scroll and raycast members, the wheel, and touches by finger id.
//
// Enumerations are integers with tables of their names (EventTriggerType,
// ScrollRect.MovementType, ...). ExecuteEvents names its handlers as those integers:
// ExecuteEvents.Execute(obj, eventData, ExecuteEvents.pointerClickHandler). An event trigger's
// entries: trigger.triggers:Add(entry) with entry = EventTrigger.Entry.New(), entry.eventID and
// entry.callback:AddListener(f), or trigger:AddListener(EventTriggerType.X, f) at once.
#include "engine/lua/Lua.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Toggle.h"
#include "lua/bindings/BindEvent.h"
#include "lua/bindings/Bindings.h"

namespace skiff::lua {

using namespace engine::lua;
using engine::Vector2;

namespace {

// Registers what a script needs to receive, inspect and send pointer events. The enum tables come
// first, then the records and the event system, then ExecuteEvents and the trigger types. The same
// EventTriggerType integers run through the lot: they name handlers for ExecuteEvents and fill
// eventID in a trigger entry.
void BindEvents(LuaState& s) {
  using namespace engine;
  // These eleven names pair one to one with the eleven handler constants on ExecuteEvents below. A
  // new event type needs a line in both lists, or a script can name it by one route and not by the
  // other.
  BindEnum<EventTriggerType>(s, "EventTriggerType",
                             {{"PointerEnter", EventTriggerType::PointerEnter},
                              {"PointerExit", EventTriggerType::PointerExit},
                              {"PointerDown", EventTriggerType::PointerDown},
                              {"PointerUp", EventTriggerType::PointerUp},
                              {"PointerClick", EventTriggerType::PointerClick},
                              {"InitializePotentialDrag", EventTriggerType::InitializePotentialDrag},
                              {"BeginDrag", EventTriggerType::BeginDrag},
                              {"Drag", EventTriggerType::Drag},
                              {"EndDrag", EventTriggerType::EndDrag},
                              {"Drop", EventTriggerType::Drop},
                              {"Scroll", EventTriggerType::Scroll}});
  // The script name nests this enum under PointerEventData, while in C++ it is a type of its own.
  // Scripts depend on the dotted string, so renaming the C++ type need not touch them, but editing
  // the string breaks them.
  BindEnum<InputButton>(s, "PointerEventData.InputButton",
                        {{"Left", InputButton::Left}, {"Right", InputButton::Right}, {"Middle", InputButton::Middle}});
  // gameObject reads the C++ member sceneObject, so the two names differ on purpose. Like isValid
  // it is bound with a getter and no setter. isValid is a function in C++ but a property here, so
  // a script reads it without parentheses.
  BindClass<RaycastResult>(s, "RaycastResult")
      .Property("gameObject", [](const RaycastResult& r) { return r.sceneObject; })
      .Field("distance", &RaycastResult::distance)
      .Property("isValid", &RaycastResult::isValid);
  // The members are bound straight to the record's data, with no setter in between.
  // IsPointerMoving stays a method, so a script calls it with a colon and parentheses, unlike
  // isValid on a raycast result.
  BindClass<PointerEventData>(s, "PointerEventData")
      .Field("pointerId", &PointerEventData::pointerId)
      .Field("button", &PointerEventData::button)
      .Field("scrollDelta", &PointerEventData::scrollDelta)
      .Field("pointerCurrentRaycast", &PointerEventData::pointerCurrentRaycast)
      .Field("pointerPressRaycast", &PointerEventData::pointerPressRaycast)
      .Field("eligibleForClick", &PointerEventData::eligibleForClick)
      .Field("useDragThreshold", &PointerEventData::useDragThreshold)
      .Method("IsPointerMoving", &PointerEventData::IsPointerMoving);
  // Positions cross from Lua as separate numbers, and the small lambdas pack them into vectors, so
  // a script need not build a Vector2 to feed input. touchCount and GetTouchFingerId read the same
  // list of active touches, so a script walks it from 0 to touchCount - 1. IsPointerOverGameObject
  // is bound to the C++ variant that takes a pointer id.
  BindClass<EventSystem>(s, "EventSystem")
      .Method(
          "Scroll",
          [](EventSystem& e, float x, float y, float scrollX, float scrollY) {
            // The first pair is the pointer position and the second the scroll amount. All four
            // arguments are floats, so swapping the pairs would still compile; keep this order in
            // step with the names in Params.
            e.Scroll({x, y}, {scrollX, scrollY});
          },
          Params{"x", "y", "scrollX", "scrollY"})
      .Method(
          "TouchDown",
          [](EventSystem& e, int fingerId, float x, float y) {
            e.TouchDown(fingerId, {x, y});
          },
          Params{"fingerId", "x", "y"})
      .Method(
          "TouchMove",
          [](EventSystem& e, int fingerId, float x, float y) {
            e.TouchMove(fingerId, {x, y});
          },
          Params{"fingerId", "x", "y"})
      .Method(
          "TouchUp",
          [](EventSystem& e, int fingerId, float x, float y) {
            e.TouchUp(fingerId, {x, y});
          },
          Params{"fingerId", "x", "y"})
      .Property("touchCount", [](const EventSystem& e) { return static_cast<int>(e.activeTouches().size()); })
      .Method(
          "GetTouchFingerId",
          [](const EventSystem& e, int index) -> std::optional<int> {
            const auto& touches = e.activeTouches();
            // The index counts from 0, not from 1 as Lua lists do. With fingers {4, 7} in the
            // list, 0 gives 4, 1 gives 7, and 2 or -1 gives no value. An empty list rejects index
            // 0 as well, since 0 >= 0. The size is cast to int so that the comparison is signed on
            // both sides.
            if (index < 0 || index >= static_cast<int>(touches.size())) return std::nullopt;
            // The check above has ruled out negative indexes, which this cast would otherwise turn
            // into huge unsigned ones and read far outside the list.
            return touches[static_cast<std::size_t>(index)];
          },
          Params{"index"})
      .Method("IsPointerOverGameObject", &EventSystem::IsPointerOverGameObjectWithId, Params{"pointerId"});

  // Each constant is the integer of an EventTriggerType value, so ExecuteEvents.dropHandler and
  // EventTriggerType.Drop can stand in for each other. The statics below take that integer as
  // their handler argument and forward to the C++ function of the same name. Note that
  // initializePotentialDrag carries no Handler suffix, unlike its neighbours.
  BindClass<ExecuteEvents>(s, "ExecuteEvents")
      .Constant("pointerEnterHandler", static_cast<lua_Integer>(EventTriggerType::PointerEnter))
      .Constant("pointerExitHandler", static_cast<lua_Integer>(EventTriggerType::PointerExit))
      .Constant("pointerDownHandler", static_cast<lua_Integer>(EventTriggerType::PointerDown))
      .Constant("pointerUpHandler", static_cast<lua_Integer>(EventTriggerType::PointerUp))
      .Constant("pointerClickHandler", static_cast<lua_Integer>(EventTriggerType::PointerClick))
      .Constant("initializePotentialDrag", static_cast<lua_Integer>(EventTriggerType::InitializePotentialDrag))
      .Constant("beginDragHandler", static_cast<lua_Integer>(EventTriggerType::BeginDrag))
      .Constant("dragHandler", static_cast<lua_Integer>(EventTriggerType::Drag))
      .Constant("endDragHandler", static_cast<lua_Integer>(EventTriggerType::EndDrag))
      .Constant("dropHandler", static_cast<lua_Integer>(EventTriggerType::Drop))
      .Constant("scrollHandler", static_cast<lua_Integer>(EventTriggerType::Scroll))
      .Static(
          "Execute",
          [](SceneObject* target, PointerEventData& eventData, EventTriggerType handler) {
            // The script-side name of the third argument is functor, yet its type is
            // EventTriggerType: a script passes one of the constants above, not a Lua function.
            // The same holds for callbackFunction in ExecuteHierarchy.
            return ExecuteEvents::Execute(target, eventData, handler);
          },
          Params{"target", "eventData", "functor"})
      .Static(
          "ExecuteHierarchy",
          [](SceneObject* root, PointerEventData& eventData, EventTriggerType handler) {
            return ExecuteEvents::ExecuteHierarchy(root, eventData, handler);
          },
          Params{"root", "eventData", "callbackFunction"})
      .Static(
          "GetEventHandler",
          [](SceneObject* root, EventTriggerType handler) { return ExecuteEvents::GetEventHandler(root, handler); },
          Params{"root", "handler"})
      .Static(
          "CanHandleEvent",
          [](SceneObject* go, EventTriggerType handler) { return ExecuteEvents::CanHandleEvent(go, handler); },
          Params{"go", "handler"});

  // The event's argument type is a reference to the pointer record, not a record by value. The
  // type given here has to match the event type that C++ code declares for trigger callbacks.
  BindEvent<PointerEventData&>(s, "EventTrigger.TriggerEvent");
  // New is a static, called with a dot, and returns a value-initialised entry. The script then
  // sets eventID and adds its listeners to callback.
  BindClass<EventTrigger::Entry>(s, "EventTrigger.Entry")
      .Static("New", [] { return EventTrigger::Entry{}; })
      .Field("eventID", &EventTrigger::Entry::eventID)
      .Field("callback", &EventTrigger::Entry::callback);
  // A script can work on the triggers list itself or go through the methods, which take an entry
  // or an event id with a function. RemoveListener takes the same pair as AddListener, so a script
  // that means to remove a function should keep it in a variable: two closures written out
  // separately need not be equal in Lua.
  BindClass<EventTrigger>(s, "EventTrigger")
      .Base<Component>()
      .Field("triggers", &EventTrigger::triggers)
      .Method("AddTrigger", &EventTrigger::AddTrigger, Params{"entry"})
      .Method("AddListener", &EventTrigger::AddListener, Params{"eventID", "call"})
      .Method("RemoveListener", &EventTrigger::RemoveListener, Params{"eventID", "call"});
}

// Binds the toggles, the scroll bar and the scroll rect. A member bound as a Property with two
// functions is assigned through its C++ setter, while a Field is written directly. Turning one of
// these properties into a Field would skip the setter's work without any error.
void BindControls(LuaState& s) {
  using namespace engine;
  // These two events are registered by argument type and under neutral names, not as part of one
  // widget.
  BindEvent<bool>(s, "UIEventBool");
  BindEvent<Vector2>(s, "UIEventVector2");
  // Assigning isOn runs SetIsOn and assigning group runs SetGroup, so a plain assignment in a
  // script takes the same path as a C++ caller. SetIsOnWithoutNotify is a separate method because
  // an assignment has no room for an extra switch.
  BindClass<Toggle>(s, "Toggle")
      .Base<Selectable>()
      .Property("isOn", &Toggle::isOn, &Toggle::SetIsOn)
      .Property("group", &Toggle::group, &Toggle::SetGroup)
      .Field("graphic", &Toggle::graphic)
      .Field("onValueChanged", &Toggle::onValueChanged)
      .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify, Params{"value"});
  // NotifyToggleOn and SetAllTogglesOff are wrapped in lambdas because default arguments are lost
  // through a member pointer. The optional flag restores one: group:SetAllTogglesOff() passes
  // true, and group:SetAllTogglesOff(false) passes false, since value_or replaces just a missing
  // value.
  BindClass<ToggleGroup>(s, "ToggleGroup")
      .Base<Component>()
      .Field("allowSwitchOff", &ToggleGroup::allowSwitchOff)
      .Method("RegisterToggle", &ToggleGroup::RegisterToggle, Params{"toggle"})
      .Method("UnregisterToggle", &ToggleGroup::UnregisterToggle, Params{"toggle"})
      .Method(
          "NotifyToggleOn",
          [](ToggleGroup& g, Toggle& t, std::optional<bool> send) { g.NotifyToggleOn(t, send.value_or(true)); },
          Params{"toggle", "sendCallback"})
      .Method("AnyTogglesOn", &ToggleGroup::AnyTogglesOn)
      .Method("ActiveToggles", &ToggleGroup::ActiveToggles)
      .Method("GetFirstActiveToggle", &ToggleGroup::GetFirstActiveToggle)
      .Method(
          "SetAllTogglesOff", [](ToggleGroup& g, std::optional<bool> send) { g.SetAllTogglesOff(send.value_or(true)); },
          Params{"sendCallback"})
      .Method("EnsureValidState", &ToggleGroup::EnsureValidState);

  BindEnum<ScrollbarDirection>(s, "Scrollbar.Direction",
                               {{"LeftToRight", ScrollbarDirection::LeftToRight},
                                {"RightToLeft", ScrollbarDirection::RightToLeft},
                                {"BottomToTop", ScrollbarDirection::BottomToTop},
                                {"TopToBottom", ScrollbarDirection::TopToBottom}});
  // value and size are assigned through setters, whereas direction, numberOfSteps and handleRect
  // are written straight into the object, so a script that changes those three runs no setter.
  BindClass<Scrollbar>(s, "Scrollbar")
      .Base<Selectable>()
      .Field("handleRect", &Scrollbar::handleRect)
      .Field("direction", &Scrollbar::direction)
      .Property("value", &Scrollbar::value, &Scrollbar::SetValue)
      .Property("size", &Scrollbar::size, &Scrollbar::SetSize)
      .Field("numberOfSteps", &Scrollbar::numberOfSteps)
      .Field("onValueChanged", &Scrollbar::onValueChanged)
      .Method("SetValueWithoutNotify", &Scrollbar::SetValueWithoutNotify, Params{"input"});

  BindEnum<ScrollRect::MovementType>(s, "ScrollRect.MovementType",
                                     {{"Unrestricted", ScrollRect::MovementType::Unrestricted},
                                      {"Elastic", ScrollRect::MovementType::Elastic},
                                      {"Clamped", ScrollRect::MovementType::Clamped}});
  // Settings is handed the binding once its base is set and returns a binder, on which the chain
  // continues. The members it adds are therefore listed with ScrollRect itself, and this chain
  // adds the event, the velocity and the positions. Each of the three position properties has its
  // own getter and setter pair.
  ScrollRect::Settings(BindClass<ScrollRect>(s, "ScrollRect").Base<Component>())
      .Field("onValueChanged", &ScrollRect::onValueChanged)
      .Field("velocity", &ScrollRect::velocity)
      .Property("normalizedPosition", &ScrollRect::normalizedPosition, &ScrollRect::SetNormalizedPosition)
      .Property("horizontalNormalizedPosition", &ScrollRect::horizontalNormalizedPosition,
                &ScrollRect::SetHorizontalNormalizedPosition)
      .Property("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition,
                &ScrollRect::SetVerticalNormalizedPosition)
      .Method("StopMovement", &ScrollRect::StopMovement);
}

// Binds the layout types from the general to the specific, so shared fields sit on a base and the
// derived types inherit them. The members listed here are mostly plain fields, and assigning one
// runs no setter. The two LayoutRebuilder statics at the end let a script ask for a rebuild
// itself.
void BindLayout(LuaState& s) {
  using namespace engine;
  // New takes left, right, top, bottom, in that order: RectOffset.New(10, 20, 5, 0) has left 10,
  // right 20, top 5 and bottom 0. As four plain integers they can be mixed up unnoticed.
  // horizontal and vertical have no setter; a script changes the four sides instead.
  BindClass<RectOffset>(s, "RectOffset")
      .Static(
          "New",
          [](int left, int right, int top, int bottom) {
            return RectOffset{left, right, top, bottom};
          },
          Params{"left", "right", "top", "bottom"})
      .Field("left", &RectOffset::left)
      .Field("right", &RectOffset::right)
      .Field("top", &RectOffset::top)
      .Field("bottom", &RectOffset::bottom)
      .Property("horizontal", &RectOffset::horizontal)
      .Property("vertical", &RectOffset::vertical);
  // As with ScrollRect, the class lists its own members in Settings. Nothing is chained after the
  // call, so a new LayoutElement member belongs there.
  LayoutElement::Settings(BindClass<LayoutElement>(s, "LayoutElement").Base<Component>());
  BindClass<LayoutGroup>(s, "LayoutGroup")
      .Base<Component>()
      .Field("padding", &LayoutGroup::padding)
      .Field("childAlignment", &LayoutGroup::childAlignment);
  // Holds the settings that rows and columns share. A field meant for both goes here, where the
  // two types below pick it up through Base.
  BindClass<HorizontalOrVerticalLayoutGroup>(s, "HorizontalOrVerticalLayoutGroup")
      .Base<LayoutGroup>()
      .Field("spacing", &HorizontalOrVerticalLayoutGroup::spacing)
      .Field("childForceExpandWidth", &HorizontalOrVerticalLayoutGroup::childForceExpandWidth)
      .Field("childForceExpandHeight", &HorizontalOrVerticalLayoutGroup::childForceExpandHeight)
      .Field("childControlWidth", &HorizontalOrVerticalLayoutGroup::childControlWidth)
      .Field("childControlHeight", &HorizontalOrVerticalLayoutGroup::childControlHeight);
  // This type and the vertical one add no members. Registering them gives each its own name in
  // Lua, with spacing and the child switches coming from the direct base, and padding and
  // childAlignment from LayoutGroup above it.
  BindClass<HorizontalLayoutGroup>(s, "HorizontalLayoutGroup").Base<HorizontalOrVerticalLayoutGroup>();
  BindClass<VerticalLayoutGroup>(s, "VerticalLayoutGroup").Base<HorizontalOrVerticalLayoutGroup>();
  BindEnum<GridLayoutGroup::Corner>(s, "GridLayoutGroup.Corner",
                                    {{"UpperLeft", GridLayoutGroup::Corner::UpperLeft},
                                     {"UpperRight", GridLayoutGroup::Corner::UpperRight},
                                     {"LowerLeft", GridLayoutGroup::Corner::LowerLeft},
                                     {"LowerRight", GridLayoutGroup::Corner::LowerRight}});
  BindEnum<GridLayoutGroup::Axis>(
      s, "GridLayoutGroup.Axis",
      {{"Horizontal", GridLayoutGroup::Axis::Horizontal}, {"Vertical", GridLayoutGroup::Axis::Vertical}});
  BindEnum<GridLayoutGroup::Constraint>(s, "GridLayoutGroup.Constraint",
                                        {{"Flexible", GridLayoutGroup::Constraint::Flexible},
                                         {"FixedColumnCount", GridLayoutGroup::Constraint::FixedColumnCount},
                                         {"FixedRowCount", GridLayoutGroup::Constraint::FixedRowCount}});
  // The grid derives from LayoutGroup directly, so it has padding and childAlignment but none of
  // the child expand or control switches, and its spacing is a field of its own. startCorner,
  // startAxis and constraint take integers from the three tables above.
  BindClass<GridLayoutGroup>(s, "GridLayoutGroup")
      .Base<LayoutGroup>()
      .Field("startCorner", &GridLayoutGroup::startCorner)
      .Field("startAxis", &GridLayoutGroup::startAxis)
      .Field("cellSize", &GridLayoutGroup::cellSize)
      .Field("spacing", &GridLayoutGroup::spacing)
      .Field("constraint", &GridLayoutGroup::constraint)
      .Field("constraintCount", &GridLayoutGroup::constraintCount);
  BindEnum<ContentSizeFitter::FitMode>(s, "ContentSizeFitter.FitMode",
                                       {{"Unconstrained", ContentSizeFitter::FitMode::Unconstrained},
                                        {"MinSize", ContentSizeFitter::FitMode::MinSize},
                                        {"PreferredSize", ContentSizeFitter::FitMode::PreferredSize}});
  // Both axes use the same FitMode table but are separate fields, so a script can fit the height
  // and leave the width unconstrained.
  BindClass<ContentSizeFitter>(s, "ContentSizeFitter")
      .Base<Component>()
      .Field("horizontalFit", &ContentSizeFitter::horizontalFit)
      .Field("verticalFit", &ContentSizeFitter::verticalFit);
  // Both functions are statics, called with a dot and given the rect to work on; no
  // LayoutRebuilder object is needed.
  BindClass<LayoutRebuilder>(s, "LayoutRebuilder")
      .Static("ForceRebuildLayoutImmediate", &LayoutRebuilder::ForceRebuildLayoutImmediate, Params{"layoutRoot"})
      .Static("MarkLayoutForRebuild", &LayoutRebuilder::MarkLayoutForRebuild, Params{"rect"});
}

}  // namespace

// The one function here with external linkage; the three helpers stay in the unnamed namespace.
// Component and Selectable are used as bases by these bindings but are not registered by this
// call.
void BindUiWidgets(LuaState& s) {
  BindEvents(s);
  BindControls(s);
  BindLayout(s);
}

}  // namespace skiff::lua
