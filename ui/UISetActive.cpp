/*
 * Shows and hides UI by three means: a canvas group's alpha, a real switch of the object, or the
 * fast way. The fast way gathers the switched-on canvases or graphics below an object into a
 * scratch list, changes each one and empties the list again. It works on what is switched on at
 * the moment of the call, so a child switched on later keeps the layer or cull flag it had.
 */
#include "ui/UISetActive.h"

#include <vector>

#include "engine/Layer.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

namespace skiff::ui {

int UISetActive::UILayer = engine::LayerMask::NameToLayer("UI");
int UISetActive::HiddenLayer = engine::LayerMask::NameToLayer("Hidden");

namespace {
// Reused between calls so a show or hide allocates nothing once warm.
std::vector<engine::Canvas*> canvasScratch;
std::vector<engine::Graphic*> graphicScratch;

// Components of type T on object and its switched-on descendants, appended in tree order.
template <class T>
void CollectSwitchedOn(const engine::SceneObject& object, std::vector<T*>& found) {
  // The cast also accepts types derived from T, so a search for Graphic finds each kind of
  // graphic.
  for (const auto& component : object.components())
    if (auto* t = dynamic_cast<T*>(component.get())) found.push_back(t);
  // A switched-off child ends the search there: nothing below it is looked at.
  for (engine::Transform* child : object.transform().children())
    if (child->sceneObject().activeSelf()) CollectSwitchedOn(child->sceneObject(), found);
}
}  // namespace

void UISetActive::SetActive(engine::CanvasGroup* group, bool active) {
  if (group == nullptr) return;
  group->alpha = active ? 1.0f : 0.0f;
  group->blocksRaycasts = active;
}

void UISetActive::SetUIActive(engine::SceneObject* go, bool active) {
  if (go != nullptr) go->SetActive(active);
}

void UISetActive::SetUIActiveFast(engine::SceneObject* go, bool active) {
  if (go == nullptr) return;
  if (!go->activeSelf()) {
    go->SetActive(active);
    return;
  }
  // Only a canvas on the object itself chooses this branch. With canvases on descendants alone,
  // the graphics are culled instead.
  if (go->GetComponent<engine::Canvas>() != nullptr) {
    CollectSwitchedOn(*go, canvasScratch);
    const int layer = active ? UILayer : HiddenLayer;
    for (engine::Canvas* canvas : canvasScratch) canvas->sceneObject().SetLayer(layer);
    // Empties the list but keeps its memory for the next call.
    canvasScratch.clear();
    return;
  }
  CollectSwitchedOn(*go, graphicScratch);
  for (engine::Graphic* graphic : graphicScratch) {
    graphic->cull = !active;
    graphic->SetMaterialDirty();
  }
  graphicScratch.clear();
}

}  // namespace skiff::ui
