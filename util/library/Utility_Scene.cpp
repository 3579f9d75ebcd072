// Scene-tree searches, component helpers, layers, plane rotations and camera helpers of
// Utility; see Utility_Scene.h.
#include "util/library/Utility_Scene.h"

#include <cmath>
#include <numbers>

#include "engine/Animation.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/SceneFile.h"
#include "engine/bundle/Assets.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Renderer.h"

namespace skiff::Utility {

// Searches and edits scene trees, and does the angle and camera arithmetic that goes with them.
// Searches and the recursive layer change share one depth-first walk, whose visitor decides
// whether to go on; the caller's lambda collects the results. The rotation helpers form a chain: a
// target transform becomes a point, the point a direction, and the direction a rotation about z.
// The two variables below are shared state, and the camera has to be set before its matrix means
// anything.
engine::Vector3 HidePosition{0.0f, 0.0f, -10000.0f};
engine::Ref<engine::Camera> MainCamera;

namespace {

using engine::SceneObject;
using engine::Transform;
using engine::Vector3;

// Visits every descendant in depth-first order until `visit` answers false.
template <class Visit>
bool Walk(const Transform& parent, Visit&& visit) {
  for (Transform* child : parent.children()) {
    // A false answer is handed up through each level of the recursion, so one refusal ends the
    // whole walk and not just this branch.
    if (!visit(*child)) return false;
    if (!Walk(*child, visit)) return false;
  }
  return true;
}

float Degrees(float radians) { return radians * 180.0f / std::numbers::pi_v<float>; }

// The unsigned angle in degrees between two directions (0 when either has no length).
float Angle(Vector3 from, Vector3 to) {
  // One root of the product of both squared lengths replaces two roots; the test below keeps a
  // zero length from becoming a divisor.
  const float lengths = std::sqrt(Vector3::Dot(from, from) * Vector3::Dot(to, to));
  if (lengths < 1e-15f) return 0.0f;
  // Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN; hence the
  // clamp.
  return Degrees(std::acos(std::clamp(Vector3::Dot(from, to) / lengths, -1.0f, 1.0f)));
}

float SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
  // The cross product's side of the axis gives the sign: up to right about forward is -90, up to
  // left is +90. Parallel and opposite vectors have a zero cross product and count as positive.
  const float sign = Vector3::Dot(axis, Vector3::Cross(from, to)) < 0.0f ? -1.0f : 1.0f;
  return Angle(from, to) * sign;
}

}  // namespace

// Tests descendants only: a parent that bears the name itself is not found. The visitor answers
// false on the first match, which ends the walk.
SceneObject* DeepFind(SceneObject* parent, std::string_view name) {
  if (parent == nullptr) return nullptr;
  SceneObject* found = nullptr;
  Walk(parent->transform(), [&](Transform& t) {
    if (t.name() != name) return true;
    found = &t.sceneObject();
    return false;
  });
  return found;
}

SceneObject* DeepFindChild(SceneObject* parent, std::string_view name) { return DeepFind(parent, name); }

std::vector<SceneObject*> DeepFindChildren(SceneObject* parent, std::string_view name) {
  std::vector<SceneObject*> found;
  if (parent == nullptr) return found;
  Walk(parent->transform(), [&](Transform& t) {
    if (t.name() == name) found.push_back(&t.sceneObject());
    return true;
  });
  return found;
}

// A parent without children gives an empty list, which callers can tell apart from the missing
// list of a null parent.
std::optional<std::vector<SceneObject*>> GetAllChildren(SceneObject* parent) {
  if (parent == nullptr) return std::nullopt;
  std::vector<SceneObject*> all;
  Walk(parent->transform(), [&](Transform& t) {
    all.push_back(&t.sceneObject());
    return true;
  });
  return all;
}

void DeepFindComponent(Transform* parent, const std::function<bool(const engine::Component&)>& hasType,
                       std::vector<Transform*>& list) {
  if (parent == nullptr) return;
  const auto take = [&](Transform& t) {
    for (const auto& c : t.sceneObject().components())
      if (hasType(*c)) {
        // The break after this keeps an object with several matching components from entering the
        // list twice. The list is appended to, not cleared first.
        list.push_back(&t);
        break;
      }
    return true;
  };
  take(*parent);
  Walk(*parent, take);
}

SceneObject* DirectFind(std::string_view path, SceneObject* obj) { return obj ? obj->Find(path) : nullptr; }

void DestoryAllChildren(Transform* parent, bool isIncludeInactive) {
  if (parent == nullptr) return;
  // Walks the live child list, which works because destruction waits for the end of the frame;
  // removing children at once would change the list under the loop. activeSelf is the child's own
  // switch, whatever its ancestors' state.
  for (Transform* child : parent->children())
    if (isIncludeInactive || child->sceneObject().activeSelf()) engine::Destroy(&child->sceneObject());
}
void DestoryAllChildren(SceneObject* parent, bool isIncludeInactive) {
  if (parent != nullptr) DestoryAllChildren(&parent->transform(), isIncludeInactive);
}

void Destory(const std::vector<engine::Component*>& list) {
  for (engine::Component* c : list)
    if (c != nullptr) engine::Destroy(&c->sceneObject());
}

SceneObject* CloneObject(engine::Component* templateComponent) {
  if (templateComponent == nullptr) return nullptr;
  SceneObject& original = templateComponent->sceneObject();
  SceneObject* copy = engine::SceneFile::Clone(original, original.parent());
  if (copy == nullptr) return nullptr;
  Transform& t = copy->transform();
  t.SetLocalPosition(Vector3::zero());
  t.SetLocalRotation(engine::Quaternion::Identity());
  t.SetLocalScale(Vector3::one());
  // Switched on after the transform is reset, and regardless of the template, so an inactive
  // template still yields an active copy.
  copy->SetActive(true);
  return copy;
}

void SetActiveIfNeed(SceneObject* obj, bool active) {
  if (obj != nullptr && obj->activeSelf() != active) obj->SetActive(active);
}

void ReSetTransform(Transform* trans, Transform* parentTrans, Vector3 pos) {
  if (trans == nullptr) return;
  // Reparenting comes first, so that the local values set below are relative to the new parent. A
  // null parentTrans leaves the present parent in place.
  if (parentTrans != nullptr) trans->SetParent(parentTrans, false);
  trans->SetLocalPosition(pos);
  trans->SetLocalRotation(engine::Quaternion::Identity());
  trans->SetLocalScale(Vector3::one());
}

void SetLayer(SceneObject* obj, std::string_view layerName) {
  if (obj == nullptr) return;
  const int layer = engine::LayerMask::NameToLayer(layerName);
  if (!engine::LayerMask::IsValidLayer(layer)) {
    engine::Log::Error("Utility.SetLayer: no layer is named '" + std::string(layerName) + "'");
    return;
  }
  SetLayer(&obj->transform(), layer);
}

// Sets the object itself and its whole subtree, inactive branches included as far as children()
// lists them. The number is not checked here; the overload that takes a name does that first.
void SetLayer(Transform* trans, int layer) {
  if (trans == nullptr) return;
  trans->sceneObject().SetLayer(layer);
  Walk(*trans, [&](Transform& t) {
    t.sceneObject().SetLayer(layer);
    return true;
  });
}

void SetMaterial(SceneObject*, std::string_view) {}

void SetRenderColor(SceneObject* obj, std::string_view name, engine::Color color) {
  if (obj == nullptr) return;
  auto* renderer = obj->GetComponentInChildren<engine::Renderer>();
  if (renderer == nullptr) return;
  // Works on a copy because a material may be shared: changing it in place would recolour its
  // other users too.
  auto copy = renderer->material ? renderer->material->Copy()
                                 : std::make_shared<engine::Material>("", "", nlohmann::json::object());
  copy->SetColor(name, color);
  renderer->material = std::move(copy);
}

void SetAnimationStateNTime(engine::Animation* animation, std::string_view name, float nTime) {
  if (animation == nullptr) return;
  if (engine::AnimationState* state = animation->GetState(std::string(name))) state->SetNormalizedTime(nTime);
}

float GetAnimationStateTime(engine::Animation* animation, std::string_view name) {
  if (animation == nullptr) return 0.0f;
  const engine::AnimationClip* clip = animation->FindClip(std::string(name));
  // The full length of the clip, not how far playback has come; 0 stands for a missing clip.
  return clip ? clip->length : 0.0f;
}

// Angle gives only 0 to 180, so a negative x selects the other half turn: (1, 0, 0) gives 90 and
// (-1, 0, 0) gives 360 - 90 = 270.
float VectorToAngle(Vector3 vector) {
  const float angle = Angle(Vector3::forward(), vector);
  return vector.x < 0.0f ? 360.0f - angle : angle;
}

Vector3 AngleToVerctor(float angleValue) {
  float a = std::fmod(angleValue, 360.0f);
  if (a < 0.0f) a += 360.0f;
  // The result has z fixed at 1 or -1 and is not of unit length. 45 gives (1, 0, 1); 135 has
  // tangent -1 and gives (1, 0, -1). Near 90 and 270 x grows very large, so callers normalise if
  // length matters.
  const float t = std::tan(a * std::numbers::pi_v<float> / 180.0f);
  if (a >= 90.0f && a < 270.0f) return {-t, 0.0f, -1.0f};
  return {t, 0.0f, 1.0f};
}

void RotateToDir2D(Transform* tran, Vector3 dir, bool flipY) {
  if (tran == nullptr) return;
  // Subtracting 270 turns an angle measured from up into one that points the local x axis along
  // dir: right is -90 - 270 = -360, no turn, and up is 0 - 270, the same as +90.
  const float angle = SignedAngle(Vector3::up(), dir.normalized(), Vector3::forward()) - 270.0f;
  tran->SetRotation(engine::Quaternion::AngleAxis(angle, Vector3::forward()));
  // Multiplied on the right, the half turn is about the object's own x axis, so it still points
  // along dir while its y and z axes reverse.
  if (flipY) tran->SetLocalRotation(tran->localRotation() * engine::Quaternion::AngleAxis(180.0f, Vector3::right()));
}

void RotateToPoint2D(Transform* tran, Vector3 target, bool flipY) {
  if (tran != nullptr) RotateToDir2D(tran, target - tran->position(), flipY);
}

void RotateToTran2D(Transform* tran, Transform* target, bool flipY) {
  if (target != nullptr) RotateToPoint2D(tran, target->position(), flipY);
}

std::array<Vector3, 4> GetCameraFovPositionByDistance(const engine::Camera& cam, float distance) {
  // Half the view's height at that distance: a field of view of 60 degrees at distance 10 gives
  // about 5.77. The aspect ratio then scales it to half the width.
  const float h = std::tan(cam.fieldOfView * 0.5f * std::numbers::pi_v<float> / 180.0f) * distance;
  const float w = h * cam.aspect();
  const Transform& t = cam.transform();
  const Vector3 p = t.position();
  const Vector3 r = t.TransformDirection(Vector3::right());
  const Vector3 u = t.TransformDirection(Vector3::up());
  const Vector3 f = t.TransformDirection(Vector3::forward());
  return {p - r * w + u * h + f * distance, p + r * w + u * h + f * distance, p - r * w - u * h + f * distance,
          p + r * w - u * h + f * distance};
}

engine::Matrix4x4 GetMainCameraVPMatrix() {
  const engine::Camera* camera = MainCamera.get();
  return camera ? camera->previousViewProjectionMatrix() : engine::Matrix4x4::Identity();
}

}  // namespace skiff::Utility
