// The file form of curves and curve assets, for templates, records and data assets:
//
//   curve:  {"keys": [{"time": t, "value": v, "inTangent": a, "outTangent": b}, ...],
//            "preWrapMode": "Clamp" | "Loop" | "PingPong", "postWrapMode": ...}
//           a key may also be [t, v] or [t, v, in, out], a wrap mode 0, 1 or 2; missing members
//           keep their defaults; keys out of time order or not finite are refused.
//   ACurve data asset:      {"type": "ACurve", "data": {"curve": curve}}
//   CurveConfig data asset: {"type": "CurveConfig", "data": {"curveList": [entry, ...]}}
//           an entry is the record key of an ACurve data asset ("Arc.asset" or {"asset": key},
//           named after its asset), an inline {"name": text, "curve": curve}, or null.
//   a curve field of a record or component (std::shared_ptr<ACurve>): the ACurve asset's key,
//           {"asset": key} or null; written back as the key.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/AssetReference.h"
#include "engine/Reflection.h"
#include "engine/animation/AnimationCurve.h"
#include "engine/animation/CurveAssets.h"

namespace skiff::engine {

template <>
struct FieldCodec<AnimationCurve> {
  static nlohmann::json ToJson(const AnimationCurve& curve);
  static AnimationCurve FromJson(const nlohmann::json& j);
};

template <>
struct FieldCodec<WrapMode> {
  static nlohmann::json ToJson(WrapMode mode);
  static WrapMode FromJson(const nlohmann::json& j);
};

// The pointer holds the counted reference for as long as it (or a copy) lives.
template <>
struct FieldCodec<std::shared_ptr<ACurve>> {
  static nlohmann::json ToJson(const std::shared_ptr<ACurve>& curve) {
    const std::string* key = HeldReferenceKey(curve);
    return key ? nlohmann::json(*key) : nlohmann::json(nullptr);
  }
  static std::shared_ptr<ACurve> FromJson(const nlohmann::json& j) {
    return HoldReference(FieldCodec<AssetRef<ACurve>>::FromJson(j));
  }
};

// An ACurve data asset's payload ("data"): {"curve": curve}. The name is the asset's.
ACurve ReadACurve(std::string name, const nlohmann::json& data);
nlohmann::json WriteACurve(const ACurve& curve);

// A CurveConfig payload. References go through the installed asset resolver as ACurve assets
// (see CurveAssets.h); inline entries need none. Throws FieldError naming the entry.
CurveConfig ReadCurveConfig(const nlohmann::json& data);

// What the content build refuses in a data asset of these two types, as one sentence; empty when
// the payload is sound or of another type. Checked: curves without keys, keys out of order or
// not finite, and two entries of a curve table under one name (a reference counts under its
// key's name without the extension).
std::string CurveAssetProblem(std::string_view typeName, const nlohmann::json& data);

}  // namespace skiff::engine
