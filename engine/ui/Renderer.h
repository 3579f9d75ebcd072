// Renderer: a component that draws in the world (sprites, meshes, skeletons and particles derive
// from it). What is common to all of them is where they fall in the draw order: a sorting
// layer (kept by id, see Sorting.h) and a sorting order within it. Enabled renderers are listed
// in the order they were enabled, the draw list's last tie-break. Those that draw build a mesh
// of the same kind as the UI's (MeshBuilder.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Sorting.h"
#include "engine/ui/MaterialPropertyBlock.h"

namespace skiff::engine {

class Material;
struct Mesh;
class Texture;

class Renderer : public Component {
 public:
  int sortingLayerID = 0;
  int sortingOrder = 0;
  // What it is drawn with, possibly shared with other renderers; nullptr for the default.
  std::shared_ptr<Material> material;

  ~Renderer() override;

  std::string sortingLayerName() const { return SortingLayer::IDToName(sortingLayerID); }
  // An unknown name is refused with an error line naming it; the layer stays.
  void SetSortingLayerName(std::string_view name);
  unsigned long long enableSequence() const { return enableSequence_; }

  // Values laid over the material (an animation clip writes them); empty until one is set.
  bool HasPropertyBlock() const { return !propertyBlock_.isEmpty(); }
  void GetPropertyBlock(MaterialPropertyBlock& block) const { block = propertyBlock_; }
  void SetPropertyBlock(const MaterialPropertyBlock& block) { propertyBlock_ = block; }
  MaterialPropertyBlock& propertyBlock() { return propertyBlock_; }

  // The mesh it draws, in its object's local space, rebuilt first when stale; nullptr for a
  // kind that builds none. An empty one is drawn as nothing (left out of the draw list).
  virtual const Mesh* UpdateMesh() { return nullptr; }
  // What the mesh is drawn with; nullptr for plain white.
  virtual const Texture* mainTexture() const { return nullptr; }

  // Enabled renderers, in the order they were enabled.
  static std::vector<Renderer*> enabledRenderers();

  void OnEnable() override;
  void OnDisable() override;

 private:
  unsigned long long enableSequence_ = 0;
  MaterialPropertyBlock propertyBlock_;
};

}  // namespace skiff::engine
