// UITweenAnimation: one tween animation on a UI object, described by a TweenParameter record in
// the object's template, built when the component wakes (and after every Reset) and played when
// the object is enabled or when Lua asks. It can report completion and remove itself when done.
//
// The record names the kind (`type`) and its values; Reset stops the animation it had (start
// value put back) and builds a new one from the record, so a script changes the record and calls
// ResetPlay. A ValueTo without its own setter drives the graphic's alpha, a ColorTo its colour.
// A component whose record names no known kind has no animation: it reports Init and Once.
#pragma once

#include <memory>

#include "engine/Callback.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "motion/TweenAnimation.h"

namespace skiff::engine {
struct ACurve;
class Graphic;
class RectTransform;
template <class T>
class RecordFields;
}  // namespace skiff::engine

namespace skiff {

struct TweenParameter {
  TweenType type = TweenType::Delay;
  float delay = 0;
  float duration = 0;
  TweenLoopType loopType = TweenLoopType::Once;
  engine::Vector3 vFrom;
  engine::Vector3 vTo;
  float fFrom = 0;
  float fTo = 0;
  engine::Color cFrom{1, 1, 1, 1};
  engine::Color cTo{1, 1, 1, 1};
  bool isAutoDestruction = false;
  std::shared_ptr<engine::ACurve> curve;  // optional ease; holds its counted bundle reference
  Callback<float> actionFloat;            // set by code only: never stored

  static void Fields(engine::RecordFields<TweenParameter>& fields);
};

class UITweenAnimation : public engine::Component {
 public:
  bool playOnEnable = true;
  TweenParameter uiTweenParameter;
  bool updateTime = false;
  engine::Ref<engine::RectTransform> rect;  // stored, not read
  engine::Ref<engine::Graphic> graphic;     // looked up on first use when unset

  void Play(Callback<> action);
  void ResetPlay();
  void Reset();
  void Stop();
  void setOnComplete(Callback<> action) { AnimationFinishCallback = std::move(action); }
  TweenAnimation::AnimationState GetAnimationState() const;
  TweenLoopType GetAnimationLoopType() const;
  void GetData() {}

  // The animation built from the record, or nullptr (for tests and scripts that inspect it).
  TweenAnimation* animation() const { return tweenControl.get(); }

  void Awake() override { Reset(); }
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void CreateAnimation(const TweenParameter& parameter);
  void Finished();
  void SetAlpha(float alpha);
  void SetColor(engine::Color color);
  engine::Graphic* FindGraphic();

  std::unique_ptr<TweenAnimation> tweenControl;
  Callback<> AnimationFinishCallback;
  bool isAutoDestruction = false;
};

// Registers the folder's components for templates: UITweenAnimation (with its record), the
// camera rig and its companions, the joystick and the small motions.
void RegisterMotionComponents();

}  // namespace skiff
