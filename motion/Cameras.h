// The scene camera rig and the components that lean on it.
//
// TargetCamera orbits a target: the rig's object sits at the target (plus an offset), a yaw
// pivot "Up" below it, a pitch pivot "Right" below that, and the scene camera `distance` behind
// the pitch pivot. Its behaviour beyond the orbit is a Lua script bound at run time: the script
// runs once in its own environment (reads fall back to the globals, "this" is the rig) and the
// rig calls its hooks (Setup, Update, LateUpdate, the pinch and the pointer and axis events).
// The pivots are the children of those names, made when the template has none, so a bare
// object is a working rig; the scene camera is the one under "Right" (made likewise) unless the
// template names it, and the main camera, published as Utility.MainCamera, is the scene camera
// unless named.
//
// FontCamera and UICamera join the rig's camera stack as overlays; SceneUIRoot's canvas draws
// through the rig's main camera; LookAtCamera turns a billboard to the rig's view once;
// VolumeProfileControl drives the vignette of the rig camera's post-processing volume.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "core/Singleton.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/animation/AnimationCurve.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventData.h"
#include "engine/ui/PostProcessing.h"

namespace skiff {

class TargetCamera : public Singleton<TargetCamera>,
                     public engine::IPointerClickHandler,
                     public engine::IPointerDownHandler,
                     public engine::IPointerUpHandler,
                     public engine::IMoveHandler {
 public:
  engine::Ref<engine::Camera> MainCamera;
  engine::Ref<engine::Camera> SceneCamera;
  float angleUp = 45.0f;
  float angleRight = 45.0f;
  float distance = 30.0f;
  engine::Vector3 offset;
  float fov = 60.0f;
  bool orthographic = false;
  float orthographicSize = 5.0f;
  float nearPlane = 0.0f;
  float farPlane = 10.0f;
  engine::TransparencySortMode TransparencySortMode = engine::TransparencySortMode::CustomAxis;
  engine::Vector3 TransparencySortAxis{0, 1, 0};
  bool canMove = false;
  float lerpTime = 0.0f;
  engine::AnimationCurve curve;
  engine::Ref<engine::CameraData> cameraData;

  TargetCamera();
  ~TargetCamera() override;

  float cameraHeightSize() const { return cameraHeightSize_; }
  float cameraWidthSize() const { return cameraWidthSize_; }
  engine::Transform* Target() const { return target_.get(); }
  void SetTarget(engine::Transform* target) { target_ = target; }
  engine::Transform* Up() const { return up_.get(); }
  engine::Transform* Right() const { return right_.get(); }
  float inputscale() const { return inputscale_; }
  engine::Vector3 targetPosition() const { return targetPosition_; }
  const std::string& curLuaScript() const { return curLuaScript_; }

  // The environment of the bound script, as a Lua table (kept in the .cpp: no Lua headers here).
  struct Script;
  const Script* script() const { return script_.get(); }

  // Binds the script by name; false when refused (empty, the name already bound, not found).
  // Lua's form returns the environment table or nil.
  bool BindLuaScript(const std::string& luaScript);
  void UnBindLuaScript() {}
  void SetDistance(float dis) { distance = dis; }
  void SetCameraOrthographic();
  void UpdateTwoFIngerMove(float scale);
  void FinishTwoFingerMove();
  float GetCurve(float value) const { return curve.Evaluate(value); }
  // The overlays of cameraData's camera, or nullptr without cameraData.
  std::vector<engine::Ref<engine::Camera>>* CameraStack() const;
  // The four corners of the far view on the ground plane (y = 0), top-left first, clockwise.
  std::array<engine::Vector3, 4> PlanePoint() const;

  void OnPointerClick(engine::PointerEventData& eventData) override;
  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;
  void OnMove(engine::AxisEventData& eventData) override;

  void Awake() override;
  void Update() override;
  void LateUpdate() override;

 protected:
  void OnDestroy() override;

 private:
  std::array<engine::Vector3, 4> ViewCorners(float d) const;

  engine::Ref<engine::Transform> up_;
  engine::Ref<engine::Transform> right_;
  engine::Ref<engine::Transform> target_;
  float cameraHeightSize_ = 0.0f;
  float cameraWidthSize_ = 0.0f;
  std::string curLuaScript_;
  float inputscale_ = 1.0f;
  engine::Vector3 targetPosition_;
  std::unique_ptr<Script> script_;
};

class FontCamera : public Singleton<FontCamera> {
 public:
  engine::Ref<engine::Camera> fontCamera;
  engine::Camera* Camera() const { return fontCamera.get(); }

  void Awake() override;

 protected:
  void OnDestroy() override;
};

class LookAtCamera : public engine::Component {
 public:
  void Start() override;
};

class SceneUIRoot : public Singleton<SceneUIRoot> {
 public:
  engine::Ref<engine::Canvas> canvas;

  // Re-parents child under the root, keeping its world position.
  void SetParent(engine::Transform* child);

  void Awake() override;
};

class VolumeProfileControl : public Singleton<VolumeProfileControl> {
 public:
  engine::Ref<engine::Camera> sceneCamera;
  // The volume whose profile holds the vignette.
  engine::Ref<engine::Volume> volume;

  engine::VolumeProfile* profile() const;
  engine::Vignette* vComponent() const;

  // Tweens the vignette colour from `from` to `to` and back, `times` loops of `duration`.
  void SetVignetteColor(engine::Color from, engine::Color to, int times, float duration, engine::Ease ease);

  void Start() override;

 protected:
  void OnDestroy() override;

 private:
  engine::CameraData* SceneCameraData() const;
  void SetColor(engine::Color from, engine::Color to, float v);

  engine::Tween pulse_;
  engine::Tween colorTween_;
};

// Registers the rig and its companions for templates.
void RegisterCameraComponents();

}  // namespace skiff
