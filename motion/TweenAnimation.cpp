/*
 * Runs one library tween at a time for each animation object and tracks whether it is playing or
 * finished. Play ends the old tween, counts a new run and calls internalPlay, which leads through
 * CreatTween to Configure; there the tween gets its completion, loops and ease, and its handle is
 * stored for Stop, Cancel and the destructor to kill. The transform kinds share one path and
 * differ in how they place a value and make the tween. The number, colour and delay kinds receive
 * values through lambdas that hold `this`, so their tween must not outlive them.
 */
#include "motion/TweenAnimation.h"

#include "engine/Transform.h"

namespace skiff {

using engine::Color;
using engine::Mathf;
using engine::SceneObject;
using engine::Tween;
using engine::Tweens;
using engine::Vector3;

namespace {
// The value a start or end of about 0 is lifted to, so the tween never starts or ends on nothing.
constexpr float kNearZero = 0.004f;
// Other values pass through unchanged: 0.5 stays 0.5, while a tiny negative also comes out as
// positive 0.004.
float LiftZero(float v) { return Mathf::Approximately(v, 0.0f) ? kNearZero : v; }
}  // namespace

TweenAnimation::~TweenAnimation() { _curTweener.Kill(false); }

void TweenAnimation::Play() {
  // A run still going would fight the new one over the same property.
  _curTweener.Kill(false);
  // Must go up before internalPlay, because Configure copies the count into the new tween's
  // completion. Raised afterwards, each completion would look like an old run and the state would
  // stay Playing.
  ++runs_;
  internalPlay();
  _state = AnimationState::Playing;
}

// The tween is killed before the start goes back, so it cannot write over it. The state becomes
// Complete although neither the end value nor the callback was reached. Without a target nothing
// is restored, not even for the number and colour kinds.
void TweenAnimation::Stop(bool reset) {
  _curTweener.Kill(false);
  _state = AnimationState::Complete;
  if (reset && target) RestoreStart();
}

void TweenAnimation::Cancel(SceneObject* object) {
  (void)object;
  _curTweener.Kill(false);
}

void TweenAnimation::CallBack() {
  if (callback) callback();
  _state = AnimationState::Complete;
}

Tween TweenAnimation::Configure(Tween tween, bool loopsAndCurve) {
  // Both copies travel with the completion. If run 1 completes and its callback calls Play, runs_
  // becomes 2, which differs from 1, and the state stays Playing. The expiry test comes first
  // because reading runs_ is not allowed once the callback has destroyed the animation.
  const std::uint32_t run = runs_;
  std::weak_ptr<char> life = life_;
  tween.OnComplete(Callback<>::FromFunction([this, run, life] {
    if (callback) callback();
    // The callback may have ended this animation or played it again.
    if (!life.expired() && runs_ == run) _state = AnimationState::Complete;
  }));
  // One pass, also for a delay whatever its loopType says. Otherwise -1 repeats endlessly: Yoyo
  // runs back and forth, Restart jumps to the start each time.
  if (!loopsAndCurve || loopType == TweenLoopType::Once) tween.SetLoops(1);
  else tween.SetLoops(-1, loopType == TweenLoopType::PingPong ? engine::LoopType::Yoyo : engine::LoopType::Restart);
  tween.SetUpdate(updateTime);
  if (loopsAndCurve && curve) tween.SetEaseCurve(*curve);
  // The number, colour and delay kinds may have no target; their tween is then tied to no object.
  if (SceneObject* object = target.get()) tween.SetTarget(object);
  _curTweener = tween;
  return tween;
}

// Must run before a constructor reads Tran(), since the move and rotate constructors use the
// result without a null check.
void TweenAnimation::EnsureTarget(SceneObject* given) { target = given ? given : SceneObject::Create("TweenTarget"); }

engine::Transform* TweenAnimation::Tran() {
  SceneObject* object = target.get();
  return object ? &object->transform() : nullptr;
}

// ---- TweenDelay ------------------------------------------------------------------------------

TweenDelay::TweenDelay(SceneObject* target_, float delay, bool use) : delayTime(delay) {
  (void)use;
  target = target_;
}

// The value only gives the tween something to move while delayTime passes; the completion is what
// matters.
Tween TweenDelay::CreatTween() {
  // A pause has no loops and no ease worth a curve: only completion and the time mode.
  return Configure(
      Tweens::Float(timeCount, 1, delayTime, Callback<float>::FromFunction([this](float v) { timeCount = v; })), false);
}

void TweenDelay::ImmediatelyComplete() {
  timeCount = 1;
  CallBack();
}

// ---- the transform kinds ---------------------------------------------------------------------

void TweenTransformKind::internalPlay() {
  // Shows the start value at once; CreatTween then gives the tween the same value as its from.
  Place(StartValue());
  CreatTween();
}

Tween TweenTransformKind::CreatTween() {
  // MakeTween passes Tran() to the library unchecked, so a missing target has to be caught here.
  if (!Tran()) return {};
  return Configure(MakeTween().SetFrom(StartValue()));
}

// Does not stop a running tween, which would go on writing its own values; Stop(true) does both.
void TweenTransformKind::ResetObjectState() {
  TweenAnimation::ResetObjectState();
  Place(StartValue());
}

void TweenTransformKind::ImmediatelyComplete() {
  Place(EndValue());
  CallBack();
}

// ---- TweenMoveTo / TweenMoveToLocal ----------------------------------------------------------

TweenMoveTo::TweenMoveTo(TweenSpace space, SceneObject* target_, Vector3 from_, Vector3 to, float t, TweenLoopType loop,
                         bool use)
    : time(t), space_(space) {
  EnsureTarget(target_);
  // World values are offsets from where the object is; local ones are absolute.
  const Vector3 origin = space == TweenSpace::World ? Tran()->position() : Vector3{};
  // With the object at world x = 5, a start of -2 and an end of 3 become 3 and 8. In local space
  // the origin is zero and the values stay as given.
  from = from_ + origin;
  moveTo = to + origin;
  loopType = loop;
  hasFrom = true;
  if (use) Place(from_);
}

TweenMoveTo::TweenMoveTo(TweenSpace space, SceneObject* target_, Vector3 to, float t, TweenLoopType loop, bool use)
    : time(t), space_(space) {
  (void)use;
  EnsureTarget(target_);
  // The start is read now, not at Play, so each play returns the object here even if it has moved
  // since. From x = 5 with `to` 3, the world kind runs 5 to 8 and the local kind 5 to 3.
  from = space == TweenSpace::World ? Tran()->position() : Tran()->localPosition();
  moveTo = space == TweenSpace::World ? to + from : to;
  loopType = loop;
}

void TweenMoveTo::Place(Vector3 position) {
  auto* tran = Tran();
  if (!tran) return;
  if (space_ == TweenSpace::World) tran->SetPosition(position);
  else tran->SetLocalPosition(position);
}

Tween TweenMoveTo::MakeTween() {
  return space_ == TweenSpace::World ? Tweens::Move(Tran(), moveTo, time) : Tweens::LocalMove(Tran(), moveTo, time);
}

// ---- TweenScaleLocal -------------------------------------------------------------------------

TweenScaleLocal::TweenScaleLocal(SceneObject* target_, Vector3 from_, Vector3 to, float t, TweenLoopType loop, bool use)
    : scaleTo(to), from(from_), time(t), isfrom(true) {
  EnsureTarget(target_);
  // Applies only when all three axes are zero; {0, 1, 1} is kept. It comes before Place so the
  // object gets the lifted value too.
  if (from == Vector3{0, 0, 0}) from = {0.001f, 0.001f, 0.001f};
  loopType = loop;
  hasFrom = true;
  if (use) Place(from);
}

TweenScaleLocal::TweenScaleLocal(SceneObject* target_, Vector3 to, float t, TweenLoopType loop, bool use)
    : scaleTo(to), time(t) {
  (void)use;
  EnsureTarget(target_);
  loopType = loop;
}

void TweenScaleLocal::Place(Vector3 scale) {
  if (auto* tran = Tran()) tran->SetLocalScale(scale);
}

Tween TweenScaleLocal::MakeTween() { return Tweens::Scale(Tran(), scaleTo, time); }

void TweenScaleLocal::internalPlay() {
  auto* tran = Tran();
  if (!tran) return;
  // Must come before the base call, which places `from`; otherwise the object would jump to the
  // default {1, 1, 1}. It is read at each play: with scaleTo 3, an object at 2 runs 2 to 3 first,
  // and 3 to 3 when played again after finishing.
  if (!isfrom) from = tran->localScale();
  TweenTransformKind::internalPlay();
}

// ---- TweenRotateTo / TweenRotateToLocal ------------------------------------------------------

TweenRotateTo::TweenRotateTo(TweenSpace space, SceneObject* target_, Vector3 v, float t, TweenLoopType loop, bool use)
    : to(v), time(t), space_(space) {
  (void)use;
  EnsureTarget(target_);
  // Unlike the scale kind, the start angles are fixed at construction, and each play goes back to
  // them.
  from = space == TweenSpace::World ? Tran()->eulerAngles() : Tran()->localEulerAngles();
  loopType = loop;
}

TweenRotateTo::TweenRotateTo(TweenSpace space, SceneObject* target_, Vector3 from_, Vector3 to_, float t,
                             TweenLoopType loop, bool use)
    : to(to_), from(from_), time(t), space_(space) {
  EnsureTarget(target_);
  loopType = loop;
  hasFrom = true;
  if (use) Place(from);
}

void TweenRotateTo::Place(Vector3 euler) {
  auto* tran = Tran();
  if (!tran) return;
  if (space_ == TweenSpace::World) tran->SetEulerAngles(euler);
  else tran->SetLocalEulerAngles(euler);
}

Tween TweenRotateTo::MakeTween() {
  return space_ == TweenSpace::World ? Tweens::Rotate(Tran(), to, time) : Tweens::LocalRotate(Tran(), to, time);
}

// ---- numbers and colours ---------------------------------------------------------------------

TweenValue::TweenValue(SceneObject* target_, float from_, float to_, float time_, TweenLoopType loop, bool use)
    : from(from_), to(to_), time(time_) {
  (void)use;
  target = target_;
  loopType = loop;
  hasFrom = true;
}

Tween TweenValue::CreatTween() {
  return Configure(Tweens::Float(0, to, time, Callback<float>::FromFunction([this](float v) { from = v; })));
}

TweenValueCallBcak::TweenValueCallBcak(SceneObject* target_, Callback<float> call_, float from_, float to_, float time_,
                                       TweenLoopType loop, bool use)
    : call(std::move(call_)), from(LiftZero(from_)), to(LiftZero(to_)), time(time_) {
  (void)use;
  target = target_;
  loopType = loop;
  hasFrom = true;
}

Tween TweenValueCallBcak::CreatTween() {
  // `from` is not written while the tween runs, so a replay or RestoreStart still has the original
  // start.
  return Configure(Tweens::Float(from, to, time, Callback<float>::FromFunction([this](float v) {
                                   if (call) call(v);
                                   else curValue = v;
                                 })));
}

void TweenValueCallBcak::ImmediatelyComplete() {
  call(to);
  CallBack();
}

TweenColorTo::TweenColorTo(SceneObject* target_, Callback<Color> call_, Color from_, Color to_, float time_,
                           TweenLoopType loop, bool use)
    : call(std::move(call_)), from(from_), to(to_), time(time_) {
  (void)use;
  // A fade from alpha 0 to 1 therefore runs from 0.004 to 1.
  from.a = LiftZero(from.a);
  to.a = LiftZero(to.a);
  target = target_;
  loopType = loop;
  hasFrom = true;
}

Tween TweenColorTo::CreatTween() {
  return Configure(Tweens::ColorTo(from, to, time, Callback<Color>::FromFunction([this](Color c) { call(c); })));
}

void TweenColorTo::ImmediatelyComplete() {
  call(to);
  CallBack();
}

}  // namespace skiff
