// How Lua reaches the components of ui/. Fill and return callbacks are Lua functions (converted
// to callbacks that hold the function); the list view's cells go to Lua as scene objects.
#include "ui/wrap_ui.h"

#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/lua/Lua.h"
#include "engine/ui/SpriteRenderer.h"
#include "engine/ui/Toggle.h"
#include "ui/BloodSlider.h"
#include "ui/ScaleImage.h"
#include "ui/SpriteFont.h"
#include "ui/UIListView.h"

namespace skiff::ui {

using namespace engine::lua;
using engine::SceneObject;

namespace {

// The trigger values are reached from Lua by their names, under the dotted name
// UIListView.TriggerEnum, so a script need not know the numbers.
void BindListView(LuaState& s) {
  BindEnum<UIListView::TriggerEnum>(s, "UIListView.TriggerEnum",
                                    {{"NoTrigger", UIListView::TriggerEnum::NoTrigger},
                                     {"TriggerAndEvent", UIListView::TriggerEnum::TriggerAndEvent},
                                     {"TriggerAndNoEvent", UIListView::TriggerEnum::TriggerAndNoEvent}});
  // Members given with Field are read and written directly, and writing totalCount or content here
  // runs no code of the view. The properties cellList and group have a getter only, so a script
  // can read but not assign them.
  BindClass<UIListView>(s, "UIListView")
      .Base<engine::Component>()
      .Field("isAsync", &UIListView::isAsync)
      .Field("content", &UIListView::content)
      .Field("isTriggerToggle", &UIListView::isTriggerToggle)
      .Field("m_CellTemplate", &UIListView::m_CellTemplate)
      .Field("totalCount", &UIListView::totalCount)
      .Property("cellList",
                [](const UIListView& v) {
                  // Each read builds a new list of plain pointers. Adding to it or removing from
                  // it leaves the view's own cells as they were, and a script that loops over the
                  // cells does better to read the property once.
                  std::vector<SceneObject*> cells;
                  for (const auto& c : v.cellList()) cells.push_back(c.get());
                  return cells;
                })
      .Property("group", [](const UIListView& v) { return v.group(); })
      .Method(
          "InitLoop",
          [](UIListView& v, std::string name, SceneObject* obj, int count, UIListView::FillCallback fill,
             UIListView::ReturnCallback onReturn, Callback<> initCallBack) {
            // The name and the three callbacks arrive by value and are moved on, which saves a
            // copy of each. A script knows the fill callback as callBack, so the names in Params
            // differ from the C++ ones.
            v.InitLoop(std::move(name), obj, count, std::move(fill), std::move(onReturn), std::move(initCallBack));
          },
          Params{"name", "obj", "count", "callBack", "returnCallBack", "initCallBack"})
      .Method("RefreshCells", &UIListView::RefreshCells)
      .Method("RefreshAll", &UIListView::RefreshAll, Params{"startPos"})
      .Method("UpdateCell", &UIListView::UpdateCell, Params{"index"})
      .Method("SetToggleFalse", &UIListView::SetToggleFalse, Params{"cell"})
      .Method("DisposeAll", &UIListView::DisposeAll)
      .Method("UpdateSize", &UIListView::UpdateSize)
      .Method("IsCellNull", &UIListView::IsCellNull)
      .Static("Normalize", &UIListView::Normalize, Params{"obj"})
      .Method("GetTriggerType", &UIListView::GetTriggerType);
}

// The static fields and static methods belong to the class: a script that changes hideColor or
// textMap changes it for every SpriteFont, not for one text.
void BindSpriteFont(LuaState& s) {
  // OrderInLayer is read from orderOutLayer but written through SetOrderInLayer, so an assignment
  // in Lua runs that method instead of just storing a number.
  BindClass<SpriteFont>(s, "SpriteFont")
      .Base<engine::Component>()
      .StaticField("hideColor", &SpriteFont::hideColor)
      .StaticField("targetPos", &SpriteFont::targetPos)
      .StaticField("CriticalToken", &SpriteFont::CriticalToken)
      .StaticField("textMap", &SpriteFont::textMap)
      .Static("InitTextMap", &SpriteFont::InitTextMap)
      .Static("AddTextMap", &SpriteFont::AddTextMap, Params{"c", "s"})
      .Static("SetCriticalToken", &SpriteFont::SetCriticalToken, Params{"ct"})
      .Static("SetTargetPos", &SpriteFont::SetTargetPos, Params{"x", "y", "z"})
      .Field("popOver", &SpriteFont::popOver)
      .Field("isFloat", &SpriteFont::isFloat)
      .Field("color", &SpriteFont::color)
      .Field("baseRender", &SpriteFont::baseRender)
      .Property(
          "OrderInLayer", [](const SpriteFont& f) { return f.orderOutLayer; },
          [](SpriteFont& f, int order) { f.SetOrderInLayer(order); })
      .Method("SetText", &SpriteFont::SetText, Params{"v", "floatTime", "isCritical"});
}

void BindBloodSlider(LuaState& s) {
  // orderInLayer is worked out from the blood renderer with whole-number division: a sortingOrder
  // of 7, 8 or 9 reads as 2, since 6, 7 and 8 divided by 3 all give 2. Without a blood renderer it
  // reads 0, which is also what sortingOrder 1 gives, so 0 does not tell the two cases apart.
  // Writing goes through SetOrderInLayer.
  BindClass<BloodSlider>(s, "BloodSlider")
      .Base<engine::Component>()
      .StaticField("localScale", &BloodSlider::localScale)
      .Field("hideTime", &BloodSlider::hideTime)
      .Field("finishCall", &BloodSlider::finishCall)
      .Field("srcLocalScaleX", &BloodSlider::srcLocalScaleX)
      .Property(
          "orderInLayer", [](const BloodSlider& b) { return b.blood ? (b.blood->sortingOrder - 1) / 3 : 0; },
          [](BloodSlider& b, int n) { b.SetOrderInLayer(n); })
      .Method("SetColor", &BloodSlider::SetColor, Params{"color"})
      .Method("SetBlood", &BloodSlider::SetBlood, Params{"curValue"});
}

// Reached by scripts as an image of its own kind (a window finds its frame by this name); the
// grid's two centres are what a script may tune.
void BindScaleImage(LuaState& s) {
  BindClass<ScaleImage>(s, "ScaleImage")
      .Base<engine::Image>()
      .Field("VerticalCenter", &ScaleImage::VerticalCenter)
      .Field("HorizontalCenter", &ScaleImage::HorizontalCenter);
}

}  // namespace

// The order of the four calls is free, because each class names an engine class as its base and
// none builds on another from this folder. A new component needs its own function and a call here.
void BindUiComponents(LuaState& state) {
  BindListView(state);
  BindSpriteFont(state);
  BindBloodSlider(state);
  BindScaleImage(state);
}

}  // namespace skiff::ui
