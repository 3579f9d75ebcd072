// Gradients: a four-sided colour gradient over a UI graphic's mesh, applied as a mesh effect right
// after the graphic builds. The horizontal colour runs from rightColor at the smallest u to
// leftColor at the largest, the vertical one from bottomColor at the smallest v to topColor at the
// largest; each vertex gets their average, replacing its colour. All vertices on one u (or v) take
// the colour of the low end on that axis.
#pragma once

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/MeshBuilder.h"

namespace skiff::ui {

class Gradients : public engine::Component, public engine::MeshModifier {
 public:
  engine::Color32 topColor{255, 255, 255, 255};
  engine::Color32 bottomColor{0, 0, 0, 255};
  engine::Color32 leftColor{255, 255, 255, 255};
  engine::Color32 rightColor{0, 0, 0, 255};

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  void ModifyMesh(engine::Mesh& mesh) override;
  bool MeshModifierChanged() const override;

 private:
  void Detach();

  engine::Ref<engine::Graphic> graphic_;
  engine::Color32 applied_[4]{};
};

}  // namespace skiff::ui
