// The on-screen joystick and the small motion components.
//
// Joy is the logic: its field forwards the drag events of the touch area, Joy turns the press
// and the pointer into world points in the UI rectangle `_rectField` (through the press
// camera), keeps the background where the press was and the direction as the handle's offset
// from it scaled to 0..1 by the handle's reach, and raises OnMove every frame of a drag while the
// direction is not zero. JoyField is the look: background and handle placed from Joy's events,
// the handle held within HandleAndBgMaxDistance of the background, faded to _hideAlpha while
// nobody drags.
//
// MyMove and MyRotate start from a static Begin that gets or adds the component; RotateAxis
// turns its object by a fixed angle every frame (per frame on purpose: it is frame-locked).
#pragma once

#include <string>

#include "engine/Callback.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventData.h"
#include "engine/ui/RectTransform.h"

namespace skiff::VirtualJoystick {

class JoyField;

class Joy : public engine::Component,
            public engine::IInitializePotentialDragHandler,
            public engine::IBeginDragHandler,
            public engine::IDragHandler,
            public engine::IEndDragHandler {
 public:
  EventList<engine::Vector2, engine::Vector2> PointerDownEvent;  // background, press position
  EventList<engine::Vector3> DragEvent;                          // the pointer's world point
  EventList<> PointerUpEvent;
  EventList<engine::Vector2> OnMove;  // the direction

  engine::Ref<engine::RectTransform> _bgRectTrans;
  engine::Ref<JoyField> _virtualJoystickAppearance;
  engine::Ref<engine::RectTransform> _rectField;

  void AddMoveListener(const Callback<engine::Vector2>& action) { OnMove.Add(action); }
  void SubMoveListener(const Callback<engine::Vector2>& action) { OnMove.Remove(action); }

  engine::Vector2 bgPos() const { return _bgPos; }
  bool bJoy() const { return _bJoy; }
  engine::Vector2 moveDir() const { return _moveDir; }

  // The stick follows from the first pixel: no drag threshold.
  void OnInitializePotentialDrag(engine::PointerEventData& eventData) override;
  void OnBeginDrag(engine::PointerEventData& eventData) override;
  void OnDrag(engine::PointerEventData& eventData) override;
  void OnEndDrag(engine::PointerEventData& eventData) override;
  void Update() override;

 private:
  bool ToWorld(const engine::PointerEventData& eventData, engine::Vector2 screen, engine::Vector3& world) const;
  void SetDirection(engine::Vector2 handle);
  float MaxDistance() const;

  engine::Vector2 _bgPos;
  bool _bJoy = false;
  engine::Vector2 _moveDir;
};

class JoyField : public engine::Component {
 public:
  engine::Ref<Joy> _virtualJoystick;
  engine::Ref<engine::RectTransform> _bgRectTrans;
  engine::Ref<engine::RectTransform> _handleRectTrans;
  engine::Ref<engine::CanvasGroup> _canvasGroup;
  float _hideAlpha = 0.2f;
  float HandleAndBgMaxDistance = 120.0f;

  engine::Vector3 bgDefaultPos() const { return _bgDefaultPos; }
  // World x and y of background and handle.
  engine::Vector2 BgPos() const;
  engine::Vector2 HandlePos() const;

  void Start() override;

 protected:
  void OnDestroy() override;

 private:
  void Show(engine::Vector2 bgPos, engine::Vector2 pressScreen);
  void Reveal(engine::Vector2 direction);
  void PlaceHandle(engine::Vector3 world);
  void HideAndReset();
  void SetAlpha(float alpha);

  engine::Vector3 _bgDefaultPos;
  bool subscribed_ = false;
};

}  // namespace skiff::VirtualJoystick

namespace skiff {

class MyMove : public engine::Component {
 public:
  // Gets or adds (re-enables) the component on the animator's object (named by any of its
  // components) and sets the object's state-machine Animator's float parameter "accelerated";
  // without an Animator the value is only kept here.
  static MyMove* Begin(engine::Component* animator, float curSpeed, engine::Vector3 target, float time,
                       float excessTime);
  float curSpeed() const { return _curSpeed; }
  float accelerated() const { return _accelerated; }
  engine::Vector3 target() const { return _target; }
  float time() const { return _time; }

 private:
  float _curSpeed = 0.0f;
  float _accelerated = 0.0f;
  engine::Vector3 _target;
  float _time = 0.0f;
};

class MyRotate : public engine::Component {
 public:
  std::string callWhenFinished;

  static MyRotate* Begin(engine::SceneObject* object, engine::Quaternion to, float time);
  float time() const { return _time; }
  float rtime() const { return _rtime; }

  void Update() override;

 private:
  engine::Quaternion _from;
  engine::Quaternion _to;
  float _time = 0.0f;
  float _rtime = 0.0f;
  engine::Ref<engine::SceneObject> _eventReceiver;
};

class RotateAxis : public engine::Component {
 public:
  engine::Vector3 angle;
  engine::Vector3 curAngle() const { return curAngle_; }

  void Update() override;

 private:
  engine::Vector3 up{0, 1, 0};
  engine::Vector3 left{-1, 0, 0};
  engine::Vector3 forward{0, 0, 1};
  engine::Vector3 org;
  engine::Vector3 curAngle_;
};

// Registers the joystick and the small motions for templates.
void RegisterJoystickComponents();

}  // namespace skiff
