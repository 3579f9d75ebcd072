// The ray-cast members of Utility; see Utility_Physics.h.
#include "util/library/Utility_Physics.h"

#include "engine/Layer.h"

namespace skiff::Utility {

// Turns layer names into masks, passes the queries to the engine's physics and unwraps the
// optional hit of a ray cast into a plain value; the segment check answers a bool and leaves its
// two ends in the shared vectors below.
engine::Vector3 castStar, castEnd;

namespace {

using engine::LayerMask;
using engine::Physics;
using engine::RaycastHit;

RaycastHit HitOrEmpty(std::optional<RaycastHit> hit) { return hit ? std::move(*hit) : RaycastHit{}; }

LayerMask MaskOf(std::string_view layer) { return LayerMask::GetMask({layer}); }

}  // namespace

RaycastHit Raycast(const engine::Ray& ray) { return HitOrEmpty(Physics::Raycast(ray)); }

RaycastHit Raycast(const engine::Ray& ray, float maxDis, std::string_view layer) {
  return HitOrEmpty(Physics::Raycast(ray, maxDis, MaskOf(layer)));
}

RaycastHit RaycastExclude(const engine::Ray& ray, std::span<const std::string> layers) {
  LayerMask mask = LayerMask::Everything();
  // Clears the named layers' bits from the full mask: with bits 3 and 5 named, the other layers
  // stay selected.
  if (!layers.empty()) mask.value &= ~LayerMask::GetMask(std::vector<std::string>(layers.begin(), layers.end())).value;
  return HitOrEmpty(Physics::Raycast(ray, kExcludeCastLength, mask));
}

bool CastLayer(engine::Vector2 position, std::string_view layer) {
  castStar = {position.x, position.y, -1.0f};
  castEnd = {position.x, position.y, 1.0f};
  return Physics::CheckSegment(castStar, castEnd, MaskOf(layer));
}

engine::Vector3 Pointscast(engine::Vector3 s, engine::Vector3 e, float maxDis, std::string_view layer) {
  // e is the cast's direction, not its end point, so looking for ground under s takes an e that
  // points down.
  const engine::Ray ray{s + engine::Vector3{0.0f, kPointscastHeight, 0.0f}, e};
  if (auto hit = Physics::Raycast(ray, maxDis, MaskOf(layer))) s.y = hit->point.y;
  return s;
}

}  // namespace skiff::Utility
