/*
 * Gives the movement kinds their behaviour: straight lines, pursuits, Bezier arcs and objects
 * attached to a source. A run begins with OnRefresh, which unpacks the argument list by index and
 * puts the state back to None; StartMovement then places the object and makes the movement Active,
 * and the updates here move it only in that state. A kind ends itself by setting Dead, which is
 * just a mark; taking it out and returning it is left to the manager's pass.
 */
#include "motion/MovementKinds.h"

#include "engine/Log.h"
#include "motion/Bezier.h"
#include "motion/internal/Args.h"
#include "motion/internal/Facing.h"
#include "util/TimeTask.h"

namespace skiff {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;
using motion_internal::ArgAt;
using motion_internal::FaceInPlane;
using motion_internal::LookAlong;
using State = IMovement::iMovementState;

namespace {

// The slots most kinds' lists start with: asset, source.
template <class Movement>
void ReadHead(Movement& m, const ObjectArgs& args) {
  // Puts a reused movement back to a state in which the updates do nothing until StartMovement
  // makes it Active.
  m.State = State::None;
  m.assetName = ArgAt<std::string>(args, 0);
  m.SetSource(ArgAt<Transform*>(args, 1));
}

}  // namespace

// ---------------------------------------------------------------- straight lines

void IMovementLine::OnRefresh(const ObjectArgs& args) {
  ReadHead(*this, args);
  SetTarget(ArgAt<Transform*>(args, 2));
  SetMoveTime(ArgAt<float>(args, 3));
  // The tail index is the one after the kind's last own slot and must match the list built by the
  // kind's Create function.
  ReadTail(args, 4);
}

void IMovementLine::StartMovement() {
  State = State::Active;
  // Used without a check, so the spawned object has to be in Tran before StartMovement is called.
  Transform& tran = *Tran.get();
  if (Transform* source = Source.get()) tran.SetPosition(source->position());
  // Measured after the object was put on the source, so it looks along the line to travel. The
  // updates do not turn it again, even if the target moves.
  if (Transform* target = Target.get()) LookAlong(tran, target->position() - tran.position());
}

void IMovementLine::OnUpdate(float deltaTime) {
  if (State != State::Active) return;
  Transform* source = Source.get();
  Transform* target = Target.get();
  Transform* tran = Tran.get();
  if (!source || !target || !tran) {
    State = State::Dead;
    return;
  }
  // Both ends are read afresh on each update, so the line follows a moving source as well as a
  // moving target.
  MoveStraight(*tran, source->position(), target->position(), deltaTime, false);
}

void IMovementLine2D::OnRefresh(const ObjectArgs& args) {
  ReadHead(*this, args);
  SetTarget(ArgAt<Transform*>(args, 2));
  SetMoveTime(ArgAt<float>(args, 3));
  FlipY = ArgAt<bool>(args, 4);
  ReadTail(args, 5);
}

void IMovementLine2D::StartMovement() {
  State = State::Active;
  Transform& tran = *Tran.get();
  if (Transform* source = Source.get()) tran.SetPosition(source->position());
  if (Transform* target = Target.get()) FaceInPlane(tran, target->position() - tran.position(), FlipY);
}

void IMovementLine2D::OnUpdate(float deltaTime) {
  if (State != State::Active) return;
  Transform* source = Source.get();
  Transform* target = Target.get();
  if (!source || !target) {
    State = State::Dead;
    return;
  }
  Transform* tran = Tran.get();
  // Without its object this kind skips the frame and stays Active, whereas IMovementLine ends.
  if (!tran) return;
  MoveStraight(*tran, source->position(), target->position(), deltaTime, false);
}

void IMovementPoint::OnRefresh(const ObjectArgs& args) {
  State = State::None;
  assetName = ArgAt<std::string>(args, 0);
  SPoint = ArgAt<Vector3>(args, 1);
  EPoint = ArgAt<Vector3>(args, 2);
  SetMoveTime(ArgAt<float>(args, 3));
  ReadTail(args, 4);
}

void IMovementPoint::StartMovement() {
  State = State::Active;
  Tran.get()->SetPosition(SPoint);
}

void IMovementPoint::OnUpdate(float deltaTime) {
  if (State != State::Active) return;
  Transform* tran = Tran.get();
  // The ends are fixed points copied at refresh, so no lost source or target can end this kind
  // early.
  if (tran) MoveStraight(*tran, SPoint, EPoint, deltaTime, false);
}

void IMovementUI::OnRefresh(const ObjectArgs& args) {
  ReadHead(*this, args);
  localStart = ArgAt<Vector3>(args, 2);
  localEnd = ArgAt<Vector3>(args, 3);
  SetMoveTime(ArgAt<float>(args, 4));
  ReadTail(args, 5);
}

void IMovementUI::StartMovement() {
  State = State::Active;
  Tran.get()->SetLocalPosition(localStart);
}

void IMovementUI::OnUpdate(float deltaTime) {
  if (State != State::Active) return;
  Transform* tran = Tran.get();
  // Both points are local to the object's parent, as in StartMovement; hence the true where the
  // world-space kinds pass false.
  if (tran) MoveStraight(*tran, localStart, localEnd, deltaTime, true);
}

// ---------------------------------------------------------------- pursuits

void IMovementFollow::OnRefresh(const ObjectArgs& args) {
  ReadHead(*this, args);
  SetTarget(ArgAt<Transform*>(args, 2));
  SetSpeed(ArgAt<float>(args, 3));
  ReadTail(args, 4);
}

void IMovementFollow2D::OnRefresh(const ObjectArgs& args) {
  ReadHead(*this, args);
  SetTarget(ArgAt<Transform*>(args, 2));
  SetSpeed(ArgAt<float>(args, 3));
  FlipY = ArgAt<bool>(args, 4);
  ReadTail(args, 5);
}

void IMovementFollow::StartMovement() {
  State = State::Active;
  if (Transform* source = Source.get()) Tran.get()->SetPosition(source->position());
}

// Takes one step towards where the target is now and returns true only while there is still
// distance left. Losing the target or the object ends the movement.
bool IMovementFollow::Pursue(float deltaTime, bool faceInPlane, bool flipY) {
  if (State != State::Active) return false;
  Transform* target = Target.get();
  Transform* object = Tran.get();
  if (!target || !object) {
    State = State::Dead;
    return false;
  }
  Transform& tran = *object;
  const Vector3 goal = target->position();
  const Vector3 here = tran.position();
  curDir = (goal - here).normalized();
  if (faceInPlane) FaceInPlane(tran, goal - here, flipY);
  curLength = Vector3::Distance(goal, here);
  deltaLength = Speed * deltaTime;
  // With speed 10 and a frame of 0.1 the step is 1: from a distance of 5 the object moves 1, while
  // from 0.8, or exactly 1, it takes the branch below and lands on the goal. Without this test it
  // would overshoot and swing back and forth.
  if (curLength > deltaLength) {
    tran.SetPosition(here + curDir * deltaLength);
    return true;
  }
  tran.SetPosition(goal);
  State = State::Dead;
  return false;
}

void IMovementFollow::OnUpdate(float deltaTime) { Pursue(deltaTime, false, false); }
void IMovementFollow2D::OnUpdate(float deltaTime) { Pursue(deltaTime, true, FlipY); }

// ---------------------------------------------------------------- Bezier arcs

namespace {

// The start step both Bezier kinds share; false (and the movement ended) without a source.
template <class Movement>
bool StartFromSource(Movement& m, engine::Ref<Transform>& source, engine::Ref<Transform>& tran, Vector3& start,
                     const char* kind) {
  m.State = State::Active;
  Transform* from = source.get();
  if (!from) {
    engine::Log::Error(std::string(kind) + ": the source is gone before the movement started; it ends");
    m.State = State::Dead;
    return false;
  }
  tran.get()->SetPosition(from->position());
  // A copy of the position, so the arc keeps its starting point if the source moves or disappears
  // later.
  start = from->position();
  return true;
}

}  // namespace

void IMovementBezier::OnRefresh(const ObjectArgs& args) {
  ReadHead(*this, args);
  SetTarget(ArgAt<Transform*>(args, 2));
  SetMoveTime(ArgAt<float>(args, 3));
  controlS = ArgAt<Vector3>(args, 4);
  controlE = ArgAt<Vector3>(args, 5);
  ReadTail(args, 6);
}

void IMovementBezier::StartMovement() { StartFromSource(*this, Source, Tran, start, "IMovementBezier"); }

void IMovementBezier::OnUpdate(float deltaTime) {
  Transform* object = StepTowardsTarget(deltaTime, end);
  // Null means there is nothing to place this frame; the curve is not evaluated.
  if (!object) return;
  current = curTime / MoveTime;
  // The control values are offsets from the two ends, not positions. With start (0,0,0) and
  // controlS (0,2,0), p1 is (0,2,0); p2 shifts along with end.
  const Vector3 p1 = start + controlS;
  const Vector3 p2 = end + controlE;
  Transform& tran = *object;
  LookAlong(tran, Bezier::BezierTangent(current, start, p1, p2, end));
  tran.SetPosition(Bezier::BezierPoint(current, start, p1, p2, end));
}

void IMovementBezier2D::OnRefresh(const ObjectArgs& args) {
  ReadHead(*this, args);
  SetTarget(ArgAt<Transform*>(args, 2));
  SetMoveTime(ArgAt<float>(args, 3));
  Control = ArgAt<Vector3>(args, 4);
  FlipY = ArgAt<bool>(args, 5);
  ReadTail(args, 6);
}

void IMovementBezier2D::StartMovement() { StartFromSource(*this, Source, Tran, start, "IMovementBezier2D"); }

void IMovementBezier2D::OnUpdate(float deltaTime) {
  Transform* object = StepTowardsTarget(deltaTime, end);
  if (!object) return;
  current = curTime / MoveTime;
  // One offset from the midpoint shapes the arc: start (0,0,0), end (10,0,0) and Control (0,4,0)
  // give a center of (5,4,0). It is passed as both inner points, so the same four-point functions
  // serve this kind.
  center = (start + end) * 0.5f + Control;
  Transform& tran = *object;
  FaceInPlane(tran, Bezier::BezierTangent(current, start, center, center, end), FlipY);
  tran.SetPosition(Bezier::BezierPoint(current, start, center, center, end));
}

// ---------------------------------------------------------------- attached

namespace {
void AttachTo(Transform& tran, Transform* source) {
  if (source) tran.SetParent(source, false);
  // Set after the parent change, because local values count from the new parent; zero position and
  // identity rotation put the object exactly on the source. Without a source the object keeps its
  // parent and is reset under that.
  tran.SetLocalPosition(Vector3::zero());
  tran.SetLocalRotation(Quaternion::Identity());
}
}  // namespace

void IMovementLast::OnRefresh(const ObjectArgs& args) {
  ReadHead(*this, args);
  // Read directly because this list ends here: it has no move time and no scale values, and no
  // timer is started for this kind.
  popFunc = ArgAt<PopFunc>(args, 2);
}

void IMovementLast::StartMovement() {
  State = State::Active;
  AttachTo(*Tran.get(), Source.get());
}

void IMovementNoMove2D::OnRefresh(const ObjectArgs& args) {
  ReadHead(*this, args);
  // There is no target in this list, so the time sits in slot 2.
  SetMoveTime(ArgAt<float>(args, 2));
  FlipY = ArgAt<bool>(args, 3);
  ReadTail(args, 4);
}

void IMovementNoMove2D::StartMovement() {
  State = State::Active;
  AttachTo(*Tran.get(), Source.get());
  // The timer ends this run only: once the movement is returned or handed out anew it does nothing.
  std::weak_ptr<IMovement> self = weak_from_this();
  // The number is copied into the callback and compared when it fires. If the timer was set in run
  // 3 and the object now serves run 4, the two differ and the new run is left alone. The weak
  // pointer keeps the timer from holding the movement alive.
  const std::uint64_t run = Generation();
  TimeTask::DelayInvoke(MoveTime, Action::FromFunction([self, run] {
                          auto movement = self.lock();
                          if (movement && movement->Generation() == run) movement->State = State::Dead;
                        }),
                        false);
}

}  // namespace skiff
