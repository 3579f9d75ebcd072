// The Lua host's own classes in Lua: LuaManager, LuaBehaviour, LuaCell, ProcedureLua, LuaObject,
// LuaVectorEx, UILuaWindowBase (with UILuaWindowBase.RedDot), LuaWindowAnimationEvent and
// LuaWindowBindNode. Every public field and operation of a window is reachable; its end step is
// "OnDestroy", and DestoryWindow runs on by itself (its callback says when it is done).
#include "engine/lua/Lua.h"
#include "lua/LuaBehaviour.h"
#include "lua/LuaManager.h"
#include "lua/LuaObject.h"
#include "lua/LuaVectorEx.h"
#include "lua/LuaWindowAnimationEvent.h"
#include "lua/ProcedureLua.h"
#include "lua/UILuaWindowBase.h"
#include "lua/bindings/Bindings.h"

namespace skiff::lua {

using namespace engine::lua;
using engine::RectTransform;
using engine::Transform;

void BindLuaHost(LuaState& s) {
  BindClass<LuaManager>(s, "LuaManager")
      .StaticProperty("Instance", []() -> LuaManager& { return LuaManager::Instance(); })
      .Property("IsReady", &LuaManager::IsReady)
      .Method("LoadCustomLuaFile", &LuaManager::LoadCustomLuaFile)
      .Static("CallModuleMethod", [](std::string path, VarArgs args) { return LuaManager::CallModuleMethod(path, args.values); })
      .Static("CallMethod", [](std::string module, std::string method, VarArgs args) {
        return LuaManager::CallMethod(module, method, args.values);
      })
      .Static("StartMemoryLeakCheck", &LuaManager::StartMemoryLeakCheck)
      .Static("AddUpdateEvent", &LuaManager::AddUpdateEvent)
      .Static("RemoveUpdateEvent", &LuaManager::RemoveUpdateEvent);

  BindClass<LuaBehaviour>(s, "LuaBehaviour")
      .Base<engine::Component>()
      .Field("scriptName", &LuaBehaviour::scriptName)
      .Field("InjectionList", &LuaBehaviour::InjectionList)
      .Method("SetParameter", &LuaBehaviour::SetParameter)
      .Method("SetLuaStateFinishCallbacl", &LuaBehaviour::SetLuaStateFinishCallbacl)
      .Method("LuaInit", &LuaBehaviour::LuaInit)
      .Method("GetLuaTable", &LuaBehaviour::GetLuaTable)
      .Method("RefreshData", &LuaBehaviour::RefreshData)
      .Method("CallFunc", [](LuaBehaviour& b, std::string name, VarArgs args) { return b.CallFunc(name, args.values); })
      .Method("OnPointerClick", &LuaBehaviour::OnPointerClick);

  BindClass<LuaCell>(s, "LuaCell")
      .Base<engine::Component>()
      .Field("isLoopCell", &LuaCell::isLoopCell)
      .Field("isLayout", &LuaCell::isLayout)
      .Field("ComponentList", &LuaCell::ComponentList);

  BindClass<ProcedureLua>(s, "ProcedureLua")
      .Base<ProcedureBase>()
      .Field("scriptName", &ProcedureLua::scriptName)
      .Method("GetLuaTable", &ProcedureLua::GetLuaTable);

  BindClass<LuaObject>(s, "LuaObject")
      .Constructor<std::string>()
      .Field("scriptName", &LuaObject::scriptName)
      .Method("GetLuaTable", &LuaObject::GetLuaTable)
      .Method("ReflectLuaMethod", [](LuaObject& o, std::string name, VarArgs args) { return o.ReflectLuaMethod(name, args.values); })
      .Method("GetLuaMethod", &LuaObject::GetLuaMethod);

  BindClass<LuaVectorEx>(s, "LuaVectorEx")
      .Static("GetWorldPosition", &LuaVectorEx::GetWorldPosition)
      .Static("GetLocalPosition", &LuaVectorEx::GetLocalPosition)
      .Static("GetScale", &LuaVectorEx::GetScale)
      .Static("SetLocalPosition", [](Transform& t, float x, float y, float z) { LuaVectorEx::SetLocalPosition(t, x, y, z); })
      .Static("SetLocalPosition", [](Transform& t, const Transform* tran) { LuaVectorEx::SetLocalPosition(t, tran); })
      .Static("SetWorldPosition", [](Transform& t, float x, float y, float z) { LuaVectorEx::SetWorldPosition(t, x, y, z); })
      .Static("SetWorldPosition", [](Transform& t, const Transform* tran) { LuaVectorEx::SetWorldPosition(t, tran); })
      .Static("SetScale", &LuaVectorEx::SetScale)
      .Static("SetEulerAngle", &LuaVectorEx::SetEulerAngle)
      .Static("GetPosition", &LuaVectorEx::GetPosition)
      .Static("SetSizeDelta", &LuaVectorEx::SetSizeDelta)
      .Static("SetAnchoredPosition", &LuaVectorEx::SetAnchoredPosition)
      .Static("SetAnchor", &LuaVectorEx::SetAnchor);

  using W = UILuaWindowBase;
  BindClass<W>(s, "UILuaWindowBase")
      .Base<engine::Component>()
      .StaticField("AnimationStartCallBack", &W::AnimationStartCallBack)
      .StaticField("AnimationOverCallBack", &W::AnimationOverCallBack)
      .Field("leftInset", &W::leftInset)
      .Field("rightInset", &W::rightInset)
      .Field("topInset", &W::topInset)
      .Field("bottomInset", &W::bottomInset)
      .Field("windowRoot", &W::windowRoot)
      .Field("luaWindowComponent", &W::luaWindowComponent)
      .Field("animationTime", &W::animationTime)
      .Field("scriptEnv", &W::scriptEnv)
      .Field("uiLoadObjectList", &W::uiLoadObjectList)
      .Field("screenOrientation", &W::screenOrientation)
      .Field("leftLocalPosition", &W::leftLocalPosition)
      .Field("rightLocalPosition", &W::rightLocalPosition)
      .Field("redDotInfo", &W::redDotInfo)
      .Field("redDotMap", &W::redDotMap)
      .Field("redDotInfoCount", &W::redDotInfoCount)
      .Field("loadObjectCount", &W::loadObjectCount)
      .Method("InitWindowBase", &W::InitWindowBase)
      .Method("Normalization", &W::Normalization)
      .Method("CallLuaStart", &W::CallLuaStart)
      .Method("InitWindowOnAwake", &W::InitWindowOnAwake)
      .Method("RefreshWindowData", &W::RefreshWindowData)
      .Method("EscapeWindow", &W::EscapeWindow)
      .Method("GetLuaTable", &W::GetLuaTable)
      .Method("ReflectLuaMethod", [](W& w, std::string name, VarArgs args) { return w.ReflectLuaMethod(name, args.values); })
      .Method("GetLuaMethod", &W::GetLuaMethod)
      .Method("GetLuaComponent", &W::GetLuaComponent)
      .Method("RefreshRedDot", &W::RefreshRedDot)
      .Method("UILoadObject", [](W& w, std::string name, Callback<engine::SceneObject*> callBack) { w.UILoadObject(name, callBack); })
      .Method("DestroyUILoadObject", &W::DestroyUILoadObject)
      .Method("DestoryWindow", [](W& w, Action callBack) { w.DestoryWindow(std::move(callBack)).Forget(); })
      .Method("ClearWindowInfo", &W::ClearWindowInfo)
      .Method("OnDestroy", &W::EndWindow);
  BindClass<W::RedDot>(s, "UILuaWindowBase.RedDot")
      .Constructor<std::string, std::string, float, float>()
      .Field("path", &W::RedDot::path)
      .Field("resource", &W::RedDot::resource)
      .Field("x", &W::RedDot::x)
      .Field("y", &W::RedDot::y);

  BindClass<LuaWindowBindNode>(s, "LuaWindowBindNode")
      .Constructor<>()
      .Field("UIScriptName", &LuaWindowBindNode::UIScriptName)
      .Field("UIMethodName", &LuaWindowBindNode::UIMethodName);

  BindClass<LuaWindowAnimationEvent>(s, "LuaWindowAnimationEvent")
      .Base<engine::Component>()
      .Field("UIBindNodes", &LuaWindowAnimationEvent::UIBindNodes)
      .Method("CallBackEvent_1", [](const LuaWindowAnimationEvent& e) { e.CallBackEvent_1(); })
      .Method("CallBackEvent_2", [](const LuaWindowAnimationEvent& e) { e.CallBackEvent_2(); });
}

}  // namespace skiff::lua
