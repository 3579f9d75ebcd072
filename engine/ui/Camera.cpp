/*
 * Turns a camera's transform, lens fields and screen rectangle into matrices, and converts points
 * and rays between world, viewport and screen space. Enabled cameras sit in one process-wide list,
 * which the end-of-frame hook and allCameras both walk. Screen conversions go through viewport
 * space, where 0 to 1 spans the camera's pixel rectangle, and z carries the distance along the
 * view axis throughout.
 */
#include "engine/ui/Camera.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ui/Screen.h"

namespace skiff::engine {

namespace {
std::vector<Camera*>& EnabledCameras() {
  static std::vector<Camera*> cameras;
  return cameras;
}

void Forget(Camera* camera) { std::erase(EnabledCameras(), camera); }

// Once per process: the frame loop's end-of-frame pass keeps what each camera saw.
void KeepViewProjectionsEachFrame(void (*keep)()) {
  // The static initializer runs on the first call only, so enabling more cameras adds no further
  // hooks.
  static const int hook = Engine::Instance().AddEndOfFrameHook(keep);
  (void)hook;
}
}  // namespace

// The list holds raw pointers, so a destroyed camera must leave it before the next end-of-frame
// pass dereferences it.
Camera::~Camera() { Forget(this); }

void Camera::OnEnable() {
  // Removing first prevents a duplicate entry; a camera enabled again moves to the back of the
  // list.
  Forget(this);
  EnabledCameras().push_back(this);
  // Seeded with the current matrix, so the first frame after enabling doesn't compare against a
  // stale one.
  previousViewProjection_ = viewProjectionMatrix();
  KeepViewProjectionsEachFrame([] {
    for (Camera* camera : EnabledCameras()) camera->previousViewProjection_ = camera->viewProjectionMatrix();
  });
}

void Camera::OnDisable() { Forget(this); }

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> cameras;
  for (Camera* c : EnabledCameras())
    if (c->isActiveAndEnabled()) cameras.push_back(c);
  // The stable sort keeps list order among cameras of equal depth; lower depths come first.
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  return cameras;
}

bool Camera::AddToStack(Camera* overlay) {
  if (overlay == nullptr || overlay == this) return false;
  if (std::find(cameraStack.begin(), cameraStack.end(), Ref<Camera>(overlay)) != cameraStack.end()) return false;
  cameraStack.emplace_back(overlay);
  return true;
}

bool Camera::RemoveFromStack(Camera* overlay) {
  auto it = std::find(cameraStack.begin(), cameraStack.end(), Ref<Camera>(overlay));
  if (overlay == nullptr || it == cameraStack.end()) return false;
  cameraStack.erase(it);
  return true;
}

std::vector<Camera*> Camera::stack() const {
  std::vector<Camera*> live;
  for (const auto& camera : cameraStack)
    if (Camera* c = camera.get()) live.push_back(c);
  // References that resolve to null are skipped here but stay in cameraStack.
  return live;
}

Rect Camera::pixelRect() const {
  const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  // rect holds fractions of the screen: a width of 0.5 on a 1920 pixel screen gives 960.
  return {rect.x * w, rect.y * h, rect.width * w, rect.height * h};
}

float Camera::aspect() const {
  if (aspect_) return *aspect_;
  const Rect pixels = pixelRect();
  return pixels.height > 0.0f ? pixels.width / pixels.height : 1.0f;
}

void Camera::SetAspect(float aspect) {
  // The negated comparison also rejects NaN, which a plain aspect <= 0 test would let through.
  if (!(aspect > 0.0f) || !std::isfinite(aspect))
    throw std::invalid_argument("camera \"" + sceneObject().name() + "\": aspect " + std::to_string(aspect) +
                                " is not a positive number");
  aspect_ = aspect;
}

void Camera::ResetAspect() { aspect_.reset(); }

Matrix4x4 Camera::cameraToWorldMatrix() const {
  // Unit scale keeps the transform's own scale out of the view, which worldToCameraMatrix relies
  // on to be its inverse.
  return Matrix4x4::TRS(transform().position(), transform().rotation(), Vector3::one());
}

// The inverse of the rigid camera-to-world transform, exact without a general inverse.
Matrix4x4 Camera::worldToCameraMatrix() const {
  return Matrix4x4::Rotate(Quaternion::Inverse(transform().rotation())) * Matrix4x4::Translate(-transform().position());
}

Matrix4x4 Camera::projectionMatrix() const {
  if (!orthographic) return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
  // orthographicSize is half the view's height: size 5 at aspect 2 shows 20 by 10 units.
  const float halfWidth = orthographicSize * aspect();
  return Matrix4x4::Ortho(-halfWidth, halfWidth, -orthographicSize, orthographicSize, nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  const Vector3 view = worldToCameraMatrix().MultiplyPoint3x4(world);
  const Vector3 ndc = projectionMatrix().MultiplyPoint(view);
  // x and y map from -1..1 to 0..1, while z is the view distance rather than projected depth, as
  // ViewportToWorldPoint expects.
  return {(ndc.x + 1.0f) / 2.0f, (ndc.y + 1.0f) / 2.0f, view.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
  // The inverse of the projection for one depth: x and y scale with the view's half extents
  // at that distance (constant when orthographic).
  const float ndcX = viewport.x * 2.0f - 1.0f, ndcY = viewport.y * 2.0f - 1.0f;
  // With a 90 degree field of view and z 10, halfHeight is 10; viewport x 0.75 at aspect 2 then
  // lands at view x 10.
  const float halfHeight = orthographic ? orthographicSize : std::tan(fieldOfView * Mathf::Deg2Rad / 2.0f) * viewport.z;
  const Vector3 view{ndcX * halfHeight * aspect(), ndcY * halfHeight, viewport.z};
  return cameraToWorldMatrix().MultiplyPoint3x4(view);
}

Vector3 Camera::ScreenToViewportPoint(Vector3 screen) const {
  const Rect pixels = pixelRect();
  // For a rectangle starting at x 960 and 960 wide, screen x 1440 becomes 0.5.
  return {(screen.x - pixels.x) / pixels.width, (screen.y - pixels.y) / pixels.height, screen.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 viewport) const {
  const Rect pixels = pixelRect();
  return {pixels.x + viewport.x * pixels.width, pixels.y + viewport.y * pixels.height, viewport.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

Ray Camera::ViewportPointToRay(Vector2 viewport) const {
  // Depth 0 is the eye (perspective) or the point on the camera's plane (orthographic); the
  // step to depth 1 is the direction in both cases.
  const Vector3 atEye = ViewportToWorldPoint({viewport.x, viewport.y, 0.0f});
  const Vector3 direction = (ViewportToWorldPoint({viewport.x, viewport.y, 1.0f}) - atEye).normalized();
  // The ray starts on the near plane, not at the eye.
  return {ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane}), direction};
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
  const Vector3 viewport = ScreenToViewportPoint({screen.x, screen.y, 0.0f});
  return ViewportPointToRay({viewport.x, viewport.y});
}

std::vector<DrawItem> Camera::DrawList() const { return BuildDrawList(*this); }

}  // namespace skiff::engine
