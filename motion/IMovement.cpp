/*
 * Carries one movement through its stay with a pooled scene object, from the request to handing
 * the object back. OnCreate sends the request and Arrive completes the set-up when the object
 * comes, so Tran yields nothing in between. m_generation and m_returned tie the two together: an
 * object that arrives for an earlier run is not taken. The step helpers advance curTime and mark
 * the end by setting State to Dead, while Return and OnDispose do the giving back.
 */
#include "motion/IMovement.h"

#include <cmath>

#include "assets/NativeObjectPool.h"
#include "assets/ResourcesMgr.h"
#include "core/StringExtensions.h"
#include "engine/Log.h"
#include "motion/IMovementMgr.h"
#include "motion/internal/Args.h"

namespace skiff {

using engine::SceneObject;
using engine::Vector3;

namespace {
bool InRange(float value) { return std::isfinite(value) && value >= 0.0f; }
void ReportOutOfRange(const char* what, float value, const char* outcome) {
  engine::Log::Error(StringExtensions::Format("IMovement: {0} {1} is not a finite number of at least 0; {2}", what,
                                              std::to_string(value), outcome));
}
}  // namespace

void IMovement::SetMoveTime(float time) {
  MoveTime = time;
  if (InRange(time)) return;
  ReportOutOfRange("MoveTime", time, "taken as 0, the movement ends at its first update without moving");
  MoveTime = 0.0f;
}

void IMovement::SetSpeed(float speed) {
  Speed = speed;
  if (InRange(speed)) return;
  ReportOutOfRange("Speed", speed, "taken as without bound, the pursuit arrives at its first update");
  Speed = engine::Mathf::Infinity;
}

void IMovement::OnRefresh(const ObjectArgs&) { State = iMovementState::None; }

bool IMovement::OnCreate() {
  m_returned = false;
  const std::uint64_t generation = ++m_generation;
  pool = IMovementMgr::GetMovementPool(assetName);
  if (!pool) {
    // Marked as returned, a later Return on this movement does nothing.
    m_returned = true;  // the plain-object pool takes it straight back
    return false;
  }
  pool->UseHide = false;
  // Held weakly, so a pending request does not keep the movement alive.
  std::weak_ptr<IMovement> self = weak_from_this();
  pool->popAsync(PopFunc::FromFunction([self, generation](SceneObject* obj) {
                   auto movement = self.lock();
                   if (movement && movement->m_generation == generation && !movement->m_returned) {
                     movement->Arrive(obj, generation);
                   } else if (movement && movement->pool) {
                     movement->pool->push(obj);  // too late: its movement was returned meanwhile
                   } else {
                     // With the movement gone there is no pool left to reach, so the object is
                     // destroyed.
                     ResourcesMgr::Destroy(obj);
                   }
                 }),
                 Action());
  return true;
}

void IMovement::Arrive(SceneObject* obj, std::uint64_t generation) {
  engine::Ref<SceneObject> handle(obj);
  // Called before the rotation is reset and orgScale is read: a rotation set by popFunc is lost,
  // while a scale set by it becomes orgScale.
  popFunc(obj);
  // popFunc may have ended the movement or destroyed the object.
  if (!handle.alive() || m_generation != generation || m_returned) return;
  obj->transform().SetRotation(engine::Quaternion::Identity());
  orgScale = obj->transform().localScale();
  Tran = engine::Ref<engine::Transform>(&obj->transform());
  StartMovement();
  // StartMovement is the kind's own code and may also have ended the run, so the same conditions
  // are tested again before the object is touched.
  if (!handle.alive() || m_generation != generation || m_returned) return;
  // With an orgScale of 1, SFrom 0.5 and STo 2, the object starts at 0.5 and grows to 2 over
  // MoveTime. Equal factors need no tween.
  obj->transform().SetLocalScale(orgScale * SFrom);
  if (!engine::Mathf::Approximately(SFrom, STo)) StartScaleChange(orgScale * STo, MoveTime);
}

void IMovement::StartScaleChange(Vector3 to, float duration) {
  engine::Transform* tran = Tran.get();
  if (!tran) return;
  // The negated test catches NaN as well as 0, so a movement without length gets its final scale
  // at once.
  if (!(duration > 0.0f) || !std::isfinite(duration)) {
    tran->SetLocalScale(to);
    return;
  }
  m_scaleTween = engine::Tweens::Scale(tran, to, duration);
}

void IMovement::OnDispose() {
  engine::Transform* tran = Tran.get();
  // The object never arrived or was destroyed meanwhile, so there is nothing to restore or hand
  // back.
  if (!tran) {
    StopScaleChange();
    return;
  }
  // The scale change ends here, and the object leaves with the scale it came with.
  tran->SetLocalScale(orgScale);
  StopScaleChange();
  curTime = 0;
  State = iMovementState::None;
  SceneObject* obj = &tran->sceneObject();
  // Forgotten once given back: a later return of this movement must not push an object that
  // another user may hold by then.
  Tran = engine::Ref<engine::Transform>();
  if (pool) pool->push(obj);
  else ResourcesMgr::Destroy(obj);
}

// With MoveTime 2, curTime 1.9 and a step of 0.3, a loop goes on at 0.2, while an unlooped
// movement turns Dead. Only one length is taken off per call, so a very long step can leave
// curTime beyond MoveTime.
bool IMovement::StepTime(float deltaTime) {
  curTime += deltaTime;
  if (MoveTime <= curTime) {
    // A loop of no length cannot run: it ends as an unlooped one does.
    if (!Loop || !(MoveTime > 0.0f)) {
      State = iMovementState::Dead;
      return false;
    }
    curTime -= MoveTime;
  }
  return true;
}

void IMovement::MoveStraight(engine::Transform& tran, Vector3 a, Vector3 b, float deltaTime, bool local) {
  if (!StepTime(deltaTime)) return;
  curEvaluate = curTime / MoveTime;
  // Clamping keeps the point between a and b even when the progress exceeds 1 after such a step.
  const Vector3 at = a + (b - a) * engine::Mathf::Clamp01(curEvaluate);
  if (local) tran.SetLocalPosition(at);
  else tran.SetPosition(at);
  onUpdate(curEvaluate);
}

engine::Transform* IMovement::StepTowardsTarget(float deltaTime, Vector3& targetPosition) {
  if (State != iMovementState::Active) return nullptr;
  engine::Transform* target = Target.get();
  engine::Transform* object = Tran.get();
  if (!target || !object) {
    State = iMovementState::Dead;
    return nullptr;
  }
  if (!StepTime(deltaTime)) return nullptr;
  targetPosition = target->position();
  return object;
}

void IMovement::ReadTail(const ObjectArgs& args, std::size_t first) {
  popFunc = motion_internal::ArgAt<PopFunc>(args, first);
  SFrom = motion_internal::ArgAt<float>(args, first + 1);
  STo = motion_internal::ArgAt<float>(args, first + 2);
}

void IMovement::Return() {
  if (m_returned) return;
  IMovementMgr::Unlist(this);
  Loop = false;
  State = iMovementState::None;
  curTime = 0;
  // Set before the push, so a further call made during it leaves at the first line.
  m_returned = true;
  ++m_generation;  // an object still on its way is no longer this run's
  auto self = shared_from_this();
  NativeObjectPool::push(std::static_pointer_cast<IRecycle>(self));  // under its own kind
}

void IMovement::OnDead() { IMovementMgr::RemoveDead(shared_from_this()); }

}  // namespace skiff
