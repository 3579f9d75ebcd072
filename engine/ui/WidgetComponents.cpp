#include "engine/ui/WidgetComponents.h"

#include "engine/Reflection.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Toggle.h"

namespace skiff::engine {

template <>
struct FieldCodec<RectOffset> {
  static nlohmann::json ToJson(const RectOffset& r) {
    return {{"left", r.left}, {"right", r.right}, {"top", r.top}, {"bottom", r.bottom}};
  }
  static RectOffset FromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw FieldError("expected an object {left, right, top, bottom}, got " + j.dump());
    RectOffset r;
    int* parts[] = {&r.left, &r.right, &r.top, &r.bottom};
    const char* keys[] = {"left", "right", "top", "bottom"};
    for (int i = 0; i < 4; ++i)
      if (auto it = j.find(keys[i]); it != j.end()) *parts[i] = FieldCodec<int>::FromJson(*it);
    return r;
  }
};

namespace {
template <class T>
ComponentRegistry::Builder<T> RegisterSelectableWidget(std::string name) {
  bool T::*interactable = &T::interactable;
  Ref<Graphic> T::*targetGraphic = &T::targetGraphic;
  auto builder = ComponentRegistry::Register<T>(std::move(name));
  builder.Field("interactable", interactable).Field("targetGraphic", targetGraphic);
  return builder;
}

template <class T>
ComponentRegistry::Builder<T> RegisterLayoutGroup(std::string name) {
  RectOffset T::*padding = &T::padding;
  TextAnchor T::*childAlignment = &T::childAlignment;
  auto builder = ComponentRegistry::Register<T>(std::move(name));
  builder.Field("padding", padding).Field("childAlignment", childAlignment);
  return builder;
}

template <class T>
void RegisterRowOrColumn(std::string name) {
  RegisterLayoutGroup<T>(std::move(name))
      .Field("spacing", static_cast<float T::*>(&T::spacing))
      .Field("childForceExpandWidth", static_cast<bool T::*>(&T::childForceExpandWidth))
      .Field("childForceExpandHeight", static_cast<bool T::*>(&T::childForceExpandHeight))
      .Field("childControlWidth", static_cast<bool T::*>(&T::childControlWidth))
      .Field("childControlHeight", static_cast<bool T::*>(&T::childControlHeight));
}
}  // namespace

void RegisterWidgetComponents() {
  RegisterSelectableWidget<Toggle>("Toggle")
      .Field("m_IsOn", &Toggle::m_IsOn)
      .Field("graphic", &Toggle::graphic)
      .Field("group", &Toggle::m_Group);
  ComponentRegistry::Register<ToggleGroup>("ToggleGroup").Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
  RegisterSelectableWidget<Scrollbar>("Scrollbar")
      .Field("handleRect", &Scrollbar::handleRect)
      .Field("direction", &Scrollbar::direction)
      .Field("m_Value", &Scrollbar::m_Value)
      .Field("m_Size", &Scrollbar::m_Size)
      .Field("numberOfSteps", &Scrollbar::numberOfSteps);
  ScrollRect::Settings(ComponentRegistry::Register<ScrollRect>("ScrollRect"));
  LayoutElement::Settings(ComponentRegistry::Register<LayoutElement>("LayoutElement"));
  RegisterRowOrColumn<HorizontalLayoutGroup>("HorizontalLayoutGroup");
  RegisterRowOrColumn<VerticalLayoutGroup>("VerticalLayoutGroup");
  RegisterLayoutGroup<GridLayoutGroup>("GridLayoutGroup")
      .Field("startCorner", &GridLayoutGroup::startCorner)
      .Field("startAxis", &GridLayoutGroup::startAxis)
      .Field("cellSize", &GridLayoutGroup::cellSize)
      .Field("spacing", &GridLayoutGroup::spacing)
      .Field("constraint", &GridLayoutGroup::constraint)
      .Field("constraintCount", &GridLayoutGroup::constraintCount);
  ComponentRegistry::Register<ContentSizeFitter>("ContentSizeFitter")
      .Field("horizontalFit", &ContentSizeFitter::horizontalFit)
      .Field("verticalFit", &ContentSizeFitter::verticalFit);
  ComponentRegistry::Register<EventTrigger>("EventTrigger");
}

}  // namespace skiff::engine
