// UICamera: registers the camera that draws the UI. It takes the camera on its own object and
// destroys itself when there is none. Joined to the main camera controller, the UI camera is
// drawn on top of that controller's camera (appended to its camera stack) with the same
// orthographic size, and leaves the stack again when it is destroyed. Awake joins the camera rig
// (TargetCamera) when one exists; a rig made later joins through AttachTo.
#pragma once

#include "core/Singleton.h"
#include "engine/Ref.h"
#include "engine/ui/Camera.h"

namespace skiff {

class UICamera : public Singleton<UICamera> {
 public:
  engine::Ref<engine::Camera> uiCamera;

  engine::Camera* Camera() const { return uiCamera.get(); }

  // Draws the UI camera on top of target: appended to its stack, same orthographic size.
  void AttachTo(engine::Camera& target);
  // The camera whose stack holds the UI camera, or nullptr.
  engine::Camera* attachedTo() const { return attachedTo_.get(); }

  void Awake() override;

 protected:
  void OnDestroy() override;

 private:
  engine::Ref<engine::Camera> attachedTo_;
};

}  // namespace skiff
