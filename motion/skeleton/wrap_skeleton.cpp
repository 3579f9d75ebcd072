// SCType crosses as integers; the controllers' Lua callbacks are completion callbacks without
// arguments. The engine components get the few members scripts and tests set them up with.
#include "motion/skeleton/wrap_skeleton.h"

#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/lua/Lua.h"
#include "engine/physics/Collider.h"
#include "engine/skeleton/components/SkeletonComponents.h"
#include "engine/ui/SpriteRenderer.h"
#include "lua/LuaBehaviour.h"
#include "motion/skeleton/SkeletonControler.h"

namespace skiff {

using namespace engine::lua;

// Publishes the skeletal character components to Lua by describing each class to the binder: its
// base, then its fields, properties and methods with their parameter names. A class is registered
// after the base it names whenever both are bound here, so RendererSortingOrder precedes
// SkeletonControler. Plain members are handed over as member pointers. Lambdas step in where a
// value has to change form, such as a Ref that crosses as a raw pointer, an enum that crosses as
// an int, or an exception that becomes a false result.
void BindSkeleton(LuaState& s) {
  using engine::Transform;
  using engine::Vector3;
  using engine::skeleton::SkeletonRenderer;
  using engine::skeleton::UISkeleton;
  // The numbers match what the type property of SkeletonControler reads and writes, so a script
  // can compare the two: Hero is 1 on both sides. A new enumerator has to be added here as well,
  // or scripts have no name for it.
  BindEnum<SCType>(s, "SCType",
                   {{"Chariot", SCType::Chariot},
                    {"Hero", SCType::Hero},
                    {"Monster", SCType::Monster},
                    {"Summoned", SCType::Summoned},
                    {"Drop", SCType::Drop},
                    {"DropItem", SCType::DropItem},
                    {"SpriteHero", SCType::SpriteHero}});

  // The setter takes the name by value and moves it in, so the component keeps its own string.
  // SetSkeletonJson needs no wrapper here, unlike the UISkeleton one below.
  BindClass<SkeletonRenderer>(s, "SkeletonRenderer")
      .Base<engine::Renderer>()
      .Method("SetSkeletonJson", &SkeletonRenderer::SetSkeletonJson, Params{"json", "fileName"})
      .Property(
          "initialSkinName", [](const SkeletonRenderer& r) { return r.initialSkinName; },
          [](SkeletonRenderer& r, std::string name) { r.initialSkinName = std::move(name); });
  BindClass<UISkeleton>(s, "UISkeleton")
      .Base<engine::Component>()
      .Property(
          "initialSkinName", [](const UISkeleton& g) { return g.initialSkinName; },
          [](UISkeleton& g, std::string name) { g.initialSkinName = std::move(name); })
      .Method(
          "SetSkeletonJson",
          [](UISkeleton& g, const std::string& json, const std::string& fileName) {
            // A SkeletonDataError stops here: its text is logged and the script receives false.
            // Other exception types are not caught and pass through to the binder.
            try {
              // Parsing comes first, so data that cannot be read throws before Initialize is
              // entered. The sprites come from the static atlasSprites of SkeletonRenderer, which
              // makes a canvas skeleton resolve its images the same way as that member provides
              // for world ones.
              g.Initialize(engine::skeleton::ReadSkeletonData(json, fileName), SkeletonRenderer::atlasSprites);
              return true;
            } catch (const engine::skeleton::SkeletonDataError& e) {
              engine::Log::Error(e.what());
              return false;
            }
          },
          Params{"json", "fileName"});

  using R = RendererSortingOrder;
  // SetSortingOrder is virtual, so a call through this base binding still runs the
  // SkeletonControler override. Writing sortingOrder only changes the stored number.
  BindClass<R>(s, "RendererSortingOrder")
      .Base<engine::Component>()
      .Field("sortingOrder", &R::sortingOrder)
      .Method("SetSortingOrder", &R::SetSortingOrder, Params{"order"});

  using C = SkeletonControler;
  // SetPosition and SetSkin are overloaded, so each pointer needs a static_cast to pick one
  // signature; without it the expression is ambiguous and does not compile. The type property
  // casts both ways, so writing 2 stores Monster and reads back as 2. The Ref members are exposed
  // through get(), which gives nil-able raw pointers to Lua and rebinds the Ref on assignment.
  BindClass<C>(s, "SkeletonControler")
      .Base<R>()
      .Property(
          "type", [](const C& c) { return static_cast<int>(c.type); },
          [](C& c, int type) { c.type = static_cast<SCType>(type); })
      .Property(
          "boxCollider", [](const C& c) { return c.boxCollider.get(); },
          [](C& c, engine::BoxCollider* collider) { c.boxCollider = collider; })
      .Property(
          "luaBehaviour", [](const C& c) { return c.luaBehaviour.get(); },
          [](C& c, LuaBehaviour* behaviour) { c.luaBehaviour = behaviour; })
      .Method("GetLuaTable", &C::GetLuaTable, Params{})
      .Method("SetStarRender", &C::SetStarRender, Params{"name", "scale"})
      .Method("EnableBoxCollider", &C::EnableBoxCollider, Params{"enable"})
      .Method("SetMix", &C::SetMix, Params{})
      .Method("SetSortingOrder", &C::SetSortingOrder, Params{"order"})
      .Method("GetSortingOrder", &C::GetSortingOrder, Params{})
      .Method("SetSize", &C::SetSize, Params{"size"})
      .Method("SetAlpha", &C::SetAlpha, Params{"alpha"})
      .Method("SetDirection", &C::SetDirection, Params{"dir"})
      .Method("SetFlipX", &C::SetFlipX, Params{"flipX"})
      .Method("SetPosition", static_cast<void (C::*)(Vector3)>(&C::SetPosition), Params{"position"})
      .Method("SetPosition", static_cast<void (C::*)(float, float, float)>(&C::SetPosition), Params{"x", "y", "z"})
      .Method("SetWorldPosition", &C::SetWorldPosition, Params{"position"})
      .Method("SetParent", &C::SetParent, Params{"parent"})
      .Method("SetAttachment", &C::SetAttachment, Params{"name", "attachment"})
      .Method("PlayAnim", &C::PlayAnim, Params{"animName", "loop", "callback"})
      .Method("ChangeAnimSpeed", &C::ChangeAnimSpeed, Params{"newSpeed"})
      .Method("Stop", &C::Stop, Params{})
      .Method("Pause", &C::Pause, Params{"pause"})
      .Method("SetSkin", static_cast<void (C::*)(int)>(&C::SetSkin), Params{"skinIndex"})
      .Method("SetSkin", static_cast<void (C::*)(const std::string&)>(&C::SetSkin), Params{"skinName"})
      .Method("AttachToOther", &C::AttachToOther, Params{"tran", "name"})
      .Method("SetAttachBonePosition", &C::SetAttachBonePosition, Params{})
      .Method("GetBoneTran", &C::GetBoneTran, Params{"name"});

  using U = UISkeletonControler;
  // Neither skeletonGraphic nor animCallBack is exposed, so a script sets a completion handler
  // only by passing it to PlayAnim.
  BindClass<U>(s, "UISkeletonControler")
      .Base<engine::Component>()
      .Method("SetAttachment", &U::SetAttachment, Params{"name", "attachment"})
      .Method("PlayAnim", &U::PlayAnim, Params{"animName", "loop", "callback"})
      .Method("SetSkinName", &U::SetSkinName, Params{"skinName"});
}

}  // namespace skiff
