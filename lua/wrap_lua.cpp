// The Lua host's own classes in Lua: LuaManager, LuaParameter, LuaBehaviour, LuaCell,
// ProcedureLua, LuaObject, LuaVectorEx, UILuaWindowBase (with UILuaWindowBase.RedDot),
// LuaWindowAnimationEvent and LuaWindowBindNode. Every public field and operation of a window is
// reachable; its end step is "OnDestroy", and DestoryWindow runs on by itself (its callback says
// when it is done).
//
// LuaManager's life cycle (a script's restart or shutdown waits for the next frame, see
// LuaManager), its per-frame call, values by dotted path (any Lua value; a list of them, a Lua
// sequence, for GetParamList) and DoString with a list of LuaParameter objects, whose values are
// any Lua values. A ProcedureLua made from Lua registers itself like any procedure and is kept by
// the manager, so it stays reachable by name when the script drops its handle.
#include "engine/lua/Lua.h"
#include "lua/LuaBehaviour.h"
#include "lua/LuaManager.h"
#include "lua/LuaObject.h"
#include "lua/LuaParameter.h"
#include "lua/LuaVectorEx.h"
#include "lua/LuaWindowAnimationEvent.h"
#include "lua/ProcedureLua.h"
#include "lua/UILuaWindowBase.h"
#include "lua/bindings/Bindings.h"
#include "startup/definitions/ProcedureMgr.h"

namespace skiff::lua {

using namespace engine::lua;
using engine::RectTransform;
using engine::Transform;

// Binds the classes scripts work with. A member is bound directly where Lua's arguments fit the
// C++ parameters, and through a lambda where they don't: VarArgs gathers the loose arguments at
// the end of a Lua call, so that args.values can go on as one list. LuaManager and ProcedureLua
// are bound again under the same names in BindLuaManager and BindProcedureLua, so look in both
// places before adding or renaming one of their members.
void BindLuaHost(LuaState& s) {
  // Instance asks for the manager at each read instead of keeping the one found at binding time.
  // The update events and the two call helpers are static, so a script uses them without going
  // through Instance.
  BindClass<LuaManager>(s, "LuaManager")
      .StaticProperty("Instance", []() -> LuaManager& { return LuaManager::Instance(); })
      .Property("IsReady", &LuaManager::IsReady)
      .Method("LoadCustomLuaFile", &LuaManager::LoadCustomLuaFile, Params{"filename"})
      .Static(
          "CallModuleMethod",
          [](std::string path, VarArgs args) { return LuaManager::CallModuleMethod(path, args.values); },
          Params{"methodName", "args"})
      .Static(
          "CallMethod",
          [](std::string module, std::string method, VarArgs args) {
            // Module and method arrive as two strings here, while CallModuleMethod above takes a
            // single path. Either way the result goes back to the calling script.
            return LuaManager::CallMethod(module, method, args.values);
          },
          Params{"moduleName", "methodName", "args"})
      .Static("StartMemoryLeakCheck", &LuaManager::StartMemoryLeakCheck)
      .Static("AddUpdateEvent", &LuaManager::AddUpdateEvent, Params{"callback"})
      .Static("RemoveUpdateEvent", &LuaManager::RemoveUpdateEvent, Params{"callback"});

  // The quoted strings are the names scripts look up at run time, spelled as the C++ members are.
  // Renaming a member while leaving its string alone keeps scripts working; changing the string
  // breaks them with no compile error.
  BindClass<LuaBehaviour>(s, "LuaBehaviour")
      .Base<engine::Component>()
      .Field("scriptName", &LuaBehaviour::scriptName)
      .Field("InjectionList", &LuaBehaviour::InjectionList)
      .Method("SetParameter", &LuaBehaviour::SetParameter, Params{"name", "parameter"})
      .Method("SetLuaStateFinishCallbacl", &LuaBehaviour::SetLuaStateFinishCallbacl, Params{"call"})
      .Method("LuaInit", &LuaBehaviour::LuaInit)
      .Method("GetLuaTable", &LuaBehaviour::GetLuaTable)
      .Method("RefreshData", &LuaBehaviour::RefreshData, Params{"Data"})
      .Method(
          "CallFunc", [](LuaBehaviour& b, std::string name, VarArgs args) { return b.CallFunc(name, args.values); },
          Params{"funcName", "args"})
      .Method("OnPointerClick", &LuaBehaviour::OnPointerClick, Params{"eventData"});

  // Fields only: a script reads and writes the cell's settings, and no operation is exposed.
  BindClass<LuaCell>(s, "LuaCell")
      .Base<engine::Component>()
      .Field("isLoopCell", &LuaCell::isLoopCell)
      .Field("isLayout", &LuaCell::isLayout)
      .Field("ComponentList", &LuaCell::ComponentList);

  // This binding covers the script's name and its table. How a script creates a procedure, and the
  // steps it can call on it, are bound in BindProcedureLua.
  BindClass<ProcedureLua>(s, "ProcedureLua")
      .Base<ProcedureBase>()
      .Field("scriptName", &ProcedureLua::scriptName)
      .Method("GetLuaTable", &ProcedureLua::GetLuaTable);

  // Unlike the components above, this class has a constructor in Lua and no component base: a
  // script makes one itself from a script name. ReflectLuaMethod passes its loose arguments on as
  // a list, while GetLuaMethod takes the name alone.
  BindClass<LuaObject>(s, "LuaObject")
      .Constructor<std::string>(Params{"targetscriptName"})
      .Field("scriptName", &LuaObject::scriptName)
      .Method("GetLuaTable", &LuaObject::GetLuaTable)
      .Method(
          "ReflectLuaMethod",
          [](LuaObject& o, std::string name, VarArgs args) { return o.ReflectLuaMethod(name, args.values); },
          Params{"methodName", "param"})
      .Method("GetLuaMethod", &LuaObject::GetLuaMethod, Params{"methodName"});

  // SetLocalPosition and SetWorldPosition are each registered twice under one name, once for three
  // numbers and once for another transform, so the arguments of the call pick the form. The
  // lambdas are needed because the address of an overloaded C++ function is ambiguous. The
  // transform being moved is a reference, but the one copied from is a pointer, so a null source
  // is passed on to LuaVectorEx. SetEulerAngle takes four numbers, not three.
  BindClass<LuaVectorEx>(s, "LuaVectorEx")
      .Static("GetWorldPosition", &LuaVectorEx::GetWorldPosition, Params{"transform"})
      .Static("GetLocalPosition", &LuaVectorEx::GetLocalPosition, Params{"transform"})
      .Static("GetScale", &LuaVectorEx::GetScale, Params{"transform"})
      .Static(
          "SetLocalPosition",
          [](Transform& t, float x, float y, float z) { LuaVectorEx::SetLocalPosition(t, x, y, z); },
          Params{"t", "x", "y", "z"})
      .Static(
          "SetLocalPosition", [](Transform& t, const Transform* tran) { LuaVectorEx::SetLocalPosition(t, tran); },
          Params{"t", "tran"})
      .Static(
          "SetWorldPosition",
          [](Transform& t, float x, float y, float z) { LuaVectorEx::SetWorldPosition(t, x, y, z); },
          Params{"t", "x", "y", "z"})
      .Static(
          "SetWorldPosition", [](Transform& t, const Transform* tran) { LuaVectorEx::SetWorldPosition(t, tran); },
          Params{"t", "tran"})
      .Static("SetScale", &LuaVectorEx::SetScale, Params{"transform", "x", "y", "z"})
      .Static("SetEulerAngle", &LuaVectorEx::SetEulerAngle, Params{"transform", "x", "y", "z", "w"})
      .Static("GetPosition", &LuaVectorEx::GetPosition, Params{"eventData"})
      .Static("SetSizeDelta", &LuaVectorEx::SetSizeDelta, Params{"rect", "x", "y"})
      .Static("SetAnchoredPosition", &LuaVectorEx::SetAnchoredPosition, Params{"rect", "x", "y"})
      .Static("SetAnchor", &LuaVectorEx::SetAnchor, Params{"rect", "x", "y", "type"});

  using W = UILuaWindowBase;
  // The two animation callbacks are static fields, so one value is shared by all windows and
  // setting it from one script replaces it for the others. DestoryWindow starts its work and
  // detaches it with Forget, so the Lua call returns without waiting and callBack is the script's
  // signal. The lambda around UILoadObject returns nothing, so the loaded object reaches the
  // script only through its callback. The Lua name OnDestroy leads to EndWindow.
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
      .Method("RefreshWindowData", &W::RefreshWindowData, Params{"windowData"})
      .Method("EscapeWindow", &W::EscapeWindow)
      .Method("GetLuaTable", &W::GetLuaTable)
      .Method(
          "ReflectLuaMethod",
          [](W& w, std::string name, VarArgs args) { return w.ReflectLuaMethod(name, args.values); },
          Params{"methodName", "param"})
      .Method("GetLuaMethod", &W::GetLuaMethod, Params{"methodName"})
      .Method("GetLuaComponent", &W::GetLuaComponent, Params{"index"})
      .Method("RefreshRedDot", &W::RefreshRedDot, Params{"path", "isShow", "resource", "x", "y"})
      .Method(
          "UILoadObject",
          [](W& w, std::string name, Callback<engine::SceneObject*> callBack) { w.UILoadObject(name, callBack); },
          Params{"assetName", "callBack"})
      .Method("DestroyUILoadObject", &W::DestroyUILoadObject, Params{"obj"})
      .Method(
          "DestoryWindow", [](W& w, Action callBack) { w.DestoryWindow(std::move(callBack)).Forget(); },
          Params{"callBack"})
      .Method("ClearWindowInfo", &W::ClearWindowInfo)
      .Method("OnDestroy", &W::EndWindow);
  // The dot is part of the registered name, which mirrors the nested C++ type. Mind the argument
  // order: the constructor takes path, resource, x, y, while the window's RefreshRedDot has isShow
  // between path and resource.
  BindClass<W::RedDot>(s, "UILuaWindowBase.RedDot")
      .Constructor<std::string, std::string, float, float>(Params{"path", "resource", "x", "y"})
      .Field("path", &W::RedDot::path)
      .Field("resource", &W::RedDot::resource)
      .Field("x", &W::RedDot::x)
      .Field("y", &W::RedDot::y);

  // The constructor takes nothing, so a script creates the node first and then fills in both
  // names.
  BindClass<LuaWindowBindNode>(s, "LuaWindowBindNode")
      .Constructor<>()
      .Field("UIScriptName", &LuaWindowBindNode::UIScriptName)
      .Field("UIMethodName", &LuaWindowBindNode::UIMethodName);

  // Both lambdas call the event without arguments on a const reference, so they can reach only
  // const members of the component.
  BindClass<LuaWindowAnimationEvent>(s, "LuaWindowAnimationEvent")
      .Base<engine::Component>()
      .Field("UIBindNodes", &LuaWindowAnimationEvent::UIBindNodes)
      .Method("CallBackEvent_1", [](const LuaWindowAnimationEvent& e) { e.CallBackEvent_1(); })
      .Method("CallBackEvent_2", [](const LuaWindowAnimationEvent& e) { e.CallBackEvent_2(); });
}

// Adds creation and the life-cycle steps to the class name that BindLuaHost also binds.
void BindProcedureLua(LuaState& s) {
  // New has two forms, told apart by the number of arguments. With a name alone the procedure
  // comes from ProcedureMgr's general template; with a second string, CreateProcedureLua receives
  // both. The steps are exposed so that a script can call them on a procedure it holds.
  BindClass<ProcedureLua>(s, "ProcedureLua")
      .Static(
          "New", [](std::string name) { return ProcedureMgr::CreateProcedure<ProcedureLua>(name); }, Params{"name"})
      .Static(
          "New", [](std::string name, std::string sname) { return ProcedureLua::CreateProcedureLua(name, sname); },
          Params{"name", "sname"})
      .Method("OnInit", &ProcedureLua::OnInit)
      .Method("OnUpdate", &ProcedureLua::OnUpdate)
      .Method("OnFixedUpdate", &ProcedureLua::OnFixedUpdate)
      .Method("OnInitOther", &ProcedureLua::OnInitOther)
      .Method("OnDestory", &ProcedureLua::OnDestory);
}

// Binds what a script needs to run the manager itself: its life cycle, value lookup, and running a
// file with parameters.
void BindLuaManager(LuaState& s) {
  // A parameter is built from a name and any Lua value. The name can be changed afterwards, but
  // value has only a getter, so a different value takes a new LuaParameter.
  BindClass<LuaParameter>(s, "LuaParameter")
      .Constructor<std::string, LuaValue>(Params{"name", "value"})
      .Field("name", &LuaParameter::name)
      .Property("value", [](lua_State* L, const LuaParameter& p) {
        // The stored value is a function that pushes its value onto the Lua stack, so it has to be
        // called before anything can be read.
        p.value(L);
        // Index -1 is the top of the stack, the value just pushed. It must be taken before the pop
        // below removes it.
        LuaValue value = LuaValue::FromStack(L, -1);
        // Leaves the stack as high as it was found; without this, each read would leave one slot
        // behind.
        lua_pop(L, 1);
        return value;
      });

  // ReStartUp and ShutDown lead to the FromScript variants because a Lua state cannot be closed
  // while one of its own functions is still running. GetParam asks for a LuaValue, so a script
  // gets the value in whatever type it has.
  BindClass<LuaManager>(s, "LuaManager")
      .Method("StartUp", &LuaManager::StartUp)
      .Method("ReStartUp", &LuaManager::ReStartUpFromScript)
      .Method("ShutDown", &LuaManager::ShutDownFromScript, Params{"isDestory"})
      .Method("Update", &LuaManager::Update)
      .Static(
          "GetParam", [](std::string paramPath) { return LuaManager::GetParam<LuaValue>(paramPath); },
          Params{"paramPath"})
      // A sequence (1-based, as Lua lists are); empty when the path names no table.
      .Static(
          "GetParamList",
          [](lua_State* L, std::string paramPath) {
            // The table is made in the state that is making the call, since a table from another
            // Lua state could not be returned to it.
            LuaTable list = LuaState::From(L).NewTable();
            // Starts at 0 and is raised before each write, so the first value lands at index 1;
            // three values fill 1, 2 and 3.
            lua_Integer i = 0;
            for (const LuaValue& v : LuaManager::GetParamList<LuaValue>(paramPath)) list.RawSet(++i, v);
            return list;
          },
          Params{"paramPath"})
      .Static(
          "DoString",
          [](std::string filename, std::optional<std::vector<LuaParameter>> parameters) {
            // The list may be left out: a call with just a filename runs with an empty one.
            return LuaManager::DoString(filename, parameters.value_or(std::vector<LuaParameter>{}));
          },
          Params{"filename", "parameters"});
}

}  // namespace skiff::lua
