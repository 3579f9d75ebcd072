// RawImage: a graphic that shows a whole texture (or the part of it that uvRect selects, in
// texture coordinates 0..1) instead of a named sprite. It holds the texture it shows, so a
// texture made at run time (decoded from bytes, downloaded) lives as long as it is shown. Its
// mesh is one quad over its rectangle with uvRect's corners as texture coordinates.
#pragma once

#include <memory>

#include "engine/Math.h"
#include "engine/ui/Graphic.h"

namespace skiff::engine {

class Texture;

class RawImage : public Graphic {
 public:
  Rect uvRect{0, 0, 1, 1};

  const std::shared_ptr<Texture>& texture() const { return texture_; }
  void SetTexture(std::shared_ptr<Texture> texture) { texture_ = std::move(texture); }
  const Texture* mainTexture() const override;

 protected:
  void DescribeMesh(MeshInputs& inputs) const override;
  void OnPopulateMesh(MeshBuilder& builder, const Rect& rect) override;

 private:
  std::shared_ptr<Texture> texture_;
};

}  // namespace skiff::engine
