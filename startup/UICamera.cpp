/*
 * Moves the UI camera between camera stacks, with attachedTo_ recording which stack to leave on
 * the next move or on destruction.
 */
#include "startup/UICamera.h"

#include "engine/SceneObject.h"
#include "motion/Cameras.h"

namespace skiff {

void UICamera::Awake() {
  Singleton<UICamera>::Awake();
  // A duplicate that lost the registration stops here, before it looks up a camera or joins a
  // stack.
  if (!IsRegisteredInstance()) return;
  uiCamera = sceneObject().GetComponent<engine::Camera>();
  if (!uiCamera) {
    engine::Destroy(this);
    return;
  }
  TargetCamera* rig = TargetCamera::Instance();
  if (rig == nullptr) return;
  engine::Camera* base = rig->cameraData ? rig->cameraData->camera() : rig->SceneCamera.get();
  if (base != nullptr) AttachTo(*base);
}

void UICamera::AttachTo(engine::Camera& target) {
  engine::Camera* camera = uiCamera.get();
  if (camera == nullptr) return;
  if (engine::Camera* previous = attachedTo_.get(); previous && previous != &target) previous->RemoveFromStack(camera);
  target.AddToStack(camera);
  // Copied once per attach; a later change to the target's size is not followed.
  camera->orthographicSize = target.orthographicSize;
  attachedTo_ = &target;
}

void UICamera::OnDestroy() {
  if (engine::Camera* target = attachedTo_.get()) target->RemoveFromStack(uiCamera.get());
  attachedTo_.reset();
  Singleton<UICamera>::OnDestroy();
}

}  // namespace skiff
