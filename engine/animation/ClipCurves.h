// Property curves of an animation clip: each binding names an object below the animated one
// (a path, "" for itself), a property "head.rest" and a keyframed curve. Sampling a time sets
// every bound property to its curve's value there. Built in: localPosition.x|y|z,
// localScale.x|y|z, localEulerAngles.x|y|z (degrees). Kinds of components this layer does not
// know (graphic colours, material values) are added by the layer that has them with
// AddClipPropertyKind. The channels of one value are gathered and set once (a rotation is not
// rebuilt per axis). A path that names no object is skipped at sampling; a property of no known
// kind is refused when the binding is made, so a clip read from a template never half-works.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Animation.h"
#include "engine/animation/AnimationCurve.h"

namespace skiff::engine {

// The values one sample gives an object's property: channels not animated stay empty.
using ClipChannels = std::array<std::optional<float>, 4>;

struct ClipPropertyKind {
  // The rest of the property after "head." to (key, channel 0..3); nullopt refuses it.
  std::function<std::optional<std::pair<std::string, int>>(std::string_view rest)> parse;
  std::function<void(SceneObject& object, const std::string& key, const ClipChannels& channels)> write;
  std::string describe;  // for the refusal message: "color.r|g|b|a"
};
// Adds (or replaces) a kind under its head ("color", "material").
void AddClipPropertyKind(std::string head, ClipPropertyKind kind);

struct CurveBinding {
  std::string path;
  std::string property;
  AnimationCurve curve;
};

class ClipCurves : public AnimationClipCurves {
 public:
  // Throws FieldError naming the property when it is not one of the list above.
  void Add(CurveBinding binding);
  const std::vector<CurveBinding>& bindings() const { return bindings_; }
  void Sample(SceneObject& owner, float time) const override;

  // Empty when the property can be animated; otherwise why not.
  static std::string PropertyProblem(std::string_view property);

 private:
  std::vector<CurveBinding> bindings_;
};

// A clip with these curves, its length their longest time span (from 0 to the last key).
AnimationClip MakeCurveClip(std::string name, std::vector<CurveBinding> bindings, bool loop = false);

// Installs the curves' file form in the clip codec and registers Animator with the templates.
void RegisterAnimationComponents();

}  // namespace skiff::engine
