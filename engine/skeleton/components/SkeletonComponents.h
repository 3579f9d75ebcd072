// The components that show a skeleton: SkeletonRenderer in the world (a renderer with a sorting
// layer and order, like the sprite renderer, so the window presenter draws it from its mesh),
// UISkeleton on a canvas (a graphic, with an initial skin name and re-initialisation), and
// BoneFollower, which keeps an object on a bone.
//
// Both skeleton components advance their animation state by the frame time in Update, pose the
// skeleton and mark the mesh stale; the mesh is built from the slots in drawing order, each
// attachment over its atlas sprite (one texture a skeleton: the first drawn sprite's page).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Ref.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/MeshBuilder.h"
#include "engine/ui/Renderer.h"

namespace skiff::engine {
class Sprite;
class TextAsset;
}  // namespace skiff::engine

namespace skiff::engine::skeleton {

// The atlas sprite of an attachment's path; nullptr when no atlas has it (drawn untextured).
using SpriteLookup = std::function<std::shared_ptr<Sprite>(std::string_view path)>;

// A skeleton with its state and sprites: what both components hold.
class SkeletonInstance {
 public:
  SkeletonInstance(std::shared_ptr<const SkeletonData> data, SpriteLookup sprites);
  Skeleton& skeleton() { return skeleton_; }
  AnimationState& state() { return state_; }
  const std::shared_ptr<const SkeletonData>& data() const { return data_; }
  // Advances the state, applies it and updates the world transforms.
  void Advance(float deltaTime);
  // The attachments in drawing order, in skeleton units times `scale`, tinted; returns the
  // texture drawn from.
  const Texture* BuildMesh(MeshBuilder& builder, float scale, Color tint) const;

 private:
  std::shared_ptr<const SkeletonData> data_;
  SpriteLookup sprites_;
  Skeleton skeleton_;
  AnimationState state_;
};

class SkeletonRenderer : public Renderer {
 public:
  // Skeleton units to world units: the atlas's 100 pixels a unit.
  float meshScale = 0.01f;
  Color color = Color::white();
  // A .skeleton file of the content and the skin it starts in, read when the component wakes
  // (or on EnsureLoaded) with the sprites of `atlasSprites`.
  std::shared_ptr<TextAsset> skeletonDataAsset;
  std::string initialSkinName;
  // Where skeletons from the content find their sprites; the game's start-up sets it.
  static inline SpriteLookup atlasSprites;

  void Awake() override;
  // Reads skeletonDataAsset if nothing is loaded yet; false (the error logged) when it cannot.
  bool EnsureLoaded();
  // Reads a skeleton from its JSON text; false with the reader's error logged.
  bool SetSkeletonJson(const std::string& json, const std::string& fileName);

  // Builds the skeleton and a fresh state; what played before is gone.
  void Initialize(std::shared_ptr<const SkeletonData> data, SpriteLookup sprites, std::string_view skin = {});
  bool valid() const { return instance_ != nullptr; }
  Skeleton* skeleton() { return instance_ ? &instance_->skeleton() : nullptr; }
  AnimationState* state() { return instance_ ? &instance_->state() : nullptr; }

  // A float property of this renderer's own material; "_Alpha" also scales the drawn alpha.
  void SetMaterialFloat(std::string_view name, float value);
  std::optional<float> GetMaterialFloat(std::string_view name) const;

  // A bone's world position (the skeleton's local space through the object's transform).
  std::optional<Vector3> BoneWorldPosition(std::string_view bone) const;

  void Update() override;
  const Mesh* UpdateMesh() override;
  const Texture* mainTexture() const override { return texture_; }

 private:
  std::unique_ptr<SkeletonInstance> instance_;
  Mesh mesh_;
  const Texture* texture_ = nullptr;
  float alpha_ = 1;
};

class UISkeleton : public Graphic {
 public:
  // The skin set when (re-)initialised.
  std::string initialSkinName;

  void Initialize(std::shared_ptr<const SkeletonData> data, SpriteLookup sprites);
  // Builds the skeleton again from its data with initialSkinName, dropping the current state.
  void Reinitialize();
  bool valid() const { return instance_ != nullptr; }
  Skeleton* skeleton() { return instance_ ? &instance_->skeleton() : nullptr; }
  AnimationState* state() { return instance_ ? &instance_->state() : nullptr; }

  void Update() override;
  const Texture* mainTexture() const override { return texture_; }

 protected:
  void DescribeMesh(MeshInputs& inputs) const override;
  void OnPopulateMesh(MeshBuilder& builder, const Rect& rect) override;

 private:
  std::unique_ptr<SkeletonInstance> instance_;
  SpriteLookup sprites_;
  const Texture* texture_ = nullptr;
  unsigned long long poses_ = 0;
};

// Moves its object to a bone of a skeleton renderer after every frame's updates.
class BoneFollower : public Component {
 public:
  Ref<SkeletonRenderer> skeletonRenderer;
  std::string boneName;
  void LateUpdate() override;
};

// Registers the three components for scenes and templates.
void RegisterSkeletonComponents();

}  // namespace skiff::engine::skeleton
