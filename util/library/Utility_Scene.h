// The scene-tree, component, layer, plane-rotation and camera members of Utility.
//
// The searches walk depth first, each child tested before its own subtree and that subtree
// before the next child, so results come in the order a reader of the hierarchy sees them.
// Objects are handled through raw pointers as the engine hands them out; a null argument is
// answered with nothing (null, an empty list) rather than an error.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/Matrix4x4.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"

namespace skiff::engine {
class Animation;
class Camera;
class Component;
}  // namespace skiff::engine

namespace skiff::Utility {

// A far-away place to park objects; nothing here reads it.
extern engine::Vector3 HidePosition;
// The camera GetMainCameraVPMatrix reads, kept weakly (a destroyed camera reads as none).
extern engine::Ref<engine::Camera> MainCamera;

engine::SceneObject* DeepFind(engine::SceneObject* parent, std::string_view name);
engine::SceneObject* DeepFindChild(engine::SceneObject* parent, std::string_view name);
std::vector<engine::SceneObject*> DeepFindChildren(engine::SceneObject* parent, std::string_view name);
// Every descendant; std::nullopt for a null parent.
std::optional<std::vector<engine::SceneObject*>> GetAllChildren(engine::SceneObject* parent);
// Appends parent and each descendant that has a component `hasType` accepts, parent first.
void DeepFindComponent(engine::Transform* parent, const std::function<bool(const engine::Component&)>& hasType,
                       std::vector<engine::Transform*>& list);
template <class T>
void DeepFindComponent(engine::Transform* parent, std::vector<engine::Transform*>& list) {
  DeepFindComponent(
      parent, [](const engine::Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }, list);
}
engine::SceneObject* DirectFind(std::string_view path, engine::SceneObject* obj);
void DestoryAllChildren(engine::Transform* parent, bool isIncludeInactive);
void DestoryAllChildren(engine::SceneObject* parent, bool isIncludeInactive);
// Destroys each component's scene object (at the end of the frame).
void Destory(const std::vector<engine::Component*>& list);
template <class T>
void Destory(const std::vector<T*>& list) {
  Destory(std::vector<engine::Component*>(list.begin(), list.end()));
}

// A copy of the template's object under its parent, local position zero, no rotation, scale
// 1, switched on; null for a null template.
engine::SceneObject* CloneObject(engine::Component* templateComponent);
template <class T>
T* Clone(T* templateComponent) {
  engine::SceneObject* copy = CloneObject(templateComponent);
  return copy ? copy->GetComponent<T>() : nullptr;
}
template <class T>
T* GetOrAddComponent(engine::SceneObject* obj) {
  if (obj == nullptr) return nullptr;
  if (T* found = obj->GetComponent<T>()) return found;
  return obj->AddComponent<T>();
}

void SetActiveIfNeed(engine::SceneObject* obj, bool active);
void ReSetTransform(engine::Transform* trans, engine::Transform* parentTrans, engine::Vector3 pos);
// A name that is no layer is logged and changes nothing.
void SetLayer(engine::SceneObject* obj, std::string_view layerName);
void SetLayer(engine::Transform* trans, int layer);
void SetMaterial(engine::SceneObject* cell, std::string_view assetName);
// On the first renderer in obj or its switched-on descendants: a copy of its material with the
// colour property `name` set replaces the one it had (a renderer on the default material gets a
// new one). Nothing without a renderer.
void SetRenderColor(engine::SceneObject* obj, std::string_view name, engine::Color color);
void SetAnimationStateNTime(engine::Animation* animation, std::string_view name, float nTime);
float GetAnimationStateTime(engine::Animation* animation, std::string_view name);

float VectorToAngle(engine::Vector3 vector);
engine::Vector3 AngleToVerctor(float angleValue);
void RotateToDir2D(engine::Transform* tran, engine::Vector3 dir, bool flipY);
void RotateToPoint2D(engine::Transform* tran, engine::Vector3 target, bool flipY);
void RotateToTran2D(engine::Transform* tran, engine::Transform* target, bool flipY);

// Top left, top right, bottom left, bottom right of the view at `distance`.
std::array<engine::Vector3, 4> GetCameraFovPositionByDistance(const engine::Camera& cam, float distance);
engine::Matrix4x4 GetMainCameraVPMatrix();

}  // namespace skiff::Utility
