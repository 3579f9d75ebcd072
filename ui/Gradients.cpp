/*
 * Recolours a graphic's vertices by their uv for as long as the component is enabled. OnEnable
 * attaches it as a mesh modifier and Detach removes it. ModifyMesh records the colours it saw, and
 * MeshModifierChanged reports a difference until the next ModifyMesh.
 */
#include "ui/Gradients.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/SceneObject.h"

namespace skiff::ui {

using engine::Color32;

namespace {

struct Rgba {
  float r, g, b, a;
};

// Channels are promoted to int, so a falling difference stays negative: 255 to 0 at t 0.25 gives
// 191.25.
Rgba Lerp(Color32 from, Color32 to, float t) {
  return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
          from.a + (to.a - from.a) * t};
}

std::uint8_t Channel(float value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

void Gradients::OnEnable() {
  graphic_ = sceneObject().GetComponent<engine::Graphic>();
  if (graphic_) graphic_->AddMeshModifier(this);
}

void Gradients::OnDisable() { Detach(); }

void Gradients::OnDestroy() { Detach(); }

void Gradients::Detach() {
  if (graphic_) graphic_->RemoveMeshModifier(this);
  // Cleared so that a destroy following a disable does not remove the modifier twice.
  graphic_ = nullptr;
}

bool Gradients::MeshModifierChanged() const {
  return !(applied_[0] == topColor && applied_[1] == bottomColor && applied_[2] == leftColor &&
           applied_[3] == rightColor);
}

void Gradients::ModifyMesh(engine::Mesh& mesh) {
  // Recorded before the early return; otherwise a disabled component or an empty mesh would keep
  // reporting a change.
  applied_[0] = topColor;
  applied_[1] = bottomColor;
  applied_[2] = leftColor;
  applied_[3] = rightColor;
  if (!isActiveAndEnabled() || mesh.vertices.empty()) return;
  float minU = std::numeric_limits<float>::max(), maxU = std::numeric_limits<float>::lowest();
  float minV = minU, maxV = maxU;
  for (const auto& v : mesh.vertices) {
    minU = std::min(minU, v.uv.x);
    maxU = std::max(maxU, v.uv.x);
    minV = std::min(minV, v.uv.y);
    maxV = std::max(maxV, v.uv.y);
  }
  const float spanU = maxU - minU, spanV = maxV - minV;
  for (auto& v : mesh.vertices) {
    const Rgba h = Lerp(rightColor, leftColor, spanU > 0 ? (v.uv.x - minU) / spanU : 0.0f);
    const Rgba vv = Lerp(bottomColor, topColor, spanV > 0 ? (v.uv.y - minV) / spanV : 0.0f);
    // With the default colours, a vertex at the smallest u and largest v averages red 0 and 255 to
    // 127.5, which rounds to 128.
    v.color = {Channel((h.r + vv.r) / 2), Channel((h.g + vv.g) / 2), Channel((h.b + vv.b) / 2),
               Channel((h.a + vv.a) / 2)};
  }
}

}  // namespace skiff::ui
