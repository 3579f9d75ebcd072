/*
 * Turns a TweenParameter record into one animation on the component's own scene object and ties it
 * to the component's life. CreateAnimation builds it into tweenControl, and Play does nothing
 * until that has happened. A completed run comes back through Finished, which calls the caller's
 * action and may then remove the component. Reset stops the animation, puts the start back and
 * builds a fresh one, which is also what disabling does unless the component destroys itself.
 */
#include "motion/UITweenAnimation.h"

#include "engine/Record.h"
#include "engine/Reflection.h"
#include "engine/animation/CurveCodec.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "motion/Cameras.h"
#include "motion/VirtualJoystick.h"

namespace skiff {

using engine::Color;
using engine::Graphic;

// actionFloat is not among the fields, so it has to be set from code; without it a ValueTo
// animation drives the graphic's alpha.
void TweenParameter::Fields(engine::RecordFields<TweenParameter>& f) {
  f.Field("type", &TweenParameter::type)
      .Field("delay", &TweenParameter::delay)
      .Field("duration", &TweenParameter::duration)
      .Field("loopType", &TweenParameter::loopType)
      .Field("vFrom", &TweenParameter::vFrom)
      .Field("vTo", &TweenParameter::vTo)
      .Field("fFrom", &TweenParameter::fFrom)
      .Field("fTo", &TweenParameter::fTo)
      .Field("cFrom", &TweenParameter::cFrom)
      .Field("cTo", &TweenParameter::cTo)
      .Field("isAutoDestruction", &TweenParameter::isAutoDestruction)
      .Field("curve", &TweenParameter::curve);
}

// The kinds with a given position, scale or rotation start move the object to it as soon as they
// are built, before any Play, because `use` is passed as true.
void UITweenAnimation::CreateAnimation(const TweenParameter& p) {
  isAutoDestruction = p.isAutoDestruction;
  engine::SceneObject* self = &sceneObject();
  const float t = p.duration;
  const TweenLoopType loop = p.loopType;
  std::unique_ptr<TweenAnimation> made;
  switch (p.type) {
    case TweenType::Delay:
      // A delay takes its length from p.delay; the other kinds use p.duration.
      made = std::make_unique<TweenDelay>(self, p.delay, true);
      break;
    case TweenType::MoveToLocal:
      made = std::make_unique<TweenMoveToLocal>(self, p.vTo, t, loop, true);
      break;
    case TweenType::MoveFromToLocal:
      made = std::make_unique<TweenMoveToLocal>(self, p.vFrom, p.vTo, t, loop, true);
      break;
    case TweenType::MoveTo:
      made = std::make_unique<TweenMoveTo>(self, p.vTo, t, loop, true);
      break;
    case TweenType::MoveFromTo:
      made = std::make_unique<TweenMoveTo>(self, p.vFrom, p.vTo, t, loop, true);
      break;
    case TweenType::ScaleTo:
      made = std::make_unique<TweenScaleLocal>(self, p.vTo, t, loop, true);
      break;
    case TweenType::ScaleFromTo:
      made = std::make_unique<TweenScaleLocal>(self, p.vFrom, p.vTo, t, loop, true);
      break;
    case TweenType::RotateTo:
      made = std::make_unique<TweenRotateTo>(self, p.vTo, t, loop, true);
      break;
    case TweenType::RotateFromTo:
      made = std::make_unique<TweenRotateTo>(self, p.vFrom, p.vTo, t, loop, true);
      break;
    case TweenType::RotateToLocal:
      made = std::make_unique<TweenRotateToLocal>(self, p.vTo, t, loop, true);
      break;
    case TweenType::RotateFromToLocal:
      made = std::make_unique<TweenRotateToLocal>(self, p.vFrom, p.vTo, t, loop, true);
      break;
    // The default setter is bound to this component, so the animation must not outlive it;
    // OnDestroy releases it for that reason.
    case TweenType::ValueTo: {
      Callback<float> setter =
          p.actionFloat ? p.actionFloat : Callback<float>::FromMember(this, &UITweenAnimation::SetAlpha);
      made = std::make_unique<TweenValueCallBcak>(self, std::move(setter), p.fFrom, p.fTo, t, loop, true);
      break;
    }
    case TweenType::ColorTo:
      made = std::make_unique<TweenColorTo>(self, Callback<Color>::FromMember(this, &UITweenAnimation::SetColor),
                                            p.cFrom, p.cTo, t, loop, true);
      break;
  }
  if (!made) return;  // a type no kind has: the previous animation stays
  // Set before Play, since Configure reads the time mode and the curve when it makes the tween.
  made->updateTime = updateTime;
  if (p.curve) made->curve = p.curve->curve;
  tweenControl = std::move(made);
}

void UITweenAnimation::Reset() {
  // The start must go back before the new animation is built, because some kinds measure from
  // where the object is. A MoveTo of 3 from x = 5 runs to 8; stopped at 7 and not put back, the
  // next one would run from 7 to 10.
  if (tweenControl) tweenControl->Stop(true);
  CreateAnimation(uiTweenParameter);
}

void UITweenAnimation::Play(Callback<> action) {
  if (!tweenControl) return;
  // Set at each Play, because an animation fresh from CreateAnimation has no callback yet.
  tweenControl->callback = Callback<>::FromMember(this, &UITweenAnimation::Finished);
  tweenControl->Play();
  // Replaces the action of an earlier Play; nullptr, as ResetPlay passes, clears it.
  AnimationFinishCallback = std::move(action);
}

void UITweenAnimation::ResetPlay() {
  Reset();
  Play(nullptr);
}

// Finished is not called on this path, so the action does not run and an auto-destructing
// component stays.
void UITweenAnimation::Stop() {
  if (tweenControl) tweenControl->Stop(false);
}

// Complete is also the answer after Stop; after a Reset that built a new animation it is Init
// again.
TweenAnimation::AnimationState UITweenAnimation::GetAnimationState() const {
  return tweenControl ? tweenControl->State() : TweenAnimation::AnimationState::Init;
}

TweenLoopType UITweenAnimation::GetAnimationLoopType() const {
  return tweenControl ? tweenControl->loopType : TweenLoopType::Once;
}

// The action runs before the component is given up for destruction. With an endless loop type the
// tween does not complete, so neither step happens through it.
void UITweenAnimation::Finished() {
  if (AnimationFinishCallback) AnimationFinishCallback();
  if (isAutoDestruction) engine::Destroy(this);  // the object stays
}

// Plays only an animation that already exists; none is built here.
void UITweenAnimation::OnEnable() {
  if (tweenControl && playOnEnable) Play(nullptr);
}

// Leaves the object at its start with a new animation ready for the next OnEnable. An
// auto-destructing component skips this and keeps its current animation.
void UITweenAnimation::OnDisable() {
  if (!isAutoDestruction) Reset();
}

// Reset gives the object its start value back; the animation it builds is dropped again below.
// With auto-destruction the object keeps the value it has reached.
void UITweenAnimation::OnDestroy() {
  if (!isAutoDestruction) Reset();
  AnimationFinishCallback = nullptr;
  // Nothing of this component may be called once it is gone.
  tweenControl.reset();
}

// A graphic assigned beforehand is used as it is; otherwise the object's own is looked up and
// kept. If there is none the result is null, and the two setters then do nothing.
Graphic* UITweenAnimation::FindGraphic() {
  if (!graphic) graphic = sceneObject().GetComponent<Graphic>();
  return graphic.get();
}

void UITweenAnimation::SetAlpha(float alpha) {
  if (Graphic* g = FindGraphic()) g->color.a = alpha;
}

void UITweenAnimation::SetColor(Color color) {
  if (Graphic* g = FindGraphic()) g->color = color;
}

// tweenControl and isAutoDestruction are not registered; CreateAnimation fills them from the
// parameter.
void RegisterMotionComponents() {
  RegisterCameraComponents();
  RegisterJoystickComponents();
  engine::ComponentRegistry::Register<UITweenAnimation>("UITweenAnimation")
      .Field("playOnEnable", &UITweenAnimation::playOnEnable)
      .Field("uiTweenParameter", &UITweenAnimation::uiTweenParameter)
      .Field("updateTime", &UITweenAnimation::updateTime)
      .Field("rect", &UITweenAnimation::rect)
      .Field("graphic", &UITweenAnimation::graphic);
}

}  // namespace skiff
