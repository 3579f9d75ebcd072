/*
 * Describes the Lua host's components to the registry so that stored data can fill them. The codec
 * turns a bind node into JSON and back, and RegisterLuaComponents ties each type's stored names to
 * its members. The codec specialization has to be declared before any code that instantiates it,
 * so it stands above the registration.
 */
#include "lua/Components.h"

#include "engine/Reflection.h"
#include "lua/LuaBehaviour.h"
#include "lua/LuaWindowAnimationEvent.h"
#include "lua/UILuaWindowBase.h"

namespace skiff::engine {

// A bind node is stored as {"UIScriptName": "...", "UIMethodName": "..."}; a missing key is empty.
template <>
struct FieldCodec<LuaWindowBindNode> {
  // The two keys must stay the same as those FromJson looks for, or saved nodes would load with
  // empty names.
  static nlohmann::json ToJson(const LuaWindowBindNode& node) {
    return {{"UIScriptName", node.UIScriptName}, {"UIMethodName", node.UIMethodName}};
  }
  // Anything but an object throws FieldError, while unknown keys are ignored. {"UIScriptName":
  // "Shop"} gives "Shop" and an empty method name.
  static LuaWindowBindNode FromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw FieldError("expected a bind node object, got " + j.dump());
    LuaWindowBindNode node;
    if (auto it = j.find("UIScriptName"); it != j.end()) node.UIScriptName = FieldCodec<std::string>::FromJson(*it);
    if (auto it = j.find("UIMethodName"); it != j.end()) node.UIMethodName = FieldCodec<std::string>::FromJson(*it);
    return node;
  }
};

}  // namespace skiff::engine

namespace skiff::lua {

// The quoted names are the stored format: a C++ member can be renamed freely, but changing its
// string cuts it off from existing files.
void RegisterLuaComponents() {
  using engine::ComponentRegistry;
  ComponentRegistry::Register<LuaBehaviour>("LuaBehaviour")
      .Field("scriptName", &LuaBehaviour::scriptName)
      .Field("InjectionList", &LuaBehaviour::InjectionList);
  ComponentRegistry::Register<LuaCell>("LuaCell")
      .Field("isLoopCell", &LuaCell::isLoopCell)
      .Field("isLayout", &LuaCell::isLayout)
      .Field("ComponentList", &LuaCell::ComponentList);
  ComponentRegistry::Register<UILuaWindowBase>("UILuaWindowBase")
      .Field("leftInset", &UILuaWindowBase::leftInset)
      .Field("rightInset", &UILuaWindowBase::rightInset)
      .Field("topInset", &UILuaWindowBase::topInset)
      .Field("bottomInset", &UILuaWindowBase::bottomInset)
      .Field("windowRoot", &UILuaWindowBase::windowRoot)
      .Field("luaWindowComponent", &UILuaWindowBase::luaWindowComponent)
      .Field("animationTime", &UILuaWindowBase::animationTime);
  ComponentRegistry::Register<LuaWindowAnimationEvent>("LuaWindowAnimationEvent")
      .Field("UIBindNodes", &LuaWindowAnimationEvent::UIBindNodes)
      .Method("CallBackEvent_1", &LuaWindowAnimationEvent::CallBackEvent_1)
      .Method("CallBackEvent_2", &LuaWindowAnimationEvent::CallBackEvent_2);
}

}  // namespace skiff::lua
