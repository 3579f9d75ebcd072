// Small pointer widgets: a clickable world object, a click forwarded to a chosen object under
// the pointer, whether the first touch is over UI, and a toggle that joins its parent's group.
//
// Button3D receives clicks like any UI object: the event system's pointer raycasters (a
// PhysicsRaycaster on the camera that sees the world) hit the collider on its object and the
// click comes as IPointerClickHandler.
#pragma once

#include "engine/Callback.h"
#include "engine/Component.h"
#include "engine/ui/EventData.h"

namespace skiff::ui {

class Button3D : public engine::Component, public engine::IPointerClickHandler {
 public:
  EventList<> onClick;

  void OnPointerClick(engine::PointerEventData& eventData) override;
  // Logs the object's name followed by "  :Click" (a listener for trying a button out).
  void Test();
};

class RaycastSceneObject : public engine::Component {
 public:
  // Casts the mouse's current position against the event system's raycasters and runs the
  // click handlers of btn when it is hit (this component's own object is passed over); true at
  // the first that handles it, false without an event system, a known mouse or such a hit.
  bool OnPointerClick(engine::SceneObject* btn);
};

class CheckIsClickUI : public engine::Component {
 public:
  // Whether the first touch that is down is over a UI graphic; false without an event system
  // or a touch.
  static bool IsClickUI();
};

class ToggleGroupAuto : public engine::Component {
 public:
  // When created: the object's toggle joins the toggle group of its parent, if that has one.
  void Awake() override;
};

}  // namespace skiff::ui
