// IMovement: one scene object moved by the framework every frame, the base of every movement kind.
//
// A movement is a plain object recycled through NativeObjectPool. When handed out (OnCreate) it
// asks its asset's scene-object pool for an object; when the object arrives it is reset (identity
// rotation), the kind places it (StartMovement, which makes the movement Active) and its scale
// starts at orgScale x SFrom and changes to orgScale x STo over MoveTime. Each frame the manager
// calls OnUpdate; a kind that finishes sets Dead and the manager returns it the next frame.
//
// Sound rules beyond the bare life cycle:
// - Return() files the movement under its own kind, so the next Create of that kind reuses it;
//   it also takes the movement out of the manager's list, and a second Return() does nothing.
//   The object given back is forgotten (Tran is cleared), so a later return cannot push it twice.
// - The scale change belongs to the spawned object's stay with this movement: it stops when the
//   object goes back to its pool, and the object goes back with the scale it arrived with, so the
//   next user never inherits a half-changed (or changed) scale.
// - An object that arrives after the movement was returned (or handed out anew) goes straight
//   back to its pool untouched: each request carries the generation it was made for.
// - A duration or speed that is negative, NaN or infinite is reported when set: a duration is
//   taken as 0 (the movement ends on its first update without moving), a speed as without bound
//   (the pursuit arrives on its first update). A loop of no length ends as an unlooped run does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "assets/IRecycle.h"
#include "assets/SceneObjectPool.h"
#include "engine/Callback.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/tween/Tween.h"

namespace skiff {

class IMovementMgr;

class IMovement : public IRecycle, public std::enable_shared_from_this<IMovement> {
 public:
  enum class iMovementState : std::int32_t { None = 0, Active = 1, Dead = 2 };
  using PopFunc = Callback<engine::SceneObject*>;

  IMovement() = default;
  ~IMovement() override = default;

  iMovementState State = iMovementState::None;
  Callback<float> onUpdate;
  std::string assetName;

  void SetLoop(bool loop) { Loop = loop; }
  void SetSource(engine::Transform* source) { Source = engine::Ref<engine::Transform>(source); }
  void SetTarget(engine::Transform* target) { Target = engine::Ref<engine::Transform>(target); }
  void SetSpeed(float speed);
  void SetMoveTime(float time);
  void SetSFrom(float sFrom) { SFrom = sFrom; }
  void SetSTo(float sTo) { STo = sTo; }

  // IRecycle
  void OnRefresh(const ObjectArgs& args) override;
  bool OnCreate() override;
  void OnDispose() override;

  virtual void OnUpdate(float deltaTime) = 0;
  void Return();
  void OnDead();

  // Read-only views for the binding, the bench and tests.
  bool GetLoop() const { return Loop; }
  engine::Transform* GetSource() const { return Source.get(); }
  engine::Transform* GetTarget() const { return Target.get(); }
  engine::Transform* GetTran() const { return Tran.get(); }
  float GetSpeed() const { return Speed; }
  float GetMoveTime() const { return MoveTime; }
  float GetSFrom() const { return SFrom; }
  float GetSTo() const { return STo; }
  float GetCurTime() const { return curTime; }
  float GetCurEvaluate() const { return curEvaluate; }
  engine::Vector3 GetOrgScale() const { return orgScale; }
  const std::shared_ptr<SceneObjectPool>& GetPool() const { return pool; }
  bool IsScaleChanging() const { return m_scaleTween.IsActive(); }

  // Changes with every hand-out and return; what is scheduled for one run compares it.
  std::uint64_t Generation() const { return m_generation; }

 protected:
  virtual void StartMovement() = 0;

  // The time step of the timed kinds; false when the movement ended (nothing moves this frame).
  bool StepTime(float deltaTime);
  // One frame of the straight-line kinds: the time step, then the point at the clamped progress
  // between a and b (world or local position), then onUpdate with the progress.
  void MoveStraight(engine::Transform& tran, engine::Vector3 a, engine::Vector3 b, float deltaTime, bool local);
  // The frame's head for kinds that end with their target: nothing unless Active; Dead when the
  // target or the object is gone; then the time step. The object, with the target's position in
  // targetPosition, or null when nothing moves this frame.
  engine::Transform* StepTowardsTarget(float deltaTime, engine::Vector3& targetPosition);
  // The three values every list ends with, from `first` on: popFunc, SFrom, STo.
  void ReadTail(const ObjectArgs& args, std::size_t first);

  bool Loop = false;
  engine::Ref<engine::Transform> Source;
  engine::Ref<engine::Transform> Target;
  engine::Ref<engine::Transform> Tran;
  float Speed = 0;
  float MoveTime = 0;
  float SFrom = 0;
  float STo = 0;
  float curEvaluate = 0;
  engine::Vector3 orgScale = engine::Vector3::one();
  PopFunc popFunc;
  std::shared_ptr<SceneObjectPool> pool;
  float curTime = 0;

 private:
  friend class IMovementMgr;

  void Arrive(engine::SceneObject* obj, std::uint64_t generation);
  // The arrival scale change: a scale tween of the library with its default ease; a duration that
  // is not positive completes at once.
  void StartScaleChange(engine::Vector3 to, float duration);
  void StopScaleChange() { m_scaleTween.Kill(false); }

  engine::Tween m_scaleTween;
  std::uint64_t m_generation = 0;  // a new one per hand-out and per return
  bool m_returned = false;         // in the plain-object pool
  bool m_listed = false;           // in the manager's active list
};

}  // namespace skiff
