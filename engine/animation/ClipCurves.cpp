// Clip curves: property names parsed once into targets, sampled by gathering each value's
// channels first. Also the curves' file form in templates.
#include "engine/animation/ClipCurves.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <tuple>

#include "engine/Reflection.h"
#include "engine/Transform.h"
#include "engine/animation/Animator.h"
#include "engine/animation/CurveCodec.h"

namespace skiff::engine {

namespace {

// Built on the first call, so AddClipPropertyKind works even before anything else here has run.
// The transparent comparator lets Parse look up a string_view without building a string. Adding a
// head leaves pointers to the other map values valid, which Parsed relies on.
std::map<std::string, ClipPropertyKind, std::less<>>& Kinds() {
  static std::map<std::string, ClipPropertyKind, std::less<>> kinds = [] {
    std::map<std::string, ClipPropertyKind, std::less<>> built;
    // Accepts exactly one letter: "y" gives channel 'y' - 'x' = 1, while "w", "" and "xy" are
    // refused. The key stays empty because the head alone tells these values apart.
    auto xyz = [](std::string_view rest) -> std::optional<std::pair<std::string, int>> {
      if (rest.size() != 1 || rest[0] < 'x' || rest[0] > 'z') return std::nullopt;
      return std::pair<std::string, int>{"", rest[0] - 'x'};
    };
    // A channel without a curve takes the object's current value, so a clip that binds only
    // localPosition.y leaves x and z where other code put them.
    auto vector = [](const ClipChannels& c, Vector3 v) {
      return Vector3{c[0].value_or(v.x), c[1].value_or(v.y), c[2].value_or(v.z)};
    };
    built["localPosition"] = {xyz,
                              [vector](SceneObject& o, const std::string&, const ClipChannels& c) {
                                o.transform().SetLocalPosition(vector(c, o.transform().localPosition()));
                              },
                              "localPosition.x|y|z"};
    built["localScale"] = {xyz,
                           [vector](SceneObject& o, const std::string&, const ClipChannels& c) {
                             o.transform().SetLocalScale(vector(c, o.transform().localScale()));
                           },
                           "localScale.x|y|z"};
    built["localEulerAngles"] = {xyz,
                                 [vector](SceneObject& o, const std::string&, const ClipChannels& c) {
                                   o.transform().SetLocalEulerAngles(vector(c, o.transform().localEulerAngles()));
                                 },
                                 "localEulerAngles.x|y|z"};
    return built;
  }();
  return kinds;
}

// `kind` points into the map in Kinds() and owns nothing. Replacing a kind assigns over the same
// map value, so the pointer then sees the new functions.
struct Parsed {
  const ClipPropertyKind* kind = nullptr;
  std::string head, key;
  int channel = 0;
};

// Splits at the first dot only, so the rest may hold further dots for its kind to interpret.
// "localPosition.y" becomes head "localPosition", key "" and channel 1. No dot, an unknown head or
// a rest the kind refuses gives nullopt.
std::optional<Parsed> Parse(std::string_view property) {
  auto dot = property.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto it = Kinds().find(property.substr(0, dot));
  if (it == Kinds().end()) return std::nullopt;
  auto parsed = it->second.parse(property.substr(dot + 1));
  // Sample indexes the four-element ClipChannels with this number unchecked, so a parse function
  // added from elsewhere must not get another value through.
  if (!parsed || parsed->second < 0 || parsed->second > 3) return std::nullopt;
  return Parsed{&it->second, it->first, std::move(parsed->first), parsed->second};
}

}  // namespace

// Bindings keep their property as text and are parsed again at each sample, so a replacement also
// takes effect for clips that already exist.
void AddClipPropertyKind(std::string head, ClipPropertyKind kind) { Kinds()[std::move(head)] = std::move(kind); }

std::string ClipCurves::PropertyProblem(std::string_view property) {
  if (Parse(property)) return {};
  std::string known;
  for (const auto& [head, kind] : Kinds()) known += (known.empty() ? "" : ", ") + kind.describe;
  return "cannot animate \"" + std::string(property) + "\" (known: " + known + ")";
}

// The check comes before the push, so a refused binding leaves the list as it was.
void ClipCurves::Add(CurveBinding binding) {
  if (std::string problem = PropertyProblem(binding.property); !problem.empty()) throw FieldError(problem);
  bindings_.push_back(std::move(binding));
}

// Works in two passes: the first evaluates the curves and gathers their channels, the second
// writes. Curves for localPosition.x and localPosition.z thus end in one SetLocalPosition call,
// with y read back from the transform.
void ClipCurves::Sample(SceneObject& owner, float time) const {
  // Keyed by (object, kind, key) so every value is written once.
  std::map<std::tuple<SceneObject*, std::string, std::string>, std::pair<const ClipPropertyKind*, ClipChannels>> values;
  for (const CurveBinding& b : bindings_) {
    // The path is looked up at every sample, so no pointer to a child is kept between frames and a
    // child that appears later is picked up.
    Transform* t = b.path.empty() ? &owner.transform() : owner.transform().Find(b.path);
    if (!t) continue;
    std::optional<Parsed> p = Parse(b.property);
    if (!p) continue;  // its kind was replaced since
    // The first binding of a value creates its entry with all channels empty. If two bindings name
    // the same channel of the same object, the later one in the list wins.
    auto& entry = values[{&t->sceneObject(), p->head, p->key}];
    entry.first = p->kind;
    entry.second[p->channel] = b.curve.Evaluate(time);
  }
  // The order follows the map key, starting with the object's address, and not the order of the
  // bindings. A kind's write function must therefore not count on another object having been
  // written first.
  for (const auto& [key, entry] : values) entry.first->write(*std::get<0>(key), std::get<2>(key), entry.second);
}

// Curves whose last keys lie at 0.5 and 2 give a length of 2; a curve without keys adds nothing,
// and no keys at all leave 0. Taking the last key as the latest relies on keys being in time
// order. A property that cannot be animated throws out of here through Add.
AnimationClip MakeCurveClip(std::string name, std::vector<CurveBinding> bindings, bool loop) {
  auto curves = std::make_shared<ClipCurves>();
  float length = 0;
  for (CurveBinding& b : bindings) {
    // The length must be read before the binding is moved into the curves on the next line.
    if (!b.curve.keys.empty()) length = std::max(length, b.curve.keys.back().time);
    curves->Add(std::move(b));
  }
  AnimationClip clip;
  clip.name = std::move(name);
  clip.length = length;
  clip.loop = loop;
  clip.curves = std::move(curves);
  return clip;
}

namespace {

std::shared_ptr<const AnimationClipCurves> ReadCurves(const nlohmann::json& j) {
  if (!j.is_array()) throw FieldError("curves are an array of {path, property, curve}, got " + j.dump());
  auto curves = std::make_shared<ClipCurves>();
  for (std::size_t i = 0; i < j.size(); ++i) {
    const nlohmann::json& e = j[i];
    try {
      if (!e.is_object()) throw FieldError("expected an object, got " + e.dump());
      CurveBinding b;
      if (auto it = e.find("path"); it != e.end()) b.path = FieldCodec<std::string>::FromJson(*it);
      b.property = FieldCodec<std::string>::FromJson(e.value("property", nlohmann::json(nullptr)));
      auto curve = e.find("curve");
      if (curve == e.end()) throw FieldError("no curve");
      b.curve = FieldCodec<AnimationCurve>::FromJson(*curve);
      // Only the file form refuses a curve without keys; MakeCurveClip accepts one.
      if (b.curve.keys.empty()) throw FieldError("the curve of \"" + b.property + "\" has no keys");
      curves->Add(std::move(b));
    } catch (const FieldError& error) {
      // Puts the zero-based index in front of the inner message, so an error deep in a key reads
      // like "curve 2: key 1: ...".
      throw FieldError("curve " + std::to_string(i) + ": " + error.what());
    }
  }
  return curves;
}

// Another implementation of AnimationClipCurves has no bindings to list and is written as an empty
// array.
nlohmann::json WriteCurves(const AnimationClipCurves& curves) {
  nlohmann::json list = nlohmann::json::array();
  if (const auto* clipCurves = dynamic_cast<const ClipCurves*>(&curves))
    for (const CurveBinding& b : clipCurves->bindings())
      list.push_back(
          {{"path", b.path}, {"property", b.property}, {"curve", FieldCodec<AnimationCurve>::ToJson(b.curve)}});
  return list;
}

}  // namespace

void RegisterAnimationComponents() {
  SetAnimationClipCurvesCodec({&ReadCurves, &WriteCurves});
  RegisterAnimator();
}

}  // namespace skiff::engine
