// The tween library in Lua (docs/tweens.md): Tweens makes tweens, Tween and Sequence handles
// configure and control them (every setter returns the handle, so calls chain), Ease and
// LoopType are their enumerations, and AnimationCurve is the keyframed curve a tween may ease
// by. Handles are values: a script may keep one after its tween ended; it then reads inactive.
#include "engine/Transform.h"
#include "engine/animation/AnimationCurve.h"
#include "engine/lua/Lua.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "lua/bindings/Bindings.h"

namespace skiff::lua {

using namespace engine::lua;

// Handle types come before Tweens, whose functions start the tweens. Where an argument may be
// omitted, a lambda supplies the default, because a member pointer carries no default arguments.
void BindTween(LuaState& s) {
  using namespace engine;

  {
    // Built by hand and not with BindEnum, because the names come from EaseName at run time
    // instead of a written list.
    ClassBuilder<EnumClass<Ease>> ease(s, "Ease");
    // Needs the Ease values to run from 0 to kEaseCount - 1 without gaps. A new ease reaches Lua
    // once the count and EaseName cover it, with no edit here.
    for (int i = 0; i < kEaseCount; ++i)
      ease.Constant(std::string(EaseName(static_cast<Ease>(i))), static_cast<lua_Integer>(i));
  }
  BindEnum<LoopType>(s, "LoopType", {{"Restart", LoopType::Restart}, {"Yoyo", LoopType::Yoyo}});

  // Scripts build a curve by starting empty and adding keys; length can be read but not set.
  BindClass<AnimationCurve>(s, "AnimationCurve")
      .Constructor<>()
      .Method(
          "AddKey",
          [](AnimationCurve& c, float time, float value, std::optional<float> inTangent,
             std::optional<float> outTangent) {
            // A missing tangent becomes 0, and each side defaults on its own: AddKey(0.5, 1)
            // stores {0.5, 1, 0, 0}, while AddKey(0.5, 1, nil, 2) stores {0.5, 1, 0, 2}.
            return c.AddKey({time, value, inTangent.value_or(0), outTangent.value_or(0)});
          },
          Params{"time", "value", "inTangent", "outTangent"})
      .Method("Evaluate", &AnimationCurve::Evaluate, Params{"time"})
      .Property("length", &AnimationCurve::length);

  // The start value has three separately named setters, SetFrom, SetFromValue and SetFromColor, so
  // a script picks one by name and not by argument type. Kill's lambda returns nothing, so it can
  // only end a chain of calls; without an argument it passes false for complete.
  BindClass<Tween>(s, "Tween")
      .Method("IsActive", &Tween::IsActive)
      .Method("IsPlaying", &Tween::IsPlaying)
      .Method("Duration", &Tween::Duration)
      .Method("Elapsed", &Tween::Elapsed)
      .Method("SetDelay", &Tween::SetDelay, Params{"delay"})
      .Method("SetEase", &Tween::SetEase, Params{"ease"})
      .Method("SetEaseCurve", &Tween::SetEaseCurve, Params{"curve"})
      .Method(
          "SetLoops",
          [](const Tween& t, int loops, std::optional<LoopType> loopType) {
            // Without a loop type the tween restarts on each loop. The result has to be returned,
            // or a chain such as t:SetLoops(2):SetDelay(1) would fail on nil.
            return t.SetLoops(loops, loopType.value_or(LoopType::Restart));
          },
          Params{"loops", "loopType"})
      .Method("SetUpdate", &Tween::SetUpdate, Params{"isIndependentUpdate"})
      .Method("SetTarget", &Tween::SetTarget, Params{"target"})
      .Method("SetFrom", &Tween::SetFrom, Params{"fromValue"})
      .Method("SetFromValue", &Tween::SetFromValue, Params{"fromValue"})
      .Method("SetFromColor", &Tween::SetFromColor, Params{"fromValue"})
      .Method("OnComplete", &Tween::OnComplete, Params{"action"})
      .Method(
          "Kill", [](const Tween& t, std::optional<bool> complete) { t.Kill(complete.value_or(false)); },
          Params{"complete"})
      .Method("Complete", &Tween::Complete)
      .Method("Pause", &Tween::Pause)
      .Method("Play", &Tween::Play);

  // The base gives a sequence the methods of a single tween, such as Kill and Pause. Insert and
  // InsertCallback take the position first, unlike Append and Join, which take none.
  BindClass<Sequence>(s, "Sequence")
      .Base<Tween>()
      .Method("Append", &Sequence::Append, Params{"t"})
      .Method("Join", &Sequence::Join, Params{"t"})
      .Method("Insert", &Sequence::Insert, Params{"atPosition", "t"})
      .Method("AppendInterval", &Sequence::AppendInterval, Params{"interval"})
      .Method("AppendCallback", &Sequence::AppendCallback, Params{"callback"})
      .Method("InsertCallback", &Sequence::InsertCallback, Params{"atPosition", "callback"});

  // Most functions take the target to animate; ColorTo and Float take a start value and a setter
  // function instead, for values that belong to no bound object. The Lua name Sequence stands for
  // MakeSequence. Kill here selects by target, not by handle, and unlike Tween's Kill it passes a
  // result back; it and KillAll pass false for complete when the argument is missing.
  BindClass<Tweens>(s, "Tweens")
      .Static("Move", &Tweens::Move, Params{"target", "endValue", "duration"})
      .Static("LocalMove", &Tweens::LocalMove, Params{"target", "endValue", "duration"})
      .Static("Scale", &Tweens::Scale, Params{"target", "endValue", "duration"})
      .Static("Rotate", &Tweens::Rotate, Params{"target", "endValue", "duration"})
      .Static("LocalRotate", &Tweens::LocalRotate, Params{"target", "endValue", "duration"})
      .Static("Color", &Tweens::Color, Params{"target", "endValue", "duration"})
      .Static("ColorTo", &Tweens::ColorTo, Params{"startValue", "endValue", "duration", "setter"})
      .Static("Float", &Tweens::Float, Params{"startValue", "endValue", "duration", "setter"})
      .Static("Delay", &Tweens::Delay, Params{"duration"})
      .Static("Sequence", &Tweens::MakeSequence)
      .Static(
          "Kill",
          [](Object* target, std::optional<bool> complete) { return Tweens::Kill(target, complete.value_or(false)); },
          Params{"target", "complete"})
      .Static(
          "KillAll", [](std::optional<bool> complete) { return Tweens::KillAll(complete.value_or(false)); },
          Params{"complete"})
      .Static("IsTweening", &Tweens::IsTweening, Params{"target"})
      .Static("TotalPlaying", &Tweens::TotalPlaying);
}

}  // namespace skiff::lua
