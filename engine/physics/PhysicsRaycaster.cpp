/*
 * Turns a pointer position into a ray of the camera on the same object and appends one result per
 * collider entered, keeping the order RaycastAll gives and whatever hits already holds.
 */
#include "engine/physics/PhysicsRaycaster.h"

#include <cmath>

#include "engine/SceneObject.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Camera.h"

namespace skiff::engine {

Camera* PhysicsRaycaster::eventCamera() const { return sceneObject().GetComponent<Camera>(); }

void PhysicsRaycaster::Raycast(Vector2 screenPoint, std::vector<RaycastResult>& hits) const {
  Camera* camera = eventCamera();
  if (camera == nullptr || !camera->isActiveAndEnabled() || !camera->pixelRect().Contains(screenPoint)) return;
  const Ray ray = camera->ScreenPointToRay(screenPoint);
  // The far plane is flat: an off-centre ray reaches it farther along.
  const Vector3 forward = camera->transform().TransformDirection(Vector3::forward()).normalized();
  // Cosine of the angle between ray and view axis. With planes at 1 and 100, a ray 60 degrees off
  // axis has 0.5 here and needs 99 / 0.5 = 198 units to reach the far plane.
  const float along = Vector3::Dot(ray.direction.normalized(), forward);
  if (along <= 0) return;
  const float reach = (camera->farClipPlane - camera->nearClipPlane) / along;
  const LayerMask mask{camera->cullingMask.value & eventMask.value};
  for (const RaycastHit& hit : Physics::RaycastAll(ray, reach, mask))
    hits.push_back({nullptr, &hit.collider->sceneObject(), camera, hit.distance});
}

}  // namespace skiff::engine
