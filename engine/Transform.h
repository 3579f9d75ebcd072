// A scene object's place in the hierarchy: parent, ordered children and the local position,
// rotation (quaternion) and scale. World values are composed from the parents on demand, so a
// change anywhere up the chain is seen at once without caches to invalidate.
#pragma once

#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"

namespace skiff::engine {

class SceneObject;

// Told when the world placement of a transform it watches may have changed: a change of that
// transform's or an ancestor's position, rotation, scale or parent. Watchers are few (colliders
// keeping a copy of their placement), so every transform counts the watchers in its subtree and
// a change walks only the branches that hold some; a change with none below costs one test.
class TransformWatcher {
 public:
  virtual void TransformChanged() = 0;

 protected:
  ~TransformWatcher() = default;
};

class Transform : public Object {
 public:
  explicit Transform(SceneObject& owner);
  ~Transform() override;

  SceneObject& sceneObject() const { return *owner_; }
  const std::string& name() const override;
  void SetName(std::string name) override;

  Transform* parent() const { return parent_; }
  Transform& root();
  // worldPositionStays keeps the world position, rotation and scale; otherwise the local values
  // stay. A parent inside this object's own subtree is refused with an error line.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& children() const { return children_; }
  // "a/b/c" below this transform, by child names; nullptr when a segment is missing.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform& ancestor) const;  // true for itself too

  Vector3 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vector3 position) {
    localPosition_ = position;
    Changed();
  }
  Vector3 position() const;
  void SetPosition(Vector3 position);

  Quaternion localRotation() const { return localRotation_; }
  void SetLocalRotation(Quaternion rotation) {
    localRotation_ = rotation.normalized();
    Changed();
  }
  Quaternion rotation() const;
  void SetRotation(Quaternion rotation);
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void SetLocalEulerAngles(Vector3 degrees) {
    localRotation_ = Quaternion::Euler(degrees);
    Changed();
  }
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }

  Vector3 localScale() const { return localScale_; }
  void SetLocalScale(Vector3 scale) {
    localScale_ = scale;
    Changed();
  }
  // Product of the scales up the chain (exact without rotated, non-uniform parents).
  Vector3 lossyScale() const;

  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;
  Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
  Vector3 InverseTransformDirection(Vector3 world) const { return Quaternion::Inverse(rotation()) * world; }
  void Translate(Vector3 delta) {
    localPosition_ += delta;
    Changed();
  }

  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling() { SetSiblingIndex(0); }

  // The watcher hears of every later change until removed; a watcher is added at most once
  // (adding it again does nothing) and must be removed before it goes.
  void AddWatcher(TransformWatcher* watcher);
  void RemoveWatcher(TransformWatcher* watcher);

 protected:
  // A transform lives and dies with its scene object.
  void DestroyObject() override;

 private:
  friend class SceneObject;

  void Changed() {
    if (watchedBelow_ != 0) NotifyWatchers();
  }
  void NotifyWatchers();
  void CountWatchersUp(int delta);

  SceneObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::one();
  std::vector<TransformWatcher*> watchers_;
  int watchedBelow_ = 0;  // watchers of this transform and its descendants
};

}  // namespace skiff::engine
