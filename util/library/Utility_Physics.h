// The ray-cast members of Utility on the engine's physics queries (engine/physics/Physics.h).
//
// Every cast answers a hit value: a cast that finds nothing answers the empty hit, a
// default RaycastHit whose collider is empty (point, normal and distance zero), so callers test
// `hit.collider` rather than a null hit. Layer names become masks by the layer rule of
// engine/Layer.h: a name that is no layer selects layer 31. Triggers are never hit, as the
// engine's queries leave them out by default.
//
// CastLayer asks whether a collider of the layer lies on a 2-unit segment along z. A cast finds
// only the colliders it enters, which would leave out one that holds the segment's start (a box
// deeper than the segment around the point), so it asks the segment query, which also takes the
// colliders holding the start.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/Math.h"
#include "engine/physics/Physics.h"

namespace skiff::Utility {

// The hit of a cast of unlimited length against every layer.
engine::RaycastHit Raycast(const engine::Ray& ray);
// The hit of a cast of length maxDis against the named layer only.
engine::RaycastHit Raycast(const engine::Ray& ray, float maxDis, std::string_view layer);
// The hit of a cast of length 10000 against every layer but the named ones (every layer for an
// empty list).
engine::RaycastHit RaycastExclude(const engine::Ray& ray, std::span<const std::string> layers);
// Whether a collider of the named layer lies on the segment (x, y, -1) to (x, y, 1).
bool CastLayer(engine::Vector2 position, std::string_view layer);
// s with its y replaced by the y of the hit of a cast from s + (0, 100, 0) along e over maxDis
// against the named layer; s itself when that cast hits nothing.
engine::Vector3 Pointscast(engine::Vector3 s, engine::Vector3 e, float maxDis, std::string_view layer);

// Length of RaycastExclude's cast.
inline constexpr float kExcludeCastLength = 10000.0f;
// How far above s Pointscast starts its cast.
inline constexpr float kPointscastHeight = 100.0f;

// Scratch of CastLayer: the ends of its last segment.
extern engine::Vector3 castStar, castEnd;

}  // namespace skiff::Utility
