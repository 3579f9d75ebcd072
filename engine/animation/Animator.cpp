// The animator's stepping, parameters and transitions, and its template fields.
#include "engine/animation/Animator.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/Record.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"

namespace skiff::engine {

void AnimatorParameter::Fields(RecordFields<AnimatorParameter>& f) {
  f.Field("name", &AnimatorParameter::name)
      .Field("type", &AnimatorParameter::type)
      .Field("defaultValue", &AnimatorParameter::defaultValue);
}
void AnimatorCondition::Fields(RecordFields<AnimatorCondition>& f) {
  f.Field("parameter", &AnimatorCondition::parameter)
      .Field("mode", &AnimatorCondition::mode)
      .Field("threshold", &AnimatorCondition::threshold);
}
void AnimatorTransition::Fields(RecordFields<AnimatorTransition>& f) {
  f.Field("from", &AnimatorTransition::from)
      .Field("to", &AnimatorTransition::to)
      .Field("hasExitTime", &AnimatorTransition::hasExitTime)
      .Field("exitTime", &AnimatorTransition::exitTime)
      .Field("conditions", &AnimatorTransition::conditions);
}
void AnimatorState::Fields(RecordFields<AnimatorState>& f) {
  f.Field("name", &AnimatorState::name).Field("clip", &AnimatorState::clip).Field("speed", &AnimatorState::speed);
}

// Rebuilds the live values only when the number of parameters changes, and then every value
// returns to its default. Values pair with parameters by index, so reordering the list at run time
// leaves the values where they were.
void Animator::EnsureValues() const {
  if (values_.size() == parameters.size()) return;
  values_.clear();
  for (const AnimatorParameter& p : parameters) values_.push_back(p.defaultValue);
}

// Both name and type must match. The pointer leads into values_, so it must not be kept across a
// change of the parameter list.
const float* Animator::Value(const std::string& name, AnimatorParameterType type) const {
  EnsureValues();
  for (std::size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == name && parameters[i].type == type) return &values_[i];
  return nullptr;
}

float* Animator::Value(const std::string& name, AnimatorParameterType type, bool quiet) {
  // The cast to const selects the other overload, which does the search. Casting the result back
  // is allowed because this object is not const.
  auto* value = const_cast<float*>(static_cast<const Animator*>(this)->Value(name, type));
  if (!value && !quiet)
    Log::Error("Animator on \"" + sceneObject().name() + "\": no parameter \"" + name + "\" of that type");
  return value;
}

void Animator::SetFloat(const std::string& name, float value) {
  if (float* v = Value(name, AnimatorParameterType::Float)) *v = value;
}
// All parameter types share float storage, so integers are exact up to a magnitude of 16777216.
void Animator::SetInteger(const std::string& name, int value) {
  if (float* v = Value(name, AnimatorParameterType::Int)) *v = static_cast<float>(value);
}
void Animator::SetBool(const std::string& name, bool value) {
  if (float* v = Value(name, AnimatorParameterType::Bool)) *v = value ? 1.0f : 0.0f;
}
void Animator::SetTrigger(const std::string& name) {
  if (float* v = Value(name, AnimatorParameterType::Trigger)) *v = 1;
}
void Animator::ResetTrigger(const std::string& name) {
  if (float* v = Value(name, AnimatorParameterType::Trigger)) *v = 0;
}
float Animator::GetFloat(const std::string& name) const {
  const float* v = Value(name, AnimatorParameterType::Float);
  return v ? *v : 0.0f;
}
int Animator::GetInteger(const std::string& name) const {
  const float* v = Value(name, AnimatorParameterType::Int);
  return v ? static_cast<int>(*v) : 0;
}
bool Animator::GetBool(const std::string& name) const {
  const float* v = Value(name, AnimatorParameterType::Bool);
  return v && *v != 0;
}

const AnimatorState* Animator::FindState(const std::string& name) const {
  for (const AnimatorState& s : states)
    if (s.name == name) return &s;
  return nullptr;
}

// Sets two clocks: playedTime_ counts on through loops, while clipTime_ stays inside the clip.
// Entering a looping 2 s clip at 1.25 gives 2.5 and 0.5; without looping the second is held at 2.
// A negative, NaN or infinite start counts as 0.
void Animator::Enter(const AnimatorState& state, float normalizedTime) {
  current_ = state.name;
  playedTime_ = std::isfinite(normalizedTime) && normalizedTime > 0 ? double(normalizedTime) * state.clip.length : 0;
  clipTime_ = state.clip.loop && state.clip.length > 0 ? std::fmod(playedTime_, double(state.clip.length))
                                                       : std::min(playedTime_, double(state.clip.length));
}

bool Animator::Play(const std::string& stateName, float normalizedTime) {
  const AnimatorState* state = FindState(stateName);
  if (!state) {
    Log::Error("Animator on \"" + sceneObject().name() + "\": no state \"" + stateName + "\"");
    return false;
  }
  Enter(*state, normalizedTime);
  return true;
}

// Exceeds 1 once a clip has played through: 5 s of a 2 s clip is 2.5. A clip without length gives
// 0.
float Animator::currentNormalizedTime() const {
  const AnimatorState* state = FindState(current_);
  if (!state || !(state->clip.length > 0)) return 0;
  return static_cast<float>(playedTime_ / state->clip.length);
}

// Looks the parameter up by name alone, so the first one of that name decides whatever its type.
// Bools and triggers are stored as 0 or 1, which is what If and IfNot test.
bool Animator::Holds(const AnimatorCondition& c) const {
  EnsureValues();
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].name != c.parameter) continue;
    float v = values_[i];
    switch (c.mode) {
      case AnimatorConditionMode::If:
        return v != 0;
      case AnimatorConditionMode::IfNot:
        return v == 0;
      case AnimatorConditionMode::Greater:
        return v > c.threshold;
      case AnimatorConditionMode::Less:
        return v < c.threshold;
      case AnimatorConditionMode::Equals:
        return v == c.threshold;
      case AnimatorConditionMode::NotEqual:
        return v != c.threshold;
    }
  }
  return false;  // a condition on a parameter that does not exist never holds
}

// Makes sure there is a current state, advances its clip, then tries the transitions in list
// order. The first that passes is taken and ends the step, so list order is priority and at most
// one is taken per call.
void Animator::Update() {
  if (states.empty()) return;
  // Also covers a current state that was removed or renamed since the last step.
  if (current_.empty() || !FindState(current_)) {
    const AnimatorState* first = defaultState.empty() ? &states.front() : FindState(defaultState);
    if (!first) first = &states.front();
    Enter(*first, 0);
  }
  const AnimatorState state = *FindState(current_);  // an event may change the states
  const std::string entered = current_;
  double delta = Time::deltaTime() * speed * state.speed;
  // A negative or NaN product stops the clip instead of playing it backwards.
  if (!(delta > 0)) delta = 0;
  AdvanceClip(sceneObject(), state.clip, clipTime_, delta);
  if (current_ != entered) return;  // an event switched the state itself
  playedTime_ += delta;
  const float normalized = currentNormalizedTime();
  for (const AnimatorTransition& t : transitions) {
    if (t.from != "*" && t.from != current_) continue;
    // Without this, a "*" transition would enter its own target again on every step while its
    // conditions hold. A transition that names the same state in from and to may still restart it.
    if (t.from == "*" && t.to == current_) continue;
    if (!t.hasExitTime && t.conditions.empty()) continue;
    // The small margin absorbs rounding. Loops keep adding to the normalized time, so an exit time
    // of 0.75 on a 2 s clip is reached at 1.5 s and stays reached in later loops.
    if (t.hasExitTime && normalized + 1e-6f < t.exitTime) continue;
    // Starts true, so a transition with an exit time and no conditions passes on time alone.
    bool all = true;
    for (const AnimatorCondition& c : t.conditions) all = all && Holds(c);
    if (!all) continue;
    const AnimatorState* next = FindState(t.to);
    if (!next) {
      Log::Error("Animator on \"" + sceneObject().name() + "\": a transition names no state \"" + t.to + "\"");
      continue;
    }
    // Triggers are used up only by the transition that is taken; one that fails or names an
    // unknown state leaves them set. The lookup is quiet because conditions may also name
    // parameters of other types.
    for (const AnimatorCondition& c : t.conditions)
      if (float* v = Value(c.parameter, AnimatorParameterType::Trigger, true)) *v = 0;
    // The new state starts at 0; time played beyond the exit time is not carried over.
    Enter(*next, 0);
    return;
  }
}

// Only the authored setup is registered. The current state, its clocks and the live parameter
// values are not among the fields.
void RegisterAnimator() {
  ComponentRegistry::Register<Animator>("Animator")
      .Field("states", &Animator::states)
      .Field("defaultState", &Animator::defaultState)
      .Field("parameters", &Animator::parameters)
      .Field("transitions", &Animator::transitions)
      .Field("speed", &Animator::speed);
}

}  // namespace skiff::engine
