#include "engine/ui/CanvasGroup.h"

#include "engine/SceneObject.h"

namespace skiff::engine {

namespace {
// Calls visit(group) for each enabled group that counts for object, nearest first, until visit
// returns false or a group ignores its parents.
template <class Visit>
void ForEachGroup(const SceneObject& object, const Visit& visit) {
  for (const SceneObject* o = &object; o != nullptr; o = o->parent()) {
    auto* group = o->GetComponent<CanvasGroup>();
    if (group == nullptr || !group->isActiveAndEnabled()) continue;
    if (!visit(*group) || group->ignoreParentGroups) return;
  }
}
}  // namespace

float CanvasGroup::AlphaAt(const SceneObject& object) {
  float alpha = 1.0f;
  ForEachGroup(object, [&](const CanvasGroup& g) {
    alpha *= g.alpha;
    return true;
  });
  return alpha;
}

bool CanvasGroup::InteractableAt(const SceneObject& object) {
  bool allowed = true;
  ForEachGroup(object, [&](const CanvasGroup& g) { return allowed = g.interactable; });
  return allowed;
}

bool CanvasGroup::BlocksRaycastsAt(const SceneObject& object) {
  bool blocks = true;
  ForEachGroup(object, [&](const CanvasGroup& g) { return blocks = g.blocksRaycasts; });
  return blocks;
}

}  // namespace skiff::engine
