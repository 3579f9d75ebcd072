/*
 * Sets up the backdrop when its components start and keeps its decorations moving. Awake prepares
 * the layers at once and requests an instance for each slot; the instances arrive later through a
 * callback, which attaches them, plays them and starts their repeat timers. Scaling the root is
 * separate work, done once in the first Update of SceneControl.
 */
#include "assets/scene/SceneBack.h"

#include <nlohmann/json.hpp>

#include "assets/ResourcesMgr.h"
#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/bundle/Assets.h"
#include "engine/skeleton/components/SkeletonComponents.h"
#include "engine/ui/Screen.h"
#include "engine/ui/SpriteRenderer.h"
#include "util/TimeTask.h"

namespace skiff {

// Records hold values only: their object references (the layer's renderer, the slot's anchor)
// are set by code until the record codec resolves paths.
void SceneBackLayer::Fields(engine::RecordFields<SceneBackLayer>& f) {
  f.Field("speed", &SceneBackLayer::speed).Field("orderLayer", &SceneBackLayer::orderLayer);
}

void SceneSlot::Fields(engine::RecordFields<SceneSlot>& f) {
  f.Field("time", &SceneSlot::time).Field("skeletonName", &SceneSlot::skeletonName);
}

// Does nothing while the slot has no skeleton or the skeleton has no state. The animation does not
// loop; the timer set in CreateSlot repeats it.
void SceneSlot::Play() {
  if (auto* state = skeletonAnimation ? skeletonAnimation->state() : nullptr)
    state->SetAnimation(0, "butterfly", false);
}

void SceneBackMgr::Awake() {
  for (auto& layer : layerList) {
    if (!layer.spriteRenderer) continue;
    // Its own copy, so layers sharing a material scroll at their own speeds.
    auto& material = layer.spriteRenderer->material;
    // A renderer without a material gets a new one, so the speed below always has a material to go
    // to.
    material =
        material ? material->Copy() : std::make_shared<engine::Material>("layer", "sprite", nlohmann::json::object());
    material->SetFloat("_Speed", layer.speed);
    layer.spriteRenderer->sortingOrder = layer.orderLayer;
  }
  for (size_t i = 0; i < slotList.size(); ++i) CreateSlot(i);
}

// The callbacks hold a Ref and an index instead of a reference to the slot, since the component
// may be destroyed, or the list changed, before they run. A slot that already has its skeleton is
// left alone.
void SceneBackMgr::CreateSlot(size_t index) {
  if (slotList[index].skeletonAnimation) return;
  engine::Ref<SceneBackMgr> self(this);
  ResourcesMgr::InstantiateSceneObjectAsync(
      slotList[index].skeletonName,
      ResourcesMgr::SceneObjectCallback::FromFunction([self, index](engine::SceneObject* made) {
        // With no instance the slot stays empty and gets no timer.
        if (!made) return;
        if (!self || index >= self->slotList.size()) {
          engine::Destroy(made);  // the backdrop went while the instance loaded
          return;
        }
        SceneSlot& slot = self->slotList[index];
        made->transform().SetParent(slot.slot.get(), false);
        // Position and scale are reset after parenting, so the instance sits exactly on its anchor
        // whatever offset it was saved with.
        made->transform().SetLocalPosition({});
        made->transform().SetLocalScale({1, 1, 1});
        slot.skeletonAnimation = made->GetComponent<engine::skeleton::SkeletonRenderer>();
        slot.Play();
        // Each tick checks the component and the index again, because the timer may fire after
        // either has gone.
        TimeTask::InvokeRepeating(slot.skeletonName, Action::FromFunction([self, index] {
                                    if (self && index < self->slotList.size()) self->slotList[index].Play();
                                  }),
                                  slot.time, true, 0);
      }));
}

// Later changes of the camera or screen height have no effect, as the flag lets only the first
// call through.
void SceneControl::Update() {
  if (scaled_) return;
  scaled_ = true;
  // The test below is written as "not greater than" so that it catches a negative height and NaN
  // as well as 0.
  float height = cameraHeightSize ? cameraHeightSize() : 0.0f;
  // A zero height would collapse the backdrop to a point.
  if (!(height > 0.0f)) height = static_cast<float>(engine::Screen::height()) / 100.0f;
  // A screen 1920 high without a camera height gives 19.2 / 10.8, a scale of about 1.78; one 1080
  // high gives 1. originalHeight must not be 0. Any Scale set beforehand is overwritten here.
  Scale = height / originalHeight;
  transform().SetLocalScale({Scale, Scale, Scale});
}

void RegisterSceneBackComponents() {
  engine::ComponentRegistry::Register<SceneBackMgr>("SceneBackMgr")
      .Field("layerList", &SceneBackMgr::layerList)
      .Field("slotList", &SceneBackMgr::slotList);
  engine::ComponentRegistry::Register<SceneControl>("SceneControl")
      .Field("fullScreenTran", &SceneControl::fullScreenTran)
      .Field("originalHeight", &SceneControl::originalHeight)
      .Field("Scale", &SceneControl::Scale);
  engine::ComponentRegistry::Register<SceneInfo>("SceneInfo")
      .Field("actor", &SceneInfo::actor)
      .Field("monster", &SceneInfo::monster)
      .Field("mainTown", &SceneInfo::mainTown)
      .Field("townSlotList", &SceneInfo::townSlotList);
}

}  // namespace skiff
