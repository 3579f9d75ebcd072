// The backdrop scene's components: SceneBackMgr gives scrolling sprite layers their speed and
// order and fills decoration slots with skeletons replayed on a timer; SceneControl scales the
// backdrop root to the camera's height; SceneInfo holds the anchors Lua looks up.
//
// The camera height comes through SceneControl::cameraHeightSize: the camera rig lives in a
// higher layer, so start-up points it at the rig's cameraHeightSize. Unset, or with no rig to
// ask (a height of 0), the screen's height / 100 (the rig's own formula) stands in.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "engine/Component.h"
#include "engine/Record.h"
#include "engine/Ref.h"

namespace skiff::engine {
class SpriteRenderer;
class Transform;
namespace skeleton {
class SkeletonRenderer;
}
}  // namespace skiff::engine

namespace skiff {

struct SceneBackLayer {
  engine::Ref<engine::SpriteRenderer> spriteRenderer;
  float speed = 0;
  int orderLayer = 0;
  static void Fields(engine::RecordFields<SceneBackLayer>& f);
};

struct SceneSlot {
  engine::Ref<engine::Transform> slot;
  float time = 0;
  std::string skeletonName;
  engine::Ref<engine::skeleton::SkeletonRenderer> skeletonAnimation;
  static void Fields(engine::RecordFields<SceneSlot>& f);
  // Sets "butterfly" on track 0, once, when the slot has its skeleton.
  void Play();
};

class SceneBackMgr : public engine::Component {
 public:
  std::vector<SceneBackLayer> layerList;
  std::vector<SceneSlot> slotList;
  void Awake() override;

 private:
  void CreateSlot(size_t index);
};

class SceneControl : public Singleton<SceneControl> {
 public:
  engine::Ref<engine::Transform> fullScreenTran;
  float originalHeight = 10.8f;
  float Scale = 1;
  // The main camera rig's height in world units; 0 or unset: the screen's height / 100.
  static inline std::function<float()> cameraHeightSize;

  engine::Transform* FullScreen() const { return fullScreenTran.get(); }
  void Update() override;

 private:
  bool scaled_ = false;
};

class SceneInfo : public engine::Component {
 public:
  engine::Ref<engine::Transform> actor, monster, mainTown;
  std::vector<engine::Ref<engine::Transform>> townSlotList;
};

void RegisterSceneBackComponents();

}  // namespace skiff
