/*
 * Builds the sprite's quad on demand and keeps it: UpdateMesh compares the current inputs with
 * those of the last build and returns the stored mesh while they match.
 */
#include "engine/ui/SpriteRenderer.h"

#include <utility>

#include "engine/bundle/Assets.h"

namespace skiff::engine {

const Texture* SpriteRenderer::mainTexture() const { return sprite ? sprite->texture().get() : nullptr; }

const Mesh* SpriteRenderer::UpdateMesh() {
  const Inputs inputs{sprite.get(), mainTexture(), color, flipX, flipY};
  if (builtOnce_ && inputs == built_) return &mesh_;
  MeshBuilder builder(mesh_);
  if (sprite && color.a > 0 && sprite->pixelsPerUnit() > 0) {
    const float ppu = sprite->pixelsPerUnit();
    const Vector4 pad = sprite->padding();
    const Vector2 size = sprite->rect().size();
    const Vector2 full{size.x + pad.x + pad.z, size.y + pad.y + pad.w};
    // A 100 by 50 sprite without padding, at 100 pixels per unit and pivot (0.5, 0.5), runs from
    // (-0.5, -0.25) to (0.5, 0.25).
    Vector2 min{(pad.x - sprite->pivot().x * full.x) / ppu, (pad.y - sprite->pivot().y * full.y) / ppu};
    Vector2 max = min + size / ppu;
    const Vector4 uv = sprite->outerUV();
    Vector2 uvMin{uv.x, uv.y}, uvMax{uv.z, uv.w};
    // Mirrored about the pivot; the texture coordinates swap with the corners so the
    // triangles keep their winding.
    if (flipX) {
      // Negating -0.25 to 0.75 gives 0.25 to -0.75; the swap puts min below max again.
      min.x = -min.x;
      max.x = -max.x;
      std::swap(min.x, max.x);
      std::swap(uvMin.x, uvMax.x);
    }
    if (flipY) {
      min.y = -min.y;
      max.y = -max.y;
      std::swap(min.y, max.y);
      std::swap(uvMin.y, uvMax.y);
    }
    builder.AddQuad(min, max, uvMin, uvMax, Color32::From(color));
  }
  // Recorded even when no quad was added, so a hidden sprite is not rebuilt on each call.
  built_ = inputs;
  builtOnce_ = true;
  ++meshBuilds_;
  return &mesh_;
}

}  // namespace skiff::engine
