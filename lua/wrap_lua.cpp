// The Lua host's own classes in Lua: LuaManager, LuaBehaviour, LuaCell, ProcedureLua, LuaObject,
// LuaVectorEx and LuaWindowAnimationEvent.
#include "engine/lua/Lua.h"
#include "lua/LuaBehaviour.h"
#include "lua/LuaManager.h"
#include "lua/LuaObject.h"
#include "lua/LuaVectorEx.h"
#include "lua/LuaWindowAnimationEvent.h"
#include "lua/ProcedureLua.h"
#include "lua/bindings/Bindings.h"

namespace skiff::lua {

using namespace engine::lua;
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
      .Method("CallFunc", [](LuaBehaviour& b, std::string name, VarArgs args) { return b.CallFunc(name, args.values); });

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
      .Static("SetEulerAngle", &LuaVectorEx::SetEulerAngle);

  BindClass<LuaWindowAnimationEvent>(s, "LuaWindowAnimationEvent")
      .Base<engine::Component>()
      .Method("CallBackEvent_1", [](const LuaWindowAnimationEvent& e) { e.CallBackEvent_1(); })
      .Method("CallBackEvent_2", [](const LuaWindowAnimationEvent& e) { e.CallBackEvent_2(); });
}

}  // namespace skiff::lua
