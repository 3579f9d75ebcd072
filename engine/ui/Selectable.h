// Selectable: base of the controls a player operates (Button, Slider). A control reacts only
// while it is interactable and enabled on an active object, and no canvas group over it says
// otherwise.
#pragma once

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/ui/CanvasGroup.h"

namespace skiff::engine {

class Graphic;

class Selectable : public Component {
 public:
  bool interactable = true;
  Ref<Graphic> targetGraphic;

  bool IsInteractable() const {
    return interactable && isActiveAndEnabled() && CanvasGroup::InteractableAt(sceneObject());
  }
};

}  // namespace skiff::engine
