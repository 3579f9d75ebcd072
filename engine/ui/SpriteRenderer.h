// SpriteRenderer: a sprite drawn in the world, sorted with the other renderers by its sorting
// layer and order. Its mesh is one quad in its object's local space, in world units (sprite
// pixels ÷ the sprite's pixels per unit), placed so the sprite's pivot (a fraction of the sprite
// with its padding) sits at the object's origin; flipX and flipY mirror it about the pivot.
// Without a sprite, or with a colour of alpha 0, it draws nothing.
#pragma once

#include <memory>

#include "engine/Math.h"
#include "engine/ui/MeshBuilder.h"
#include "engine/ui/Renderer.h"

namespace skiff::engine {

class Sprite;

class SpriteRenderer : public Renderer {
 public:
  std::shared_ptr<Sprite> sprite;
  Color color{1, 1, 1, 1};
  bool flipX = false;
  bool flipY = false;

  const Mesh* UpdateMesh() override;
  const Texture* mainTexture() const override;
  const Mesh& mesh() const { return mesh_; }
  unsigned long long meshBuilds() const { return meshBuilds_; }

 private:
  struct Inputs {
    const void* sprite = nullptr;
    const void* texture = nullptr;
    Color color;
    bool flipX = false, flipY = false;
    friend bool operator==(const Inputs&, const Inputs&) = default;
  };

  Mesh mesh_;
  Inputs built_;
  bool builtOnce_ = false;
  unsigned long long meshBuilds_ = 0;
};

}  // namespace skiff::engine
