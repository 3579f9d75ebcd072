/*
 * Turns a drag on the touch area into a joystick direction, draws the stick from the same events,
 * and holds three small motions for scene objects. Joy projects pointer positions to world points
 * and raises events; JoyField subscribes in Start and moves the background and handle in response.
 * The order inside a press matters, because Joy reads back the handle that JoyField has just
 * placed. The motions do not depend on the stick: MyMove hands an acceleration to the Animator,
 * while MyRotate and RotateAxis turn their object in Update.
 */
#include "motion/VirtualJoystick.h"

#include <algorithm>
#include <cmath>

#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/animation/Animator.h"

namespace skiff::VirtualJoystick {

using engine::Vector2;
using engine::Vector3;

namespace {
constexpr float kDefaultReach = 120.0f;
// Compared with squared lengths, so a direction shorter than 1e-5 counts as zero.
constexpr float kZeroDirection = 1e-10f;

Vector2 XY(Vector3 v) { return {v.x, v.y}; }
}  // namespace

// A reach of zero or less falls back to the default, so SetDirection can divide by the result.
float Joy::MaxDistance() const {
  const JoyField* field = _virtualJoystickAppearance.get();
  const float reach = field != nullptr ? field->HandleAndBgMaxDistance : kDefaultReach;
  return reach > 0.0f ? reach : kDefaultReach;
}

bool Joy::ToWorld(const engine::PointerEventData& eventData, Vector2 screen, Vector3& world) const {
  const engine::RectTransform* field = _rectField.get();
  if (field == nullptr) return false;
  return field->ScreenPointToWorldPoint(screen, eventData.pressEventCamera.get(), world);
}

// The offset is cut at the reach and then divided by it: with a reach of 120, an offset of 60
// gives length 0.5 and one of 300 gives 1.
void Joy::SetDirection(Vector2 handle) {
  const Vector2 d = handle - _bgPos;
  const float reach = MaxDistance();
  const float length = d.magnitude();
  _moveDir = length > 0.0f ? d.normalized() * (std::min(length, reach) / reach) : Vector2{};
}

void Joy::OnInitializePotentialDrag(engine::PointerEventData& eventData) { eventData.useDragThreshold = false; }

void Joy::OnBeginDrag(engine::PointerEventData& eventData) {
  Vector3 world;
  // Without a world point the drag does not start: _bJoy stays false, so OnDrag and OnEndDrag
  // ignore the rest of it.
  if (!ToWorld(eventData, eventData.pressPosition, world)) return;
  _bJoy = true;
  _bgPos = XY(world);
  // Listeners run before the handle is read: Show moves it onto the new background, so the
  // direction starts at zero and not at the offset to the handle's old place.
  PointerDownEvent.Invoke(_bgPos, eventData.pressPosition);
  const JoyField* field = _virtualJoystickAppearance.get();
  SetDirection(field != nullptr ? field->HandlePos() : _bgPos);
}

void Joy::OnDrag(engine::PointerEventData& eventData) {
  if (!_bJoy) return;
  Vector3 world;
  if (!ToWorld(eventData, eventData.position, world)) return;
  // Listeners get the point uncut; PlaceHandle and SetDirection apply the reach themselves.
  DragEvent.Invoke(world);
  SetDirection(XY(world));
}

void Joy::OnEndDrag(engine::PointerEventData&) {
  if (!_bJoy) return;
  _bJoy = false;
  // Cleared before the event, so a listener that reads moveDir already sees zero.
  _moveDir = {};
  PointerUpEvent.Invoke();
}

void Joy::Update() {
  if (_bJoy && _moveDir.sqrMagnitude() >= kZeroDirection) OnMove.Invoke(_moveDir);
}

Vector2 JoyField::BgPos() const { return _bgRectTrans ? XY(_bgRectTrans->transform().position()) : Vector2{}; }
Vector2 JoyField::HandlePos() const {
  return _handleRectTrans ? XY(_handleRectTrans->transform().position()) : Vector2{};
}

void JoyField::SetAlpha(float alpha) {
  if (_canvasGroup) _canvasGroup->alpha = alpha;
}

void JoyField::Start() {
  // Must be taken before HideAndReset, which moves the background to this position.
  if (_bgRectTrans) _bgDefaultPos = _bgRectTrans->transform().position();
  HideAndReset();
  Joy* joy = _virtualJoystick.get();
  if (joy == nullptr) return;
  joy->PointerDownEvent.Add(Callback<Vector2, Vector2>::FromMember(this, &JoyField::Show));
  joy->OnMove.Add(Callback<Vector2>::FromMember(this, &JoyField::Reveal));
  joy->DragEvent.Add(Callback<Vector3>::FromMember(this, &JoyField::PlaceHandle));
  joy->PointerUpEvent.Add(Callback<>::FromMember(this, &JoyField::HideAndReset));
  subscribed_ = true;
}

void JoyField::OnDestroy() {
  Joy* joy = _virtualJoystick.get();
  if (joy == nullptr || !subscribed_) return;
  // The callbacks are built anew here, so removal relies on two FromMember callbacks for the same
  // object and method comparing equal. Keep this list in step with the one in Start.
  joy->PointerDownEvent.Remove(Callback<Vector2, Vector2>::FromMember(this, &JoyField::Show));
  joy->OnMove.Remove(Callback<Vector2>::FromMember(this, &JoyField::Reveal));
  joy->DragEvent.Remove(Callback<Vector3>::FromMember(this, &JoyField::PlaceHandle));
  joy->PointerUpEvent.Remove(Callback<>::FromMember(this, &JoyField::HideAndReset));
  subscribed_ = false;
}

// The press is where the background goes, so the handle starts on it.
void JoyField::Show(Vector2 bgPos, Vector2) {
  // The background moves first because PlaceHandle measures from its current position.
  if (_bgRectTrans) _bgRectTrans->transform().SetPosition({bgPos.x, bgPos.y, 0});
  PlaceHandle({bgPos.x, bgPos.y, 0});
  SetAlpha(1.0f);
}

void JoyField::Reveal(Vector2 direction) {
  // The exact comparison works because HideAndReset wrote this same value; an alpha set to
  // something else is left alone.
  if (_canvasGroup && _canvasGroup->alpha == _hideAlpha && direction.sqrMagnitude() >= kZeroDirection) SetAlpha(1.0f);
}

// Cuts the offset from the background at the reach and keeps the handle's own z. With the
// background at (100, 100) and a reach of 120, a point at (400, 100) puts the handle at (220,
// 100).
void JoyField::PlaceHandle(Vector3 world) {
  if (!_handleRectTrans) return;
  const Vector2 bg = BgPos();
  Vector2 offset = XY(world) - bg;
  if (offset.magnitude() > HandleAndBgMaxDistance) offset = offset.normalized() * HandleAndBgMaxDistance;
  const float z = _handleRectTrans->transform().position().z;
  _handleRectTrans->transform().SetPosition({bg.x + offset.x, bg.y + offset.y, z});
}

void JoyField::HideAndReset() {
  SetAlpha(_hideAlpha);
  if (_bgRectTrans) _bgRectTrans->transform().SetPosition(_bgDefaultPos);
  if (_handleRectTrans) _handleRectTrans->transform().SetLocalPosition({});
}

}  // namespace skiff::VirtualJoystick

namespace skiff {

using engine::Quaternion;
using engine::Vector3;

namespace {
template <class T>
T* GetOrEnable(engine::SceneObject& object) {
  T* component = object.GetComponent<T>();
  if (component == nullptr) return object.AddComponent<T>();
  component->SetEnabled(true);
  return component;
}

// Game time runs at the time scale, so a duration in game seconds lasts this many frame seconds.
float ScaledDuration(float time) {
  const double scale = engine::Time::timeScale();
  // Two game seconds become one at scale 2 and four at scale 0.5; at scale 0 the time is kept,
  // which avoids the division.
  return scale > 0.0 ? static_cast<float>(time / scale) : time;
}
}  // namespace

MyMove* MyMove::Begin(engine::Component* animator, float curSpeed, Vector3 target, float time, float excessTime) {
  if (animator == nullptr) return nullptr;
  engine::SceneObject& object = animator->sceneObject();
  MyMove* move = GetOrEnable<MyMove>(object);
  move->_curSpeed = curSpeed;
  move->_target = target;
  move->_time = ScaledDuration(time - excessTime);
  const Vector3 from = object.transform().position();
  const float distance = Vector3::Distance(from, target);
  // Solves distance = speed * t + a * t * t / 2 for a. Distance 10 at speed 2 over 2 seconds gives
  // (10 - 4) * 2 / 4 = 3; distance 2 gives -1, a braking move.
  move->_accelerated =
      move->_time > 0.0f ? (distance - move->_time * curSpeed) * 2.0f / (move->_time * move->_time) : 0.0f;
  // The animator moves the object; it reads the acceleration as its parameter.
  if (auto* stateMachine = object.GetComponent<engine::Animator>())
    stateMachine->SetFloat("accelerated", move->_accelerated);
  const Vector3 f = (target - from).normalized();
  if (f.sqrMagnitude() > 0.0f) {
    const float yaw = std::atan2(f.x, f.z) * 57.29578f;
    // Rounding can push the component just past 1, where asin gives NaN, hence the clamp. A target
    // straight above gives a pitch of -90.
    const float pitch = std::asin(std::clamp(-f.y, -1.0f, 1.0f)) * 57.29578f;
    object.transform().SetRotation(Quaternion::Euler(pitch, yaw, 0));
  }
  return move;
}

MyRotate* MyRotate::Begin(engine::SceneObject* object, Quaternion to, float time) {
  if (object == nullptr) return nullptr;
  MyRotate* rotate = GetOrEnable<MyRotate>(*object);
  // Starting from the current rotation lets a new Begin take over a turn that is still running.
  rotate->_from = object->transform().rotation();
  rotate->_to = to;
  rotate->_eventReceiver = object;
  rotate->_time = ScaledDuration(time);
  rotate->_rtime = 0.0f;
  return rotate;
}

void MyRotate::Update() {
  _rtime += static_cast<float>(engine::Time::deltaTime());
  const Vector3 fromEuler = _from.eulerAngles();
  float yawDifference = _to.eulerAngles().y - fromEuler.y;
  // Takes the short way round: from yaw 350 to yaw 10 the difference is -340, which becomes +20.
  if (yawDifference > 180.0f) yawDifference -= 360.0f;
  if (yawDifference < -180.0f) yawDifference += 360.0f;
  if (_time <= _rtime) {
    transform().SetRotation(_to);
    if (!callWhenFinished.empty())
      if (engine::SceneObject* receiver = _eventReceiver.get()) receiver->SendMessage(callWhenFinished, "");
    SetEnabled(false);
  }
  const float progress = _time > 0.0f ? std::min(1.0f, _rtime / _time) : 1.0f;
  // During the turn the yaw alone advances; pitch and roll stay those of _from.
  transform().SetRotation(Quaternion::Euler(fromEuler + Vector3{0, yawDifference * progress, 0}));
}

void RotateAxis::Update() {
  // The rotation is applied before the step is added, so with a y angle of 2 successive updates
  // show 0, 2 and 4 degrees. The x part is negated, since left is -x.
  transform().SetLocalRotation(Quaternion::Euler(org + left * curAngle_.x + up * curAngle_.y + forward * curAngle_.z));
  curAngle_ += angle;
}

void RegisterJoystickComponents() {
  using engine::ComponentRegistry;
  using VirtualJoystick::Joy;
  using VirtualJoystick::JoyField;
  ComponentRegistry::Register<Joy>("VirtualJoystick.Joy")
      .Field("_bgRectTrans", &Joy::_bgRectTrans)
      .Field("_virtualJoystickAppearance", &Joy::_virtualJoystickAppearance)
      .Field("_rectField", &Joy::_rectField);
  ComponentRegistry::Register<JoyField>("VirtualJoystick.JoyField")
      .Field("_virtualJoystick", &JoyField::_virtualJoystick)
      .Field("_bgRectTrans", &JoyField::_bgRectTrans)
      .Field("_handleRectTrans", &JoyField::_handleRectTrans)
      .Field("_canvasGroup", &JoyField::_canvasGroup)
      .Field("_hideAlpha", &JoyField::_hideAlpha)
      .Field("HandleAndBgMaxDistance", &JoyField::HandleAndBgMaxDistance);
  // No fields to store: the values of a move are set by Begin.
  ComponentRegistry::Register<MyMove>("MyMove");
  ComponentRegistry::Register<MyRotate>("MyRotate").Field("callWhenFinished", &MyRotate::callWhenFinished);
  ComponentRegistry::Register<RotateAxis>("RotateAxis").Field("angle", &RotateAxis::angle);
}

}  // namespace skiff
