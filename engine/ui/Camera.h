// A camera component: how the world is seen (perspective with a vertical field of view, or
// orthographic with a half-height) between its near and far clip planes, where on the screen it
// draws (the viewport rectangle, fractions of the screen), which layers it draws (the culling
// mask), its depth (draw order among cameras: higher draws later, on top) and a camera stack,
// the overlay cameras rendered on top of this base camera in list order. The stack holds weak
// handles, so a destroyed overlay simply drops out of it.
//
// The camera looks down its transform's forward (+z) with its up as screen up; scale is not
// part of the view. The matrices are computed on demand from the transform and the fields, so
// there is nothing to refresh after a change. What was last drawn is kept too: at the end of
// every frame each enabled camera stores its view-projection, so during a frame
// previousViewProjectionMatrix() is what the frame before saw (motion effects and the Lua helper
// that reads it need exactly that).
//
// Screen points are pixels with the origin bottom-left; their z is the distance in front of the
// camera in world units. Viewport points are the same in fractions of the camera's rectangle.
#pragma once

#include <optional>
#include <vector>

#include "engine/Component.h"
#include "engine/Layer.h"
#include "engine/Math.h"
#include "engine/Matrix4x4.h"
#include "engine/Ref.h"
#include "engine/ui/DrawList.h"

namespace skiff::engine {

class Camera : public Component {
 public:
  bool orthographic = true;
  float orthographicSize = 5.0f;  // half the view's height in world units
  float fieldOfView = 60.0f;      // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  float depth = 0.0f;
  Rect rect{0.0f, 0.0f, 1.0f, 1.0f};  // viewport, fractions of the screen
  LayerMask cullingMask = LayerMask::Everything();
  std::vector<Ref<Camera>> cameraStack;

  ~Camera() override;

  // Enabled cameras of active objects, lowest depth (drawn first) first.
  static std::vector<Camera*> allCameras();

  // Appends overlay unless it is already there or is this camera; false when nothing changed.
  bool AddToStack(Camera* overlay);
  // False when overlay was not in the stack.
  bool RemoveFromStack(Camera* overlay);
  // The live overlays, in order.
  std::vector<Camera*> stack() const;

  // The viewport in screen pixels.
  Rect pixelRect() const;
  // Width over height: the one set, else the viewport's.
  float aspect() const;
  // Must be positive; throws std::invalid_argument otherwise and keeps the old value.
  void SetAspect(float aspect);
  void ResetAspect();

  Matrix4x4 worldToCameraMatrix() const;
  Matrix4x4 cameraToWorldMatrix() const;
  Matrix4x4 projectionMatrix() const;
  Matrix4x4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }
  const Matrix4x4& previousViewProjectionMatrix() const { return previousViewProjection_; }

  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  Vector3 ViewportToScreenPoint(Vector3 viewport) const;
  // From the near plane through the point, direction of unit length.
  Ray ScreenPointToRay(Vector2 screen) const;
  Ray ViewportPointToRay(Vector2 viewport) const;

  // What this camera draws now, bottom first (see DrawList.h).
  std::vector<DrawItem> DrawList() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  std::optional<float> aspect_;
  Matrix4x4 previousViewProjection_ = Matrix4x4::Identity();
};

}  // namespace skiff::engine
