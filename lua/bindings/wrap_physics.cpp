// The engine's physics queries in Lua: the box, sphere and capsule colliders, the ray-cast hit,
// Physics.Raycast / RaycastAll / Linecast and the camera's PhysicsRaycaster. Layer masks cross
// as integers (their bits), as cameras take them; a query that finds nothing answers nil
// (RaycastAll an empty list). A capsule's direction is 0 (x), 1 (y) or 2 (z).
#include <optional>

#include "engine/lua/Lua.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsRaycaster.h"
#include "lua/bindings/Bindings.h"

namespace skiff::lua {

using namespace engine::lua;

namespace {
// Gives the query functions below one rule for a mask from Lua: nil means every layer, while a
// number is taken as it stands. So 5 selects layers 0 and 2, and 0 selects no layer instead of
// falling back to all.
engine::LayerMask MaskOf(std::optional<lua_Integer> mask) {
  // The condition tests whether a mask is present, not whether it is nonzero. The cast keeps the
  // low 32 bits, so -1 turns into a mask with all of them set.
  return mask ? engine::LayerMask{static_cast<std::uint32_t>(*mask)} : engine::LayerMask::Everything();
}
}  // namespace

void BindPhysics(LuaState& s) {
  using namespace engine;

  // Both properties write through setters, so an assignment from Lua runs the collider's own code.
  // The three shapes below name this type as their base and add just their dimensions.
  BindClass<Collider>(s, "Collider")
      .Base<Component>()
      .Property("center", &Collider::center, &Collider::SetCenter)
      .Property("isTrigger", &Collider::isTrigger, &Collider::SetIsTrigger);
  BindClass<BoxCollider>(s, "BoxCollider").Base<Collider>().Property("size", &BoxCollider::size, &BoxCollider::SetSize);
  BindClass<SphereCollider>(s, "SphereCollider")
      .Base<Collider>()
      .Property("radius", &SphereCollider::radius, &SphereCollider::SetRadius);
  // The direction crosses as an integer in both ways, so its getter and setter convert by hand.
  BindClass<CapsuleCollider>(s, "CapsuleCollider")
      .Base<Collider>()
      .Property("radius", &CapsuleCollider::radius, &CapsuleCollider::SetRadius)
      .Property("height", &CapsuleCollider::height, &CapsuleCollider::SetHeight)
      .Property(
          "direction", [](const CapsuleCollider& c) { return static_cast<int>(c.direction()); },
          [](CapsuleCollider& c, int direction) {
            // The check must come before the cast, which would accept 3 or -1 and yield a value
            // naming no axis. Throwing here leaves the collider as it was.
            if (direction < 0 || direction > 2)
              throw LuaException("CapsuleCollider.direction: " + std::to_string(direction) +
                                 " is no axis (0 for x, 1 for y, 2 for z)");
            // Relies on the enumeration numbering its axes 0, 1 and 2, as the getter does.
            c.SetDirection(static_cast<CapsuleCollider::Direction>(direction));
          });

  // The properties have getters only, so a script can't alter a hit. The collider is handed out as
  // the plain pointer held in the hit.
  BindClass<RaycastHit>(s, "RaycastHit")
      .Property("point", [](const RaycastHit& h) { return h.point; })
      .Property("normal", [](const RaycastHit& h) { return h.normal; })
      .Property("distance", [](const RaycastHit& h) { return h.distance; })
      .Property("collider", [](const RaycastHit& h) { return h.collider.get(); })
      .Property("transform", &RaycastHit::transform);

  // Trailing arguments may be left out, and nil skips one in the middle: Raycast(ray, nil, 5) has
  // no distance limit and looks at layers 0 and 2.
  BindClass<Physics>(s, "Physics")
      .Static(
          "Raycast",
          [](const Ray& ray, std::optional<float> maxDistance, std::optional<lua_Integer> layerMask,
             std::optional<bool> includeTriggers) {
            // Triggers are left out unless the script asks for them.
            return Physics::Raycast(ray, maxDistance.value_or(Physics::kInfinity), MaskOf(layerMask),
                                    includeTriggers.value_or(false));
          },
          Params{"ray", "maxDistance", "layerMask", "includeTriggers"})
      .Static(
          "RaycastAll",
          [](const Ray& ray, std::optional<float> maxDistance, std::optional<lua_Integer> layerMask,
             std::optional<bool> includeTriggers) {
            // Uses the same defaults as Raycast, so equal arguments search under equal conditions;
            // change them together.
            return Physics::RaycastAll(ray, maxDistance.value_or(Physics::kInfinity), MaskOf(layerMask),
                                       includeTriggers.value_or(false));
          },
          Params{"ray", "maxDistance", "layerMask", "includeTriggers"})
      .Static(
          "Linecast",
          [](const Vector3& start, const Vector3& end, std::optional<lua_Integer> layerMask,
             std::optional<bool> includeTriggers) {
            // Takes no maximum distance, since the two end points already bound the search.
            return Physics::Linecast(start, end, MaskOf(layerMask), includeTriggers.value_or(false));
          },
          Params{"start", "end", "layerMask", "includeTriggers"});

  // The mask is widened from an unsigned value, so with a 64-bit lua_Integer a full mask reads
  // back as 4294967295 even when the script wrote -1.
  BindClass<PhysicsRaycaster>(s, "PhysicsRaycaster")
      .Base<Component>()
      .Property(
          "eventMask", [](const PhysicsRaycaster& r) { return static_cast<lua_Integer>(r.eventMask.value); },
          [](PhysicsRaycaster& r, lua_Integer mask) { r.eventMask.value = static_cast<std::uint32_t>(mask); });
}

}  // namespace skiff::lua
