// How Lua reaches the drag behaviours, the click helpers, red dots and fast activation.
// Callbacks are Lua functions (an action taking an int, or two); a red dot's entries are a
// list of RedDotAnimationParameter values and its states a list of booleans; UISetActive's two
// layer fields are plain fields of its table.
#include "engine/lua/Lua.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "ui/Behaviours.h"
#include "ui/ClickWidgets.h"
#include "ui/DragBehaviours.h"
#include "ui/RedDotAuxiliary.h"
#include "ui/UISetActive.h"

namespace skiff::ui {

using namespace engine::lua;
using skiff::Callback;

// A separate entry point: BindUiComponents does not call it, so whoever sets up the Lua state has
// to call both.
void BindUiBehaviours(LuaState& s) {
  // m_dragLimitParent is held in a wrapper, not as a plain pointer, so it is a property that
  // unwraps it on reading and assigns the given pointer on writing. The change callback is
  // captured by copy, so the Lua function is held for as long as the drag keeps the lambda.
  BindClass<UIDrag>(s, "UIDrag")
      .Base<engine::Component>()
      .Field("m_isPrecision", &UIDrag::m_isPrecision)
      .Property(
          "m_dragLimitParent", [](const UIDrag& d) { return d.m_dragLimitParent.get(); },
          [](UIDrag& d, engine::RectTransform* rt) { d.m_dragLimitParent = rt; })
      .Method(
          "SetChangeCallBack",
          [](UIDrag& d, Callback<int> action) { d.SetChangeCallBack([action](int value) { action(value); }); },
          Params{"action"});
  // Index is written through SetIndex, while the three flags are stored directly without running
  // any code of the component.
  BindClass<UIDragChange>(s, "UIDragChange")
      .Base<engine::Component>()
      .Field("m_isPrecision", &UIDragChange::m_isPrecision)
      .Field("m_isCanChange", &UIDragChange::m_isCanChange)
      .Field("m_isCanDrag", &UIDragChange::m_isCanDrag)
      .Property("Index", &UIDragChange::Index, &UIDragChange::SetIndex)
      .Method(
          "SetChangeCallBack",
          [](UIDragChange& d, int p, Callback<int, int> action, engine::Transform* pTran, bool isDrag) {
            // The script's action gets its two numbers in this order, own first and target second.
            d.SetChangeCallBack(
                p, [action](int own, int target) { action(own, target); }, pTran, isDrag);
          },
          Params{"p", "action", "pTran", "isDrag"});
  BindClass<Button3D>(s, "Button3D")
      .Base<engine::Component>()
      .Field("onClick", &Button3D::onClick)
      .Method("Test", &Button3D::Test);
  BindClass<RaycastSceneObject>(s, "RaycastSceneObject")
      .Base<engine::Component>()
      .Method("OnPointerClick", &RaycastSceneObject::OnPointerClick, Params{"btn"});
  // IsClickUI is static: a script calls it on the class and needs no component for it.
  BindClass<CheckIsClickUI>(s, "CheckIsClickUI")
      .Base<engine::Component>()
      .Static("IsClickUI", &CheckIsClickUI::IsClickUI);

  // A script makes a value with New, which takes no arguments, sets its three fields and puts it
  // in the list for SetAnimationParameter.
  BindClass<RedDotAnimationParameter>(s, "RedDotAnimationParameter")
      .Static("New", [] { return RedDotAnimationParameter{}; })
      .Field("TargetName", &RedDotAnimationParameter::TargetName)
      .Field("TargetColor", &RedDotAnimationParameter::TargetColor)
      .Field("RedDotSpriteName", &RedDotAnimationParameter::RedDotSpriteName);
  // Count is read afresh from TargetRedDotSpriteNameList each time and has no setter, so a script
  // cannot change the number by assigning it.
  BindClass<RedDotAuxiliary>(s, "RedDotAuxiliary")
      .Base<engine::Component>()
      .Field("Index", &RedDotAuxiliary::Index)
      .Property("Count", [](const RedDotAuxiliary& r) { return r.TargetRedDotSpriteNameList.Count(); })
      .Method(
          "SetAnimationParameter",
          [](RedDotAuxiliary& r, std::vector<RedDotAnimationParameter> redDotAnimationParameters) {
            // The vector belongs to this lambda and is gone when the call returns, so the
            // component must copy what it wants to keep.
            r.SetAnimationParameter(redDotAnimationParameters);
          },
          Params{"redDotAnimationParameters"})
      .Method(
          "SetRedDotSpriteNameState",
          [](RedDotAuxiliary& r, std::vector<bool> states) { r.SetRedDotSpriteNameState(states); }, Params{"states"})
      .Method("SetRedDotPic", &RedDotAuxiliary::SetRedDotPic)
      .Method("AnimationEndOfRound", &RedDotAuxiliary::AnimationEndOfRound);

  // Not a component, so it has no base and its functions are called on the class. SetActive takes
  // a canvas group, the other two a scene object, and all three ignore a null pointer.
  // SetUIActiveFast reads the layer fields on each canvas call, so a new value counts from the
  // next call and canvases moved earlier stay where they are.
  BindClass<UISetActive>(s, "UISetActive")
      .StaticField("UILayer", &UISetActive::UILayer)
      .StaticField("HiddenLayer", &UISetActive::HiddenLayer)
      .Static("SetActive", &UISetActive::SetActive, Params{"group", "active"})
      .Static("SetUIActive", &UISetActive::SetUIActive, Params{"go", "active"})
      .Static("SetUIActiveFast", &UISetActive::SetUIActiveFast, Params{"go", "active"});
}

}  // namespace skiff::ui
