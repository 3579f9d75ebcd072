// The records cross as host objects (a list element read from a component is the component's
// own); scripts make new ones with New. A slot's skeleton component stays inside: scripts reach
// the slot's instance through its transform.
#include "assets/scene/wrap_scene.h"

#include "assets/scene/SceneBack.h"
#include "engine/Transform.h"
#include "engine/lua/Lua.h"
#include "engine/ui/SpriteRenderer.h"

namespace skiff {

using namespace engine::lua;

void BindScene(LuaState& s) {
  BindClass<SceneBackLayer>(s, "SceneBackLayer")
      .Static(
          "New", [] { return SceneBackLayer{}; }, Params{})
      .Field("spriteRenderer", &SceneBackLayer::spriteRenderer)
      .Field("speed", &SceneBackLayer::speed)
      .Field("orderLayer", &SceneBackLayer::orderLayer);
  BindClass<SceneSlot>(s, "SceneSlot")
      .Static(
          "New", [] { return SceneSlot{}; }, Params{})
      .Field("slot", &SceneSlot::slot)
      .Field("time", &SceneSlot::time)
      .Field("skeletonName", &SceneSlot::skeletonName)
      .Method("Play", &SceneSlot::Play, Params{});
  BindClass<SceneBackMgr>(s, "SceneBackMgr")
      .Base<engine::Component>()
      .Field("layerList", &SceneBackMgr::layerList)
      .Field("slotList", &SceneBackMgr::slotList);
  BindClass<SceneControl>(s, "SceneControl")
      .Base<engine::Component>()
      .StaticProperty("Instance", [] { return SceneControl::Instance(); })
      .Property("FullScreen", [](const SceneControl& c) { return c.FullScreen(); })
      .Field("originalHeight", &SceneControl::originalHeight)
      .Field("Scale", &SceneControl::Scale);
  BindClass<SceneInfo>(s, "SceneInfo")
      .Base<engine::Component>()
      .Field("actor", &SceneInfo::actor)
      .Field("monster", &SceneInfo::monster)
      .Field("mainTown", &SceneInfo::mainTown)
      .Field("townSlotList", &SceneInfo::townSlotList);
}

}  // namespace skiff
