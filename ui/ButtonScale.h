// ButtonScale: shrinks its object by `zoom` while pressed and returns it when released, each over
// zoomTime with the tween library (z goes to 1 both ways).
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/EventData.h"

namespace skiff::ui {

class ButtonScale : public engine::Component, public engine::IPointerDownHandler, public engine::IPointerUpHandler {
 public:
  float zoom = 0.95f;
  float zoomTime = 0.2f;

  const engine::Vector3& orcScale() const { return orcScale_; }
  const engine::Vector3& tarScale() const { return tarScale_; }

  void Awake() override;
  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;

 private:
  void ScaleTo(engine::Vector3 target);

  engine::Vector3 orcScale_{1, 1, 1};
  engine::Vector3 tarScale_{1, 1, 1};
};

}  // namespace skiff::ui
