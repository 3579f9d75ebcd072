/*
 * Lets scripts drive a skeleton character, in the scene or in the UI: animation with a completion
 * callback, skin, attachments, and for scene characters also speed, facing, draw order and bone
 * followers. Both controllers find their skeleton in Awake and remove themselves if there is none.
 * PlayAnim starts the track and passes the callback to PlayWithCallback, which keeps one
 * subscribed handler per controller in animCallBack. That handler points back into the controller,
 * so OnDestroy has to unsubscribe it.
 */
#include "motion/skeleton/SkeletonControler.h"

#include "assets/AtlasMgr.h"
#include "engine/Log.h"
#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/skeleton/components/SkeletonComponents.h"
#include "engine/ui/SpriteRenderer.h"
#include "lua/LuaBehaviour.h"
#include "lua/LuaVectorEx.h"

namespace skiff {

using engine::skeleton::AnimationState;
using engine::skeleton::SkeletonRenderer;
using engine::skeleton::TrackEntry;
using engine::skeleton::UISkeleton;

void RendererSortingOrder::Awake() {
  meshRenderer = sceneObject().GetComponent<engine::Renderer>();
  // Needs the renderer found on the line above; without one the order is not applied.
  SetSortingOrder(sortingOrder);
}

// Writes to the renderer alone; the sortingOrder field keeps the value that Awake applied.
void RendererSortingOrder::SetSortingOrder(int order) {
  if (meshRenderer) meshRenderer->sortingOrder = order;
}

// Calls the callback once, at the next completion, even when the animation loops. The handler
// stores the address of `remembered`, so that variable must stay in place for as long as the
// handler is subscribed.
void PlayWithCallback(AnimationState& state, SkeletonCompletion& remembered, Callback<> callback) {
  // The handler being replaced goes first: left subscribed, its callback would fire again at
  // every later completion.
  if (remembered) state.Completed.Remove(remembered);
  auto* slot = &remembered;
  auto* events = &state.Completed;
  remembered = SkeletonCompletion::FromFunction([slot, events, callback](TrackEntry&) {
    const SkeletonCompletion current = *slot;  // keeps this handler alive through the call
    if (current) events->Remove(current);
    *slot = nullptr;
    // Runs last, after the slot is cleared: the callback may start another animation, and clearing
    // afterwards would lose the handler that call has just stored.
    callback();
  });
  state.Completed.Add(remembered);
}

// ---------------------------------------------------------------- SkeletonControler

void SkeletonControler::Awake() {
  RendererSortingOrder::Awake();
  if (!skeletonAnimation) skeletonAnimation = sceneObject().GetComponent<SkeletonRenderer>();
  if (!skeletonAnimation) {
    engine::Log::Error("SkeletonControler on \"" + sceneObject().name() + "\": no skeleton on the object, removed");
    // Tran stays unset on this path, and the other methods check for a missing skeleton
    // themselves.
    engine::Destroy(this);
    return;
  }
  Tran = &transform();
}

// Null without a skeleton component, so callers test the result before using it.
AnimationState* SkeletonControler::State() const { return skeletonAnimation ? skeletonAnimation->state() : nullptr; }
engine::skeleton::Skeleton* SkeletonControler::SkeletonOf() const {
  return skeletonAnimation ? skeletonAnimation->skeleton() : nullptr;
}

void SkeletonControler::Update() {
  // Followers sit on their bones; a missing bone puts one on the character, no skeleton at the origin.
  for (auto& [bone, follower] : boneTranDict) {
    // A follower that has been destroyed is skipped; GetBoneTran makes a new one when asked for
    // that bone again.
    if (!follower) continue;
    if (!skeletonAnimation) {
      follower->SetPosition({});
    } else if (auto position = skeletonAnimation->BoneWorldPosition(bone)) {
      follower->SetPosition(*position);
    } else {
      follower->SetPosition(transform().position());
    }
  }
}

void SkeletonControler::LateUpdate() {
  if (attachParent) SetAttachBonePosition();
}

void SkeletonControler::OnDestroy() {
  // The state can outlive this component, and the handler would then write to a destroyed
  // animCallBack.
  if (auto* state = State(); state && animCallBack) state->Completed.Remove(animCallBack);
  animCallBack = nullptr;
}

engine::lua::LuaTable SkeletonControler::GetLuaTable() const {
  return luaBehaviour ? luaBehaviour->GetLuaTable() : engine::lua::LuaTable();
}

// The badge object is made on the first call, one step above the character in draw order and on
// its sorting layer. Later calls change just the sprite, so their scale has no effect.
void SkeletonControler::SetStarRender(const std::string& name, float scale) {
  if (!starRender) {
    auto* badge = engine::SceneObject::Create("HeroRank", &sceneObject());
    badge->SetLayer(sceneObject().layer());
    badge->transform().SetLocalScale({scale, scale, scale});
    starRender = badge->AddComponent<engine::SpriteRenderer>();
    starRender->sortingOrder = GetSortingOrder() + 1;
    if (meshRenderer) starRender->sortingLayerID = meshRenderer->sortingLayerID;
  }
  AtlasMgr::SetAtlasSprite(starRender.get(), name);
}

void SkeletonControler::EnableBoxCollider(bool enable) {
  if (boxCollider) boxCollider->SetEnabled(enable);
}

// Pairs are ordered, which is why atk to idle and idle to atk are given separately. Those two
// blend over 0.5; the pairs with death get 0 and switch at once.
void SkeletonControler::SetMix() {
  auto* state = State();
  if (!state) return;
  state->SetMix("atk", "idle", 0.5f);
  state->SetMix("idle", "atk", 0.5f);
  state->SetMix("death", "move", 0);
  state->SetMix("death", "idle", 0);
  state->SetMix("move", "death", 0);
}

// Keeps the badge one above the character: order 7 puts the badge at 8.
void SkeletonControler::SetSortingOrder(int order) {
  RendererSortingOrder::SetSortingOrder(order);
  if (starRender) starRender->sortingOrder = order + 1;
}

// Reads the renderer, not the stored field, so it reflects the last order set; 0 without a
// renderer.
int SkeletonControler::GetSortingOrder() const { return meshRenderer ? meshRenderer->sortingOrder : 0; }

void SkeletonControler::SetSize(float size) { transform().SetLocalScale({size, size, size}); }

void SkeletonControler::SetAlpha(float alpha) {
  if (skeletonAnimation) skeletonAnimation->SetMaterialFloat("_Alpha", alpha);
}

// Directions above 5 reuse the mirrored art of the opposite side: 6 becomes 4, 7 becomes 3 and 9
// becomes 1, with scaleX at -1. _direct holds the reduced number, so _flip is needed to tell 6
// from 4.
void SkeletonControler::SetDirection(int dir) {
  _flip = dir > 5;
  if (_flip) dir = 10 - dir;
  if (auto* skeleton = SkeletonOf()) skeleton->scaleX = _flip ? -1.0f : 1.0f;
  _direct = dir;
}

// The number is the horizontal scale itself, so pass 1 or -1 and not a yes/no value. _flip and
// _direct are not updated, and the next SetDirection overwrites the scale.
void SkeletonControler::SetFlipX(int flipX) {
  if (auto* skeleton = SkeletonOf()) skeleton->scaleX = static_cast<float>(flipX);
}

// Both SetPosition forms are relative to the parent; SetWorldPosition is not.
void SkeletonControler::SetPosition(engine::Vector3 position) { transform().SetLocalPosition(position); }
void SkeletonControler::SetPosition(float x, float y, float z) { LuaVectorEx::SetLocalPosition(transform(), x, y, z); }
void SkeletonControler::SetWorldPosition(engine::Vector3 position) { transform().SetPosition(position); }
void SkeletonControler::SetParent(engine::Transform* parent) { transform().SetParent(parent, true); }

void SkeletonControler::SetAttachment(const std::string& name, const std::string& attachment) {
  if (auto* skeleton = SkeletonOf()) skeleton->SetAttachment(name, attachment);
}

void SkeletonControler::PlayAnim(const std::string& animName, bool loop, Callback<> callback) {
  auto* state = State();
  // If the animation cannot be set, the new callback is dropped and the earlier one stays
  // subscribed.
  if (!state || !state->SetAnimation(0, animName, loop)) return;
  // Restores the chosen speed, so playing also ends an earlier Stop or Pause.
  state->timeScale = _animSpeed;
  PlayWithCallback(*state, animCallBack, std::move(callback));
}

// The speed is remembered even without a state and used by the next PlayAnim. On a paused
// character it takes effect at once, which sets it moving again.
void SkeletonControler::ChangeAnimSpeed(float newSpeed) {
  _animSpeed = newSpeed;
  if (auto* state = State()) state->timeScale = newSpeed;
}

// Freezes the current pose without clearing the track or the callback; Pause(false) resumes from
// there.
void SkeletonControler::Stop() {
  if (auto* state = State()) state->timeScale = 0;
}

void SkeletonControler::Pause(bool pause) {
  if (auto* state = State()) state->timeScale = pause ? 0 : _animSpeed;
}

// Skins may be named by number: 3 selects the skin called "3".
void SkeletonControler::SetSkin(int skinIndex) { SetSkin(std::to_string(skinIndex)); }

void SkeletonControler::SetSkin(const std::string& skinName) {
  auto* skeleton = SkeletonOf();
  if (skeleton && !skeleton->SetSkin(skinName))
    engine::Log::Error("SkeletonControler on \"" + sceneObject().name() + "\": no skin \"" + skinName + "\"");
}

void SkeletonControler::AttachToOther(engine::Transform* tran, const std::string& name) {
  sceneObject().SetActive(true);
  transform().SetParent(tran, true);
  // A null target, or one without a skeleton, clears attachParent, and LateUpdate then stops
  // moving this object.
  attachParent = tran ? tran->sceneObject().GetComponent<SkeletonRenderer>() : nullptr;
  attachSlotName = name;
}

void SkeletonControler::SetAttachBonePosition() {
  if (!attachParent || !attachParent->skeleton()) return;
  // Despite the field's name, the text is looked up as a bone. A missing bone leaves the last
  // position in place.
  const auto* bone = attachParent->skeleton()->FindBone(attachSlotName);
  if (!bone) return;
  // Bone coordinates are in skeleton units, and meshScale brings them to the parent's local space:
  // 200 at a scale of 0.01 becomes 2. This holds while the object is a direct child of the
  // attached skeleton, as AttachToOther makes it.
  bpos = {bone->worldX * attachParent->meshScale, bone->worldY * attachParent->meshScale};
  pos = {bpos.x, bpos.y, 0};
  transform().SetLocalPosition(pos);
}

// Returns the same follower for repeated calls with a name. A new one sits at the character's
// origin until the next Update moves it to the bone; the name is not checked here.
engine::Transform* SkeletonControler::GetBoneTran(const std::string& name) {
  if (auto it = boneTranDict.find(name); it != boneTranDict.end() && it->second) return it->second.get();
  auto* follower = engine::SceneObject::Create(name, &sceneObject());
  follower->transform().SetLocalPosition({});
  boneTranDict[name] = &follower->transform();
  return &follower->transform();
}

// ---------------------------------------------------------------- UISkeletonControler

void UISkeletonControler::Awake() {
  if (!skeletonGraphic) skeletonGraphic = sceneObject().GetComponent<UISkeleton>();
  if (!skeletonGraphic) {
    engine::Log::Error("UISkeletonControler on \"" + sceneObject().name() +
                       "\": no UI skeleton on the object, removed");
    engine::Destroy(this);
  }
}

void UISkeletonControler::OnDestroy() {
  if (auto* state = skeletonGraphic ? skeletonGraphic->state() : nullptr; state && animCallBack)
    state->Completed.Remove(animCallBack);
  animCallBack = nullptr;
}

void UISkeletonControler::SetAttachment(const std::string& name, const std::string& attachment) {
  if (auto* skeleton = skeletonGraphic ? skeletonGraphic->skeleton() : nullptr)
    skeleton->SetAttachment(name, attachment);
}

// Unlike the scene version, this leaves the state's timeScale as it is.
void UISkeletonControler::PlayAnim(const std::string& animName, bool loop, Callback<> callback) {
  auto* state = skeletonGraphic ? skeletonGraphic->state() : nullptr;
  if (!state || !state->SetAnimation(0, animName, loop)) return;
  PlayWithCallback(*state, animCallBack, std::move(callback));
}

void UISkeletonControler::SetSkinName(const std::string& skinName) {
  if (!skeletonGraphic) return;
  // The state is rebuilt, so the remembered handler has nothing left to listen to.
  animCallBack = nullptr;
  // The name has to be in place before the rebuild. A callback still waiting from an earlier
  // PlayAnim is dropped and will not be called.
  skeletonGraphic->initialSkinName = skinName;
  skeletonGraphic->Reinitialize();
}

void RegisterSkeletonControlers() {
  engine::skeleton::RegisterSkeletonComponents();
  // Skeletons of the content draw the sprites the atlas table names.
  SkeletonRenderer::atlasSprites = [](std::string_view name) { return AtlasMgr::LoadSprite(std::string(name)); };
  engine::ComponentRegistry::Register<RendererSortingOrder>("RendererSortingOrder")
      .Field("sortingOrder", &RendererSortingOrder::sortingOrder);
  // The member is inherited, so its address has the base class's pointer type; this variable
  // converts it to the derived type being registered.
  int SkeletonControler::*sortingOrder = &SkeletonControler::sortingOrder;
  engine::ComponentRegistry::Register<SkeletonControler>("SkeletonControler")
      .Field("sortingOrder", sortingOrder)
      .Field("type", &SkeletonControler::type);
  engine::ComponentRegistry::Register<UISkeletonControler>("UISkeletonControler");
}

}  // namespace skiff
