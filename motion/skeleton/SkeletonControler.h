// The components scripts drive skeletal characters with: SkeletonControler for a character in
// the world (on a SkeletonRenderer), UISkeletonControler for one on a canvas (on a UISkeleton),
// and their shared base RendererSortingOrder, which applies a stored sorting order.
//
// PlayAnim remembers its completion handler; a second PlayAnim before the first completion
// takes the first handler off the state's completion event, so the earlier callback never fires
// for later completions. A missing animation leaves both the playing one and its handler.
#pragma once

#include <map>
#include <string>

#include "engine/Callback.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/lua/LuaRef.h"
#include "engine/skeleton/AnimationState.h"

namespace skiff::engine {
class BoxCollider;
class Renderer;
class SpriteRenderer;
class Transform;
namespace skeleton {
class SkeletonRenderer;
class UISkeleton;
}  // namespace skeleton
}  // namespace skiff::engine

namespace skiff {

class LuaBehaviour;

enum class SCType : std::int32_t {
  Chariot = 0,
  Hero = 1,
  Monster = 2,
  Summoned = 3,
  Drop = 4,
  DropItem = 5,
  SpriteHero = 6
};

class RendererSortingOrder : public engine::Component {
 public:
  int sortingOrder = 0;

  void Awake() override;
  // Sets the renderer's order (sortingOrder itself is left as it is).
  virtual void SetSortingOrder(int order);

 protected:
  engine::Ref<engine::Renderer> meshRenderer;
};

// The completion handler's shape: the state's completion event passes the entry.
using SkeletonCompletion = Callback<engine::skeleton::TrackEntry&>;

// Sets up PlayAnim's completion handler on `state`, removing the one `remembered` holds.
void PlayWithCallback(engine::skeleton::AnimationState& state, SkeletonCompletion& remembered, Callback<> callback);

class SkeletonControler : public RendererSortingOrder {
 public:
  SCType type = SCType::Chariot;
  engine::Ref<engine::BoxCollider> boxCollider;
  engine::Ref<LuaBehaviour> luaBehaviour;
  engine::Ref<engine::SpriteRenderer> starRender;
  SkeletonCompletion animCallBack;
  engine::Ref<engine::skeleton::SkeletonRenderer> skeletonAnimation;
  engine::Ref<engine::Transform> Tran;
  int _direct = 0;
  float _animSpeed = 1;
  bool _flip = false;
  std::map<std::string, engine::Ref<engine::Transform>> boneTranDict;
  engine::Ref<engine::skeleton::SkeletonRenderer> attachParent;
  std::string attachSlotName;
  engine::Vector3 pos;
  engine::Vector2 bpos;

  void Awake() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

  engine::lua::LuaTable GetLuaTable() const;
  void SetStarRender(const std::string& name, float scale);
  void EnableBoxCollider(bool enable);
  void SetMix();
  void SetSortingOrder(int order) override;
  int GetSortingOrder() const;
  void SetSize(float size);
  void SetAlpha(float alpha);
  void SetDirection(int dir);
  void SetFlipX(int flipX);
  void SetPosition(engine::Vector3 position);
  void SetPosition(float x, float y, float z);
  void SetWorldPosition(engine::Vector3 position);
  void SetParent(engine::Transform* parent);
  void SetAttachment(const std::string& name, const std::string& attachment);
  void PlayAnim(const std::string& animName, bool loop, Callback<> callback);
  void ChangeAnimSpeed(float newSpeed);
  void Stop();
  void Pause(bool pause);
  void SetSkin(int skinIndex);
  void SetSkin(const std::string& skinName);
  void AttachToOther(engine::Transform* tran, const std::string& name);
  void SetAttachBonePosition();
  engine::Transform* GetBoneTran(const std::string& name);

 private:
  engine::skeleton::AnimationState* State() const;
  engine::skeleton::Skeleton* SkeletonOf() const;
};

class UISkeletonControler : public engine::Component {
 public:
  engine::Ref<engine::skeleton::UISkeleton> skeletonGraphic;
  SkeletonCompletion animCallBack;

  void Awake() override;
  void OnDestroy() override;
  void SetAttachment(const std::string& name, const std::string& attachment);
  void PlayAnim(const std::string& animName, bool loop, Callback<> callback);
  void SetSkinName(const std::string& skinName);
};

// Registers the three components (and the engine's skeleton components) for templates.
void RegisterSkeletonControlers();

}  // namespace skiff
