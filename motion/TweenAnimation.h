// Tween animations: small plain objects that each drive one property of one scene object (world
// or local position, local scale, world or local rotation, a colour, a number, or nothing for a
// pause) from a start value to an end value, once or forever, on the tween library.
//
// Each kind keeps its start and end values; Play puts the start value in place and asks the
// library for one tween towards the end value (CreatTween), with the animation's loops, time
// mode and optional curve as ease. The tween's completion calls `callback` and marks the
// animation Complete (an endless loop never gets there).
//
// Sound rules beyond the bare kinds:
// - Play while a tween of the animation still runs ends that tween first (without completing),
//   so two tweens never fight over one property.
// - An animation that goes away kills its tween, so no callback of the library reaches it after.
// - A completion callback that plays the animation again leaves it Playing (the new run's state
//   is not overwritten by the old run's end).
// - The tween is tied to the target object: if the object is destroyed, it ends quietly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/Callback.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/animation/AnimationCurve.h"
#include "engine/tween/Tween.h"

namespace skiff {

enum class TweenType : std::int32_t {
  Delay = 0,
  MoveToLocal = 1,
  MoveFromToLocal = 2,
  MoveTo = 3,
  MoveFromTo = 4,
  ScaleTo = 5,
  ScaleFromTo = 6,
  RotateTo = 7,
  RotateFromTo = 8,
  RotateToLocal = 9,
  RotateFromToLocal = 10,
  ValueTo = 11,
  ColorTo = 12,
};

enum class TweenLoopType : std::int32_t { Once = 0, Loop = 1, PingPong = 2 };

// Declared for scripts; no operation reads it.
enum class TweenFlag : std::int32_t { Sequence = 0, Repeat = 1, Spawn = 2 };

class TweenAnimation {
 public:
  enum class AnimationState : std::int32_t { Init = 0, Playing = 1, Complete = 2 };

  TweenAnimation() = default;
  TweenAnimation(const TweenAnimation&) = delete;
  TweenAnimation& operator=(const TweenAnimation&) = delete;
  virtual ~TweenAnimation();

  Callback<> callback;
  engine::Ref<engine::SceneObject> target;
  std::optional<engine::AnimationCurve> curve;  // none: the library's default ease
  bool updateTime = false;                      // true: unscaled time
  engine::Tween _curTweener;
  TweenLoopType loopType = TweenLoopType::Once;
  bool hasFrom = false;
  AnimationState _state = AnimationState::Init;
  float _curAnimationProtectTimer = 0;

  // Ends the running tween without completing it; with `reset` and a living target, the start
  // value goes back.
  virtual void Stop(bool reset);
  virtual engine::Tween CreatTween() { return {}; }
  virtual void ResetObjectState() { _curAnimationProtectTimer = 0; }
  // End value in place, callback, Complete; the running tween is left as it is.
  virtual void ImmediatelyComplete() = 0;
  virtual float GetAnimationAllTime() = 0;
  virtual void StopProtection(float frame) { (void)frame; }

  AnimationState State() const { return _state; }
  void Play();
  // Kills the running tween; the object is not read and the state stays.
  void Cancel(engine::SceneObject* object);
  void CallBack();
  void SetLoop() {}

 protected:
  virtual void internalPlay() = 0;
  // What Stop(true) puts back (the kinds without a start value put nothing).
  virtual void RestoreStart() {}
  // The steps every kind's tween shares: completion, loops, time mode, curve, target; the
  // handle is kept in _curTweener.
  engine::Tween Configure(engine::Tween tween, bool loopsAndCurve = true);
  // The target's transform; a kind built without a target gets a new empty object.
  engine::Transform* Tran();
  void EnsureTarget(engine::SceneObject* given);

 private:
  std::uint32_t runs_ = 0;  // counts plays, so an old run's end does not touch a newer run
  std::shared_ptr<char> life_ = std::make_shared<char>();
};

class TweenDelay : public TweenAnimation {
 public:
  TweenDelay(engine::SceneObject* object, float seconds, bool use);
  float delayTime = 0;
  float timeCount = 0;  // not reset: a second play runs 1 -> 1, still over delayTime

  engine::Tween CreatTween() override;
  void ImmediatelyComplete() override;
  float GetAnimationAllTime() override { return delayTime; }

 protected:
  void internalPlay() override { CreatTween(); }
};

// What the position, scale and rotation kinds share: Play places the start value and tweens to
// the end value; a reset puts the start back, completing at once puts the end in place.
class TweenTransformKind : public TweenAnimation {
 public:
  engine::Tween CreatTween() override;
  void ResetObjectState() override;
  void ImmediatelyComplete() override;

 protected:
  void internalPlay() override;
  void RestoreStart() override { Place(StartValue()); }
  virtual engine::Vector3 StartValue() const = 0;
  virtual engine::Vector3 EndValue() const = 0;
  virtual void Place(engine::Vector3 value) = 0;
  // The library's tween of the property towards EndValue (the target is there).
  virtual engine::Tween MakeTween() = 0;
};

// Whether a kind drives the world or the local value of its property.
enum class TweenSpace { World, Local };

// World (TweenMoveTo) or local (TweenMoveToLocal) position.
class TweenMoveTo : public TweenTransformKind {
 public:
  // from and to are offsets from the object's world position; with `use` the object is placed
  // at `from` itself at once.
  TweenMoveTo(engine::SceneObject* object, engine::Vector3 start, engine::Vector3 end, float t, TweenLoopType loop,
              bool use)
      : TweenMoveTo(TweenSpace::World, object, start, end, t, loop, use) {}
  TweenMoveTo(engine::SceneObject* object, engine::Vector3 end, float t, TweenLoopType loop, bool use)
      : TweenMoveTo(TweenSpace::World, object, end, t, loop, use) {}
  engine::Vector3 moveTo;
  engine::Vector3 from;
  float speed = 1;  // not read
  float time = 1;

  float GetAnimationAllTime() override { return time; }

 protected:
  TweenMoveTo(TweenSpace space, engine::SceneObject* object, engine::Vector3 start, engine::Vector3 end, float t,
              TweenLoopType loop, bool use);
  TweenMoveTo(TweenSpace space, engine::SceneObject* object, engine::Vector3 end, float t, TweenLoopType loop,
              bool use);
  engine::Vector3 StartValue() const override { return from; }
  engine::Vector3 EndValue() const override { return moveTo; }
  void Place(engine::Vector3 position) override;
  engine::Tween MakeTween() override;

 private:
  TweenSpace space_;
};

class TweenMoveToLocal : public TweenMoveTo {
 public:
  // The values are absolute local positions.
  TweenMoveToLocal(engine::SceneObject* object, engine::Vector3 start, engine::Vector3 end, float t, TweenLoopType loop,
                   bool use)
      : TweenMoveTo(TweenSpace::Local, object, start, end, t, loop, use) {}
  TweenMoveToLocal(engine::SceneObject* object, engine::Vector3 end, float t, TweenLoopType loop, bool use)
      : TweenMoveTo(TweenSpace::Local, object, end, t, loop, use) {}
};

class TweenScaleLocal : public TweenTransformKind {
 public:
  // A from of exactly zero becomes 0.001 on every axis (a zero scale cannot be scaled back).
  TweenScaleLocal(engine::SceneObject* object, engine::Vector3 start, engine::Vector3 end, float t, TweenLoopType loop,
                  bool use);
  TweenScaleLocal(engine::SceneObject* object, engine::Vector3 end, float t, TweenLoopType loop, bool use);
  engine::Vector3 scaleTo;
  engine::Vector3 from{1, 1, 1};
  float speed = 1;  // not read
  float time = 1;
  bool isfrom = false;

  float GetAnimationAllTime() override { return time; }

 protected:
  // Without a given start, the start is the scale the object has when played.
  void internalPlay() override;
  engine::Vector3 StartValue() const override { return from; }
  engine::Vector3 EndValue() const override { return scaleTo; }
  void Place(engine::Vector3 scale) override;
  engine::Tween MakeTween() override;
};

// World (TweenRotateTo) or local (TweenRotateToLocal) rotation, in Euler angles (degrees), the
// shortest way.
class TweenRotateTo : public TweenTransformKind {
 public:
  TweenRotateTo(engine::SceneObject* object, engine::Vector3 v, float t, TweenLoopType loop, bool use)
      : TweenRotateTo(TweenSpace::World, object, v, t, loop, use) {}
  TweenRotateTo(engine::SceneObject* object, engine::Vector3 start, engine::Vector3 end, float t, TweenLoopType loop,
                bool use)
      : TweenRotateTo(TweenSpace::World, object, start, end, t, loop, use) {}
  engine::Vector3 to;
  engine::Vector3 from;
  float time = 1;

  float GetAnimationAllTime() override { return time; }

 protected:
  TweenRotateTo(TweenSpace space, engine::SceneObject* object, engine::Vector3 v, float t, TweenLoopType loop,
                bool use);
  TweenRotateTo(TweenSpace space, engine::SceneObject* object, engine::Vector3 start, engine::Vector3 end, float t,
                TweenLoopType loop, bool use);
  engine::Vector3 StartValue() const override { return from; }
  engine::Vector3 EndValue() const override { return to; }
  void Place(engine::Vector3 euler) override;
  engine::Tween MakeTween() override;

 private:
  TweenSpace space_;
};

class TweenRotateToLocal : public TweenRotateTo {
 public:
  TweenRotateToLocal(engine::SceneObject* object, engine::Vector3 v, float t, TweenLoopType loop, bool use)
      : TweenRotateTo(TweenSpace::Local, object, v, t, loop, use) {}
  TweenRotateToLocal(engine::SceneObject* object, engine::Vector3 start, engine::Vector3 end, float t,
                     TweenLoopType loop, bool use)
      : TweenRotateTo(TweenSpace::Local, object, start, end, t, loop, use) {}
};

// An internal number; Play runs it from 0 (not from `from`) to `to`, written into `from`.
class TweenValue : public TweenAnimation {
 public:
  TweenValue(engine::SceneObject* object, float start, float end, float time, TweenLoopType loop, bool use);
  float from = 1;
  float to = 1;
  float time = 1;

  engine::Tween CreatTween() override;
  void ImmediatelyComplete() override { from = to; }
  float GetAnimationAllTime() override { return time; }

 protected:
  void internalPlay() override { CreatTween(); }
};

// A number handed to `call` (kept in curValue without one). A from or to of about 0 becomes
// 0.004.
class TweenValueCallBcak : public TweenAnimation {
 public:
  TweenValueCallBcak(engine::SceneObject* object, Callback<float> setter, float start, float end, float time,
                     TweenLoopType loop, bool use);
  Callback<float> call;
  float from = 1;
  float to = 1;
  float time = 1;
  float curValue = 0;

  engine::Tween CreatTween() override;
  void ImmediatelyComplete() override;
  float GetAnimationAllTime() override { return time; }

 protected:
  void internalPlay() override { CreatTween(); }
  void RestoreStart() override { call(from); }
};

// A colour handed to `call`. An alpha of about 0 becomes 0.004 (red, green and blue stay).
class TweenColorTo : public TweenAnimation {
 public:
  TweenColorTo(engine::SceneObject* object, Callback<engine::Color> setter, engine::Color start, engine::Color end,
               float time, TweenLoopType loop, bool use);
  Callback<engine::Color> call;
  engine::Color from{1, 1, 1, 1};
  engine::Color to{1, 1, 1, 1};
  float time = 1;

  engine::Tween CreatTween() override;
  void ImmediatelyComplete() override;
  float GetAnimationAllTime() override { return time; }

 protected:
  void internalPlay() override { CreatTween(); }
  void RestoreStart() override { call(from); }
};

}  // namespace skiff
