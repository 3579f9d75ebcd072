/*
 * Converts curves, wrap modes and the two curve asset types to and from JSON, refusing malformed
 * input with a FieldError. Reading is layered: a table reads its entries, an entry its curve, a
 * curve its keys, and the table and curve levels add the index of the failing element to the
 * message. ReadCurveConfig resolves references to loaded assets, whereas CurveAssetProblem walks
 * the same payload without loading anything and returns the first problem as text. Both use the
 * same helpers for the list, references and inline entries, so a change to the accepted form
 * belongs in those helpers.
 */
#include "engine/animation/CurveCodec.h"

#include <cmath>
#include <map>

#include "engine/AssetReference.h"

namespace skiff::engine {

namespace {

// Tangents may be infinite (a step); JSON has no infinity, so they are written as text.
nlohmann::json TangentToJson(float tangent) {
  if (std::isinf(tangent)) return tangent > 0 ? "Infinity" : "-Infinity";
  return tangent;
}
float TangentFromJson(const nlohmann::json& j) {
  // Only these two exact spellings count, the same ones TangentToJson writes, so a step survives
  // being written and read again.
  if (j.is_string()) {
    const auto text = j.get<std::string>();
    if (text == "Infinity") return INFINITY;
    if (text == "-Infinity") return -INFINITY;
    throw FieldError("expected a tangent (a number, \"Infinity\" or \"-Infinity\"), got " + j.dump());
  }
  return FieldCodec<float>::FromJson(j);
}

// Members that are not given keep the Keyframe defaults: [1, 5] sets time 1 and value 5 and leaves
// both tangents alone. Three elements are refused, since one tangent could be either side.
Keyframe KeyFromJson(const nlohmann::json& j) {
  Keyframe key;
  if (j.is_array()) {
    if (j.size() != 2 && j.size() != 4)
      throw FieldError("a key is [time, value] or [time, value, in, out], got " + j.dump());
    key.time = FieldCodec<float>::FromJson(j[0]);
    key.value = FieldCodec<float>::FromJson(j[1]);
    if (j.size() == 4) {
      key.inTangent = TangentFromJson(j[2]);
      key.outTangent = TangentFromJson(j[3]);
    }
    return key;
  }
  if (!j.is_object()) throw FieldError("expected a key object, got " + j.dump());
  // An unknown member is an error, so a misspelt tangent is not silently replaced by its default.
  for (const auto& [name, value] : j.items()) {
    if (name == "time") key.time = FieldCodec<float>::FromJson(value);
    else if (name == "value") key.value = FieldCodec<float>::FromJson(value);
    else if (name == "inTangent") key.inTangent = TangentFromJson(value);
    else if (name == "outTangent") key.outTangent = TangentFromJson(value);
    else throw FieldError("no field \"" + name + "\" in a key");
  }
  return key;
}

// Cuts at the last dot only: "Arc.asset" becomes "Arc" and "Arc.v2.asset" becomes "Arc.v2". A key
// without a dot is returned whole.
std::string StripExtension(const std::string& key) {
  const auto dot = key.find_last_of('.');
  return dot == std::string::npos ? key : key.substr(0, dot);
}

// The record key an entry names, or empty when it is not a reference.
std::string ReferencedKey(const nlohmann::json& entry) {
  if (entry.is_string()) return entry.get<std::string>();
  // The object must hold "asset" and nothing else. With a further member it is not taken as a
  // reference and falls to InlineEntry, which refuses the "asset" field. An empty key ends there
  // too, and is likewise refused.
  if (entry.is_object() && entry.size() == 1 && entry.contains("asset") && entry["asset"].is_string())
    return entry["asset"].get<std::string>();
  return {};
}

// The name is required, but a missing "curve" passes and leaves a default curve; CurveAssetProblem
// is where an entry without keys is reported.
ACurve InlineEntry(const nlohmann::json& entry) {
  if (!entry.is_object())
    throw FieldError("expected an ACurve's record key, {\"name\": ..., \"curve\": ...} or null, got " + entry.dump());
  ACurve curve;
  for (const auto& [name, value] : entry.items()) {
    if (name == "name") curve.name = FieldCodec<std::string>::FromJson(value);
    else if (name == "curve") curve.curve = FieldCodec<AnimationCurve>::FromJson(value);
    else throw FieldError("no field \"" + name + "\" in a curve entry");
  }
  if (curve.name.empty()) throw FieldError("a curve entry has no \"name\"");
  return curve;
}

// Returns a reference into `data`, so `data` must outlive its use. A table without "curveList"
// counts as empty, and the static array gives that case something lasting to refer to.
const nlohmann::json& CurveList(const nlohmann::json& data) {
  static const nlohmann::json empty = nlohmann::json::array();
  if (!data.is_object()) throw FieldError("a curve table is {\"curveList\": [...]}, got " + data.dump());
  // Refusing other members keeps a misspelt "curveList" from passing as an empty table.
  for (const auto& [name, value] : data.items())
    if (name != "curveList") throw FieldError("no field \"" + name + "\" in a curve table");
  auto it = data.find("curveList");
  if (it == data.end()) return empty;
  if (!it->is_array()) throw FieldError("\"curveList\" is not an array");
  return *it;
}

}  // namespace

nlohmann::json FieldCodec<WrapMode>::ToJson(WrapMode mode) { return std::string(WrapModeName(mode)); }

// Accepts the name or the enum's integer value. The type tests come before each get, because get
// throws the JSON library's own exception on a wrong type, which the FieldError handlers here
// would not catch.
WrapMode FieldCodec<WrapMode>::FromJson(const nlohmann::json& j) {
  for (WrapMode mode : {WrapMode::Clamp, WrapMode::Loop, WrapMode::PingPong}) {
    if (j.is_string() && j.get<std::string>() == WrapModeName(mode)) return mode;
    if (j.is_number_integer() && j.get<long long>() == static_cast<int>(mode)) return mode;
  }
  throw FieldError("expected a wrap mode (\"Clamp\", \"Loop\" or \"PingPong\"), got " + j.dump());
}

// Writes each key in the object form with both tangents, even when they equal the defaults, so the
// result does not depend on those defaults when read back.
nlohmann::json FieldCodec<AnimationCurve>::ToJson(const AnimationCurve& curve) {
  nlohmann::json keys = nlohmann::json::array();
  for (const Keyframe& k : curve.keys)
    keys.push_back({{"time", k.time},
                    {"value", k.value},
                    {"inTangent", TangentToJson(k.inTangent)},
                    {"outTangent", TangentToJson(k.outTangent)}});
  return {{"keys", std::move(keys)},
          {"preWrapMode", FieldCodec<WrapMode>::ToJson(curve.preWrapMode)},
          {"postWrapMode", FieldCodec<WrapMode>::ToJson(curve.postWrapMode)}};
}

AnimationCurve FieldCodec<AnimationCurve>::FromJson(const nlohmann::json& j) {
  if (!j.is_object()) throw FieldError("expected a curve {\"keys\": [...]}, got " + j.dump());
  AnimationCurve curve;
  for (const auto& [name, value] : j.items()) {
    if (name == "keys") {
      if (!value.is_array()) throw FieldError("\"keys\" is not an array");
      for (std::size_t i = 0; i < value.size(); ++i) {
        try {
          curve.keys.push_back(KeyFromJson(value[i]));
        } catch (const FieldError& e) {
          throw FieldError("key " + std::to_string(i) + ": " + e.what());
        }
      }
    } else if (name == "preWrapMode") {
      curve.preWrapMode = FieldCodec<WrapMode>::FromJson(value);
    } else if (name == "postWrapMode") {
      curve.postWrapMode = FieldCodec<WrapMode>::FromJson(value);
    } else {
      throw FieldError("no field \"" + name + "\" in a curve");
    }
  }
  // Order is a matter between keys, so it is checked once the whole curve has been read rather
  // than in KeyFromJson.
  if (auto problem = curve.OrderProblem(); !problem.empty()) throw FieldError(problem);
  return curve;
}

// The payload does not carry the name, so the caller supplies it. An empty object is accepted and
// gives a default curve.
ACurve ReadACurve(std::string name, const nlohmann::json& data) {
  if (!data.is_object()) throw FieldError("an ACurve is {\"curve\": {...}}, got " + data.dump());
  ACurve curve;
  curve.name = std::move(name);
  for (const auto& [member, value] : data.items()) {
    if (member != "curve") throw FieldError("no field \"" + member + "\" in an ACurve");
    curve.curve = FieldCodec<AnimationCurve>::FromJson(value);
  }
  return curve;
}

nlohmann::json WriteACurve(const ACurve& curve) { return {{"curve", FieldCodec<AnimationCurve>::ToJson(curve.curve)}}; }

// Either the whole table is returned or an exception leaves, so a caller does not see a partly
// filled one. Only FieldError gets the entry's index added; other exceptions pass through
// unchanged.
CurveConfig ReadCurveConfig(const nlohmann::json& data) {
  const nlohmann::json& list = CurveList(data);
  CurveConfig config;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const nlohmann::json& entry = list[i];
    try {
      if (entry.is_null()) {
        // Keeps the positions equal to those in the file: entry 3 stays at index 3 even if entry 1
        // is null.
        config.curveList.push_back(nullptr);
      } else if (auto key = ReferencedKey(entry); !key.empty()) {
        // The entry shares the loaded asset and keeps its counted reference alive with it.
        auto holder = std::make_shared<AssetRef<ACurve>>(AssetRef<ACurve>::Resolve(key));
        // This constructor shares ownership of the holder but points at the asset inside it. When
        // the last copy goes, the AssetRef is destroyed, and the asset itself is not deleted
        // through this pointer.
        config.curveList.push_back(std::shared_ptr<ACurve>(holder, holder->get()));
      } else {
        config.curveList.push_back(std::make_shared<ACurve>(InlineEntry(entry)));
      }
    } catch (const FieldError& e) {
      throw FieldError("curveList entry " + std::to_string(i) + ": " + e.what());
    }
  }
  return config;
}

// Reports by return value: the FieldErrors thrown by the readers are turned into text. It stops at
// the first problem found.
std::string CurveAssetProblem(std::string_view typeName, const nlohmann::json& data) {
  try {
    if (typeName == "ACurve") {
      // The name plays no part in the checks, so an empty one will do.
      ACurve curve = ReadACurve({}, data);
      if (curve.curve.keys.empty()) return "the curve has no keys";
      return {};
    }
    if (typeName != "CurveConfig") return {};
    const nlohmann::json& list = CurveList(data);
    std::map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const nlohmann::json& entry = list[i];
      if (entry.is_null()) continue;
      std::string name;
      if (auto key = ReferencedKey(entry); !key.empty()) {
        // A reference is judged by its key alone, without resolving it, so no asset resolver is
        // needed here and the curve it names is not examined.
        name = StripExtension(key);
      } else {
        ACurve curve;
        try {
          curve = InlineEntry(entry);
        } catch (const FieldError& e) {
          return "curveList entry " + std::to_string(i) + ": " + e.what();
        }
        if (curve.curve.keys.empty())
          return "curveList entry " + std::to_string(i) + " (\"" + curve.name + "\"): the curve has no keys";
        name = curve.name;
      }
      // emplace leaves an existing element alone, so `at` still holds the first index. "Arc.asset"
      // at entry 0 and an inline "Arc" at entry 3 are reported as entries 0 and 3.
      auto [at, added] = seen.emplace(name, i);
      if (!added)
        return "the curve table names \"" + name + "\" twice (entries " + std::to_string(at->second) + " and " +
               std::to_string(i) + ")";
    }
    return {};
  } catch (const FieldError& e) {
    return e.what();
  }
}

}  // namespace skiff::engine
