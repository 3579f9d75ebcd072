// Hierarchy edits and world-space conversions. World values walk the parent chain each time:
// hierarchies here are shallow and this keeps every edit O(1) with nothing to invalidate.
#include "engine/Transform.h"

#include <algorithm>

#include "engine/EngineState.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"

namespace skiff::engine {
namespace {

// Keeps parent and child links in step with the scene's root list, and converts between local and
// world space by recursing through the parents. SetParent, SetPosition and SetRotation turn world
// values into local ones and then report through Changed. Watcher counts held along the parent
// chain let NotifyWatchers skip branches without watchers, so an edit to links or watchers has to
// keep those counts right. Dividing by a scale smaller than 1e-12 returns the dividend, which
// keeps a flattened axis from dividing by zero.
float SafeDivide(float a, float b) { return std::fabs(b) < 1e-12f ? a : a / b; }

}  // namespace

Transform::Transform(SceneObject& owner) : owner_(&owner) {}
Transform::~Transform() = default;

const std::string& Transform::name() const { return owner_->name(); }
void Transform::SetName(std::string name) { owner_->SetName(std::move(name)); }

void Transform::DestroyObject() { Log::Error("A transform cannot be destroyed on its own: destroy its scene object"); }

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<std::size_t>(index)];
}

// An empty path returns this transform, and empty segments are skipped, so "a//b" and "/a/b" find
// the same child as "a/b". The first child with a matching name is taken, without trying a later
// sibling of the same name if the rest of the path fails.
Transform* Transform::Find(std::string_view path) const {
  const Transform* current = this;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (segment.empty()) continue;
    const Transform* next = nullptr;
    for (Transform* child : current->children_)
      if (child->name() == segment) {
        next = child;
        break;
      }
    if (!next) return nullptr;
    current = next;
  }
  return const_cast<Transform*>(current);
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &ancestor) return true;
  return false;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  // IsChildOf counts a transform as its own child, so this refuses the transform itself as well as
  // its descendants. Linking either would make a loop that the walks along parent_ could not
  // leave.
  if (parent && parent->IsChildOf(*this)) {
    Log::Error("SetParent refused: \"" + parent->name() + "\" is inside the hierarchy of \"" + name() + "\"");
    return;
  }
  // Read before the links change, because all three are computed through the old parent chain.
  const Vector3 worldPosition = position();
  const Quaternion worldRotation = rotation();
  const Vector3 worldScale = lossyScale();

  Scene* scene = owner_->scene();
  // The whole subtree's count moves with it: with 3 watchers in this subtree, the old parent and
  // its ancestors lose 3 and the new ones gain 3. watchedBelow_ itself stays the same.
  if (parent_) parent_->CountWatchersUp(-watchedBelow_);
  if (parent_) std::erase(parent_->children_, this);
  else if (scene) scene->RemoveRoot(owner_);
  parent_ = parent;
  if (parent_) parent_->CountWatchersUp(watchedBelow_);
  if (parent_) {
    parent_->children_.push_back(this);
    owner_->SetSceneRecursive(parent_->owner_->scene());
  } else if (scene) {
    scene->AddRoot(owner_);
  }

  if (worldPositionStays) {
    SetPosition(worldPosition);
    SetRotation(worldRotation);
    Vector3 parentScale = parent_ ? parent_->lossyScale() : Vector3::one();
    // A world scale of 6 under a parent scale of 3 becomes a local scale of 2.
    localScale_ = {SafeDivide(worldScale.x, parentScale.x), SafeDivide(worldScale.y, parentScale.y),
                   SafeDivide(worldScale.z, parentScale.z)};
  }
  // Covers the new local scale, and the case where the local values stayed but the new parent
  // moved the object.
  Changed();
  if (State().awakeSuspended == 0) owner_->RefreshHierarchy();
}

Vector3 Transform::position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }

void Transform::SetPosition(Vector3 position) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(position) : position;
  Changed();
}

Quaternion Transform::rotation() const {
  return parent_ ? (parent_->rotation() * localRotation_).normalized() : localRotation_;
}

void Transform::SetRotation(Quaternion rotation) {
  localRotation_ = (parent_ ? Quaternion::Inverse(parent_->rotation()) * rotation : rotation).normalized();
  Changed();
}

Vector3 Transform::lossyScale() const {
  Vector3 s = localScale_;
  for (const Transform* t = parent_; t; t = t->parent_) s = Vector3::Scale(s, t->localScale_);
  return s;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
  // Scale, then rotation, then translation: without rotation, local x 1 with scale 2 and position
  // 5 gives 7.
  Vector3 inParent = localPosition_ + localRotation_ * Vector3::Scale(localScale_, local);
  return parent_ ? parent_->TransformPoint(inParent) : inParent;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  Vector3 inParent = parent_ ? parent_->InverseTransformPoint(world) : world;
  // Undoes TransformPoint in reverse order, outermost parent first: 7 less position 5 is 2,
  // divided by scale 2 is 1.
  Vector3 unrotated = Quaternion::Inverse(localRotation_) * (inParent - localPosition_);
  return {SafeDivide(unrotated.x, localScale_.x), SafeDivide(unrotated.y, localScale_.y),
          SafeDivide(unrotated.z, localScale_.z)};
}

int Transform::GetSiblingIndex() const {
  if (parent_) {
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return static_cast<int>(it - parent_->children_.begin());
  }
  if (Scene* scene = owner_->scene()) {
    const auto& roots = scene->rootObjects();
    auto it = std::find(roots.begin(), roots.end(), owner_);
    return static_cast<int>(it - roots.begin());
  }
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  auto move = [index](auto& list, auto* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return;
    list.erase(it);
    // The index counts places after the item is taken out: moving A to 2 in A, B, C, D gives B, C,
    // A, D. Clamping to the shortened list lets SetAsLastSibling pass a huge index.
    int clamped = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + clamped, item);
  };
  if (parent_) move(parent_->children_, this);
  else if (Scene* scene = owner_->scene()) move(scene->roots_, owner_);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

void Transform::AddWatcher(TransformWatcher* watcher) {
  if (std::find(watchers_.begin(), watchers_.end(), watcher) != watchers_.end()) return;
  watchers_.push_back(watcher);
  CountWatchersUp(1);
}

void Transform::RemoveWatcher(TransformWatcher* watcher) {
  auto it = std::find(watchers_.begin(), watchers_.end(), watcher);
  // An unknown watcher must leave before the count drops, or the ancestors' counts would no longer
  // match.
  if (it == watchers_.end()) return;
  watchers_.erase(it);
  CountWatchersUp(-1);
}

void Transform::CountWatchersUp(int delta) {
  for (Transform* t = this; t; t = t->parent_) t->watchedBelow_ += delta;
}

void Transform::NotifyWatchers() {
  // A watcher only marks itself; it must not edit the hierarchy from here.
  for (TransformWatcher* w : watchers_) w->TransformChanged();
  for (Transform* child : children_)
    if (child->watchedBelow_ != 0) child->NotifyWatchers();
}

}  // namespace skiff::engine
