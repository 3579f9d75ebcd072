/*
 * Ties each drag and click class to the name a template places it by, and its template-filled
 * members to string keys. Those strings are the contract with template data: a C++ member can be
 * renamed freely, but changing its string cuts off the templates that use it. Callbacks set from
 * code, such as UIDrag's end-of-drag function, have no key here.
 */
#include "engine/Reflection.h"
#include "engine/ui/RectTransform.h"
#include "ui/Behaviours.h"
#include "ui/ClickWidgets.h"
#include "ui/DragBehaviours.h"
#include "ui/RedDotAuxiliary.h"

namespace skiff::ui {

using engine::ComponentRegistry;

void RegisterUiBehaviourComponents() {
  ComponentRegistry::Register<UIDrag>("UIDrag")
      .Field("m_isPrecision", &UIDrag::m_isPrecision)
      .Field("m_dragLimitParent", &UIDrag::m_dragLimitParent)
      .Field("m_dragLimit", &UIDrag::m_dragLimit)
      .Field("m_vertical", &UIDrag::m_vertical)
      .Field("m_Horizontal", &UIDrag::m_Horizontal);
  ComponentRegistry::Register<UIDragChange>("UIDragChange")
      .Field("m_isPrecision", &UIDragChange::m_isPrecision)
      .Field("m_isCanChange", &UIDragChange::m_isCanChange)
      .Field("m_isCanDrag", &UIDragChange::m_isCanDrag);
  // Needs no fields: Start computes its range from the panel and the screen.
  ComponentRegistry::Register<UIDragLimit>("UIDragLimit");
  ComponentRegistry::Register<Button3D>("Button3D");
  ComponentRegistry::Register<RaycastSceneObject>("RaycastSceneObject");
  ComponentRegistry::Register<CheckIsClickUI>("CheckIsClickUI");
  ComponentRegistry::Register<ToggleGroupAuto>("ToggleGroupAuto");
  // Its two steps are the targets of the red dot's animation events.
  ComponentRegistry::Register<RedDotAuxiliary>("RedDotAuxiliary")
      .Field("Index", &RedDotAuxiliary::Index)
      .Method("SetRedDotPic", &RedDotAuxiliary::SetRedDotPic)
      .Method("AnimationEndOfRound", &RedDotAuxiliary::AnimationEndOfRound);
}

}  // namespace skiff::ui
