// One posed instance of a SkeletonData: bones with a local pose and a world transform, slots
// with their current attachment and colour, a drawing order and a skin.
//
// Animations write the local pose; UpdateWorldTransform then composes each bone's local
// transform with its parent's, parents first, as 2D affine matrices. The skeleton's own
// position and scale (scaleX = -1 mirrors it) is the parent of the roots.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/skeleton/SkeletonData.h"

namespace skiff::engine::skeleton {

struct Bone {
  const BoneData* data = nullptr;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
  // World transform: world point = (a * lx + b * ly + worldX, c * lx + d * ly + worldY).
  float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
  void SetToSetupPose();
  Vector2 LocalToWorld(Vector2 local) const {
    return {a * local.x + b * local.y + worldX, c * local.x + d * local.y + worldY};
  }
  // The world rotation of the bone's x axis in degrees.
  float WorldRotationX() const;
};

struct Slot {
  const SlotData* data = nullptr;
  const Attachment* attachment = nullptr;
  std::string attachmentName;
  Color color = Color::white();
};

class Skeleton {
 public:
  explicit Skeleton(std::shared_ptr<const SkeletonData> data);

  const SkeletonData& Data() const { return *data_; }
  std::vector<Bone>& Bones() { return bones_; }
  const std::vector<Bone>& Bones() const { return bones_; }
  std::vector<Slot>& Slots() { return slots_; }
  const std::vector<Slot>& Slots() const { return slots_; }
  // Slot indices in drawing order, first drawn first.
  std::vector<int>& DrawOrder() { return drawOrder_; }
  const std::vector<int>& DrawOrder() const { return drawOrder_; }

  Bone* FindBone(std::string_view name);
  Slot* FindSlot(std::string_view name);

  void SetToSetupPose();
  void SetBonesToSetupPose();
  void SetSlotsToSetupPose();
  void UpdateWorldTransform();

  // The skin by name ("" or "default" for the default skin); false for an unknown one. Slots
  // showing an attachment take the new skin's attachment of that name where it has one.
  bool SetSkin(std::string_view name);
  const Skin* CurrentSkin() const { return skin_; }
  // Looks in the current skin, then the default skin.
  const Attachment* GetAttachment(int slot, const std::string& name) const;
  // Shows `attachment` (empty: nothing) on the slot; false for an unknown slot or attachment.
  bool SetAttachment(std::string_view slot, std::string_view attachment);
  void SetSlotAttachment(Slot& slot, const std::string& name);

  // A region's four corners (bottom-left, bottom-right, top-right, top-left) or a mesh's
  // vertices in world space, as x, y pairs.
  std::vector<float> WorldVertices(const Slot& slot) const;

  float x = 0, y = 0, scaleX = 1, scaleY = 1;

 private:
  std::shared_ptr<const SkeletonData> data_;
  std::vector<Bone> bones_;
  std::vector<Slot> slots_;
  std::vector<int> drawOrder_;
  const Skin* skin_ = nullptr;
};

}  // namespace skiff::engine::skeleton
