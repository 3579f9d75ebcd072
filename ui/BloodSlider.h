// BloodSlider: a world health bar of sprite renderers whose blood strip is scaled along x by the
// value. The y and z of that scale are shared by all sliders: the last one created sets them.
#pragma once

#include "engine/Callback.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace skiff::engine {
class SceneObject;
class SpriteRenderer;
}  // namespace skiff::engine

namespace skiff::ui {

class BloodSlider : public engine::Component {
 public:
  static inline engine::Vector3 localScale{1, 1, 1};

  engine::Ref<engine::SpriteRenderer> clock;
  engine::Ref<engine::SpriteRenderer> back;
  engine::Ref<engine::SpriteRenderer> blood;
  float hideTime = 3;
  Callback<engine::SceneObject*> finishCall;
  float srcLocalScaleX = 1;

  // clock and back at 3n, blood at 3n + 1.
  void SetOrderInLayer(int n);
  void SetColor(engine::Color color);
  void SetBlood(float curValue);

  void Awake() override;
};

}  // namespace skiff::ui
