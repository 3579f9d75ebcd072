// A state-machine animator: named states each playing a clip (with its events and curves) at a
// speed, parameters (float, int, bool, trigger) set from code, and transitions from one state
// (or from any state, "*") to another, taken when all their conditions hold and, with an exit
// time, once the state has played that fraction of its clip (1 = one pass; more than 1 waits for
// further passes of a looping clip). One transition a frame at most, checked after the state
// stepped; it switches at once (no cross-fade) and uses up the triggers it tested. A transition
// with neither conditions nor an exit time is never taken, as it would fire every frame.
#pragma once

#include <string>
#include <vector>

#include "engine/Animation.h"
#include "engine/Component.h"

namespace skiff::engine {

template <class T>
class RecordFields;

enum class AnimatorParameterType : int { Float = 0, Int = 1, Bool = 2, Trigger = 3 };
enum class AnimatorConditionMode : int { If = 0, IfNot = 1, Greater = 2, Less = 3, Equals = 4, NotEqual = 5 };

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Float;
  float defaultValue = 0;
  static void Fields(RecordFields<AnimatorParameter>& f);
};

struct AnimatorCondition {
  std::string parameter;
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0;
  static void Fields(RecordFields<AnimatorCondition>& f);
};

struct AnimatorTransition {
  std::string from;  // "*" for any state
  std::string to;
  bool hasExitTime = false;
  float exitTime = 1;
  std::vector<AnimatorCondition> conditions;
  static void Fields(RecordFields<AnimatorTransition>& f);
};

struct AnimatorState {
  std::string name;
  AnimationClip clip;
  float speed = 1;
  static void Fields(RecordFields<AnimatorState>& f);
};

class Animator : public Component {
 public:
  std::vector<AnimatorState> states;
  std::string defaultState;  // empty: the first state
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorTransition> transitions;
  float speed = 1;

  // Unknown names and parameters of another type are logged and change nothing.
  void SetFloat(const std::string& name, float value);
  void SetInteger(const std::string& name, int value);
  void SetBool(const std::string& name, bool value);
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  float GetFloat(const std::string& name) const;
  int GetInteger(const std::string& name) const;
  bool GetBool(const std::string& name) const;

  // Enters a state at a normalised time; false (logged) for an unknown state.
  bool Play(const std::string& stateName, float normalizedTime = 0);
  const std::string& currentStateName() const { return current_; }
  bool IsInState(const std::string& stateName) const { return current_ == stateName; }
  // Passes played in the current state: 0.5 half way through the first, 2.25 a quarter into the third.
  float currentNormalizedTime() const;

  void Update() override;

 private:
  const AnimatorState* FindState(const std::string& name) const;
  float* Value(const std::string& name, AnimatorParameterType type, bool quiet = false);
  const float* Value(const std::string& name, AnimatorParameterType type) const;
  void EnsureValues() const;
  bool Holds(const AnimatorCondition& condition) const;
  void Enter(const AnimatorState& state, float normalizedTime);

  std::string current_;
  double clipTime_ = 0;                // wrapped, as the clip is sampled
  double playedTime_ = 0;              // since the state was entered, unwrapped (for exit times)
  mutable std::vector<float> values_;  // parallel to `parameters`, filled on first use
};

void RegisterAnimator();

}  // namespace skiff::engine
