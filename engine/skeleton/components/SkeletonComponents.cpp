/*
 * Animates skeletons and turns their pose into triangles for the two components that draw them.
 * SkeletonInstance ties shared skeleton data to one pose and one animation state; each component
 * owns its own instance, or none until data arrives. Content reaches SkeletonRenderer through
 * Awake, EnsureLoaded, SetSkeletonJson and Initialize, while UISkeleton is handed its data
 * directly. Update moves the pose on, and the mesh methods later read whatever pose is current.
 * BoneFollower reads the same pose in LateUpdate, and the registration at the end names the fields
 * that content may set.
 */
#include "engine/skeleton/components/SkeletonComponents.h"

#include "engine/AssetReference.h"
#include "engine/Log.h"
#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/bundle/Assets.h"

namespace skiff::engine {
// Lets the registration below handle skeletonDataAsset. The specialisation has to stand before the
// first use of the codec for this type.
template <>
struct FieldCodec<std::shared_ptr<TextAsset>> : HeldAssetCodec<TextAsset> {};
}  // namespace skiff::engine

namespace skiff::engine::skeleton {

// skeleton_ and state_ are built from the member data_, as the parameter has been moved from by
// then. This relies on data_ being declared before them.
SkeletonInstance::SkeletonInstance(std::shared_ptr<const SkeletonData> data, SpriteLookup sprites)
    : data_(std::move(data)), sprites_(std::move(sprites)), skeleton_(data_), state_(data_) {}

// The order matters: BuildMesh and BoneWorldPosition read the outcome of the last step, so a pose
// applied without it would not show.
void SkeletonInstance::Advance(float deltaTime) {
  state_.Update(deltaTime);
  state_.Apply(skeleton_);
  skeleton_.UpdateWorldTransform();
}

// Appends every visible attachment to one mesh. The returned texture is borrowed, and is null when
// no drawn attachment found a sprite.
const Texture* SkeletonInstance::BuildMesh(MeshBuilder& builder, float scale, Color tint) const {
  const Texture* texture = nullptr;
  // A mirrored skeleton turns its triangles over; they are wound back so both faces read alike.
  const bool mirrored = skeleton_.scaleX * skeleton_.scaleY < 0;
  auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    mirrored ? builder.AddTriangle(a, c, b) : builder.AddTriangle(a, b, c);
  };
  for (int index : skeleton_.DrawOrder()) {
    const Slot& slot = skeleton_.Slots()[index];
    const Attachment* attachment = slot.attachment;
    if (!attachment) continue;
    const Color colour = tint * slot.color * attachment->color;
    // Skipped before the sprite lookup, so an invisible attachment cannot decide the texture.
    if (colour.a <= 0) continue;
    Vector4 uv{0, 0, 1, 1};
    if (auto sprite = sprites_ ? sprites_(attachment->path) : nullptr) {
      uv = sprite->outerUV();
      if (!texture) texture = sprite->texture().get();
    }
    const auto world = skeleton_.WorldVertices(slot);
    // Triangle indices count from the attachment's own first vertex, so the base is taken before
    // its vertices go in. With 12 vertices present, a region gives 12, 13, 14 and 14, 15, 12;
    // mirrored, the first becomes 12, 14, 13.
    const auto base = static_cast<std::uint32_t>(builder.currentVertCount());
    const Color32 packed = Color32::From(colour);
    if (attachment->kind == AttachmentKind::Region) {
      const Vector2 corners[4] = {{uv.x, uv.y}, {uv.z, uv.y}, {uv.z, uv.w}, {uv.x, uv.w}};
      for (int i = 0; i < 4; ++i) builder.AddVert({world[i * 2] * scale, world[i * 2 + 1] * scale}, packed, corners[i]);
      triangle(base, base + 1, base + 2);
      triangle(base + 2, base + 3, base);
      continue;
    }
    const int count = attachment->VertexCount();
    // A mesh's uvs run from 0 to 1 across its sprite and are mapped into the sprite's part of the
    // page. With uv.x 0.25 and uv.z 0.5, a local x of 0.5 becomes 0.375.
    for (int i = 0; i < count; ++i) {
      const Vector2 local{attachment->uvs[i * 2], attachment->uvs[i * 2 + 1]};
      builder.AddVert({world[i * 2] * scale, world[i * 2 + 1] * scale}, packed,
                      {uv.x + local.x * (uv.z - uv.x), uv.y + local.y * (uv.w - uv.y)});
    }
    // Comparing t + 2 leaves out an incomplete last triple and copes with an empty list, where
    // size() - 2 would wrap round.
    for (size_t t = 0; t + 2 < attachment->triangles.size(); t += 3)
      triangle(base + attachment->triangles[t], base + attachment->triangles[t + 1],
               base + attachment->triangles[t + 2]);
  }
  return texture;
}

// Null data unloads the skeleton. An unknown skin is only logged, and the skeleton stays loaded.
void SkeletonRenderer::Initialize(std::shared_ptr<const SkeletonData> data, SpriteLookup sprites,
                                  std::string_view skin) {
  instance_ = data ? std::make_unique<SkeletonInstance>(std::move(data), std::move(sprites)) : nullptr;
  if (!instance_) return;
  if (!skin.empty() && !instance_->skeleton().SetSkin(skin))
    Log::Error("skeleton \"" + instance_->data()->name + "\": no skin \"" + std::string(skin) + "\"");
  // Gives the bones world positions before the first Update, so BoneWorldPosition can be asked
  // straight away.
  instance_->skeleton().UpdateWorldTransform();
}

void SkeletonRenderer::Awake() { EnsureLoaded(); }

// With no asset set it returns false without logging. A failed read leaves instance_ null, so a
// later call tries again.
bool SkeletonRenderer::EnsureLoaded() {
  if (instance_) return true;
  if (!skeletonDataAsset) return false;
  return SetSkeletonJson(skeletonDataAsset->text(), skeletonDataAsset->entryName());
}

bool SkeletonRenderer::SetSkeletonJson(const std::string& json, const std::string& fileName) {
  try {
    // The text is parsed before Initialize is entered, so a read error leaves the earlier skeleton
    // in place.
    Initialize(ReadSkeletonData(json, fileName), atlasSprites, initialSkinName);
    return true;
  } catch (const SkeletonDataError& e) {
    Log::Error(e.what());
    return false;
  }
}

void SkeletonRenderer::SetMaterialFloat(std::string_view name, float value) {
  // A copy of its own, so renderers sharing the original keep their value.
  material = material ? material->Copy() : std::make_shared<Material>("skeleton", "skeleton", nlohmann::json::object());
  material->SetFloat(name, value);
  // Kept apart from the material because UpdateMesh multiplies it into the vertex colours: a color
  // alpha of 0.8 with "_Alpha" at 0.5 draws at 0.4.
  if (name == "_Alpha") alpha_ = value;
}

std::optional<float> SkeletonRenderer::GetMaterialFloat(std::string_view name) const {
  return material ? material->GetFloat(name) : std::nullopt;
}

// Empty when nothing is loaded or the bone is unknown. At a meshScale of 0.01, a bone at x 250
// lies at 2.5 before the object's transform.
std::optional<Vector3> SkeletonRenderer::BoneWorldPosition(std::string_view name) const {
  if (!instance_) return std::nullopt;
  const Bone* bone = instance_->skeleton().FindBone(name);
  if (!bone) return std::nullopt;
  return transform().TransformPoint({bone->worldX * meshScale, bone->worldY * meshScale, 0});
}

void SkeletonRenderer::Update() {
  if (instance_) instance_->Advance(static_cast<float>(Time::deltaTime()));
}

// Also refreshes texture_, so mainTexture() answers for the mesh built last. The mesh remains
// owned by the renderer.
const Mesh* SkeletonRenderer::UpdateMesh() {
  MeshBuilder builder(mesh_);
  Color tint = color;
  tint.a *= alpha_;
  texture_ = instance_ ? instance_->BuildMesh(builder, meshScale, tint) : nullptr;
  return &mesh_;
}

// The instance made here mainly carries the data to Reinitialize, which replaces it. sprites is
// copied first and moved second, since both the instance and later rebuilds need it.
void UISkeleton::Initialize(std::shared_ptr<const SkeletonData> data, SpriteLookup sprites) {
  instance_ = data ? std::make_unique<SkeletonInstance>(std::move(data), sprites) : nullptr;
  sprites_ = std::move(sprites);
  Reinitialize();
}

void UISkeleton::Reinitialize() {
  if (!instance_) return;
  // The old instance lives until the new one is built, so its data can be read here. Pointers got
  // earlier from skeleton() or state() are invalid afterwards.
  instance_ = std::make_unique<SkeletonInstance>(instance_->data(), sprites_);
  if (!initialSkinName.empty() && !instance_->skeleton().SetSkin(initialSkinName))
    Log::Error("skeleton \"" + instance_->data()->name + "\": no skin \"" + initialSkinName + "\"");
  instance_->skeleton().SetSlotsToSetupPose();
  instance_->skeleton().UpdateWorldTransform();
  ++poses_;
  SetVerticesDirty();
}

void UISkeleton::Update() {
  if (!instance_) return;
  instance_->Advance(static_cast<float>(Time::deltaTime()));
  ++poses_;
  SetVerticesDirty();
}

// The pose count makes consecutive poses of one instance describe themselves differently. The
// remainder keeps it in the range where a float holds every whole number; beyond 16777216
// neighbouring counts would merge.
void UISkeleton::DescribeMesh(MeshInputs& inputs) const {
  inputs.source = instance_.get();
  inputs.values[0] = static_cast<float>(poses_ % 1000000);
}

// The rectangle is ignored: the skeleton is drawn at its own size, one skeleton unit to one canvas
// unit.
void UISkeleton::OnPopulateMesh(MeshBuilder& builder, const Rect&) {
  texture_ = instance_ ? instance_->BuildMesh(builder, 1.0f, color) : nullptr;
}

// Without a renderer set, takes the nearest one, starting at its own object and going up through
// the parents, and keeps it. Only the position is written, and an unknown bone leaves the object
// where it is.
void BoneFollower::LateUpdate() {
  if (!skeletonRenderer) {
    for (Transform* at = &transform(); at && !skeletonRenderer; at = at->parent())
      skeletonRenderer = at->sceneObject().GetComponent<SkeletonRenderer>();
  }
  if (!skeletonRenderer) return;
  if (auto position = skeletonRenderer->BoneWorldPosition(boneName)) transform().SetPosition(*position);
}

void RegisterSkeletonComponents() {
  // Naming an inherited member gives a pointer to a member of the base class. The typed locals
  // convert it to one of the registered class, as with color below.
  int SkeletonRenderer::*sortingLayerID = &SkeletonRenderer::sortingLayerID;
  int SkeletonRenderer::*sortingOrder = &SkeletonRenderer::sortingOrder;
  ComponentRegistry::Register<SkeletonRenderer>("SkeletonRenderer")
      .Field("sortingLayerID", sortingLayerID)
      .Field("sortingOrder", sortingOrder)
      .Field("meshScale", &SkeletonRenderer::meshScale)
      .Field("color", &SkeletonRenderer::color)
      .Field("skeletonDataAsset", &SkeletonRenderer::skeletonDataAsset)
      .Field("initialSkinName", &SkeletonRenderer::initialSkinName);
  Color UISkeleton::*color = &UISkeleton::color;
  ComponentRegistry::Register<UISkeleton>("UISkeleton")
      .Field("color", color)
      .Field("initialSkinName", &UISkeleton::initialSkinName);
  ComponentRegistry::Register<BoneFollower>("BoneFollower").Field("boneName", &BoneFollower::boneName);
}

}  // namespace skiff::engine::skeleton
