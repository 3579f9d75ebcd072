// Selectable: base of the controls a player operates (Button, Slider). A control reacts only
// while it is interactable and enabled on an active object.
#pragma once

#include "engine/Component.h"
#include "engine/Ref.h"

namespace skiff::engine {

class Graphic;

class Selectable : public Component {
 public:
  bool interactable = true;
  Ref<Graphic> targetGraphic;

  bool IsInteractable() const { return interactable && isActiveAndEnabled(); }
};

}  // namespace skiff::engine
