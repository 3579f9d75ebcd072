// Lua binding of the engine kernel's objects, layers and time. A layer mask crosses as an
// integer of its bits (what cameras and ray casts take); LayerMask builds one from names.
#include <optional>

#include "engine/Animation.h"
#include "engine/Component.h"
#include "engine/KeyInput.h"
#include "engine/Layer.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/lua/Lua.h"

namespace skiff::engine::lua {

namespace {
// obj:IsAlive() answers for a destroyed object too, instead of failing like other members.
bool HeldObjectAlive(lua_State* L) {
  // The box is read straight from the stack instead of being converted to an Object reference
  // first, because a conversion that insists on a live object would raise an error in the very
  // case this call has to answer.
  Box* box = ToBox(L, 1);
  // Each test guards the one after it, and evaluation stops at the first that fails. A value that
  // is no box, a box without a holder and a holder whose object is gone all give false instead of
  // a null dereference.
  return box != nullptr && box->holder != nullptr && box->holder->Get() != nullptr;
}

// The object's first component of the named class (or of one derived from it), added when it has
// none; adding goes by the engine's component registry under the same name.
engine::Component* GetOrAddComponent(lua_State* L, engine::SceneObject& object, const TypeArgument& type) {
  // Tested before the search, so a class that is no component raises a Lua error naming it, rather
  // than matching nothing and being passed on to AddComponent.
  if (!type.Is<engine::Component>())
    throw LuaException("GetOrAddComponent: '" + type.name() + "' is not a component class");
  // typeid of the dereferenced pointer yields the component's run-time class, not the Component it
  // is listed as, which is what lets a derived class match. The first match in list order wins,
  // and later ones are not looked at.
  for (engine::Component* c : object.GetComponents<engine::Component>())
    if (type.Describes(L, typeid(*c))) return c;
  return object.AddComponent(type.name());
}
}  // namespace

// Registers the classes in an order where a base comes before those that name it: Object first,
// then SceneObject, Component and Transform, with Animation after Component. Member functions are
// bound directly where they fit; a lambda steps in where, for instance, an argument may be left
// out.
void BindEngine(LuaState& s) {
  using engine::Component;
  using engine::Object;
  using engine::SceneObject;
  using engine::Transform;

  // InstanceId is reachable both as a property and as the method GetInstanceID, with the same
  // result. IsAlive is bound as a function on the raw Lua state, so it sees its argument before
  // any conversion.
  BindClass<Object>(s, "Object")
      .Property(
          "name", [](const Object& o) { return o.name(); }, [](Object& o, std::string n) { o.SetName(std::move(n)); })
      .Property("InstanceId", &Object::InstanceId)
      .Method("GetInstanceID", &Object::InstanceId)
      .Method("IsAlive", &HeldObjectAlive)
      .Static(
          "Destroy",
          [](Object* o, std::optional<float> delay) {
            // A delay of 0 still counts as given and takes the two-argument call. Only a left-out
            // delay takes the one-argument form, so no default delay is chosen here.
            if (delay) engine::Destroy(o, *delay);
            else engine::Destroy(o);
          },
          Params{"o", "delay"})
      .Static(
          "DestroyImmediate", [](Object* o) { engine::DestroyImmediate(o); }, Params{"o"});

  // Find exists twice: SceneObject.Find(name) goes to FindByName, while obj:Find(path) asks that
  // one object. activeSelf and parent have no setter here; a script changes them through SetActive
  // and through the transform's parent or SetParent.
  BindClass<SceneObject>(s, "SceneObject")
      .Base<Object>()
      .Static(
          "New", [](std::optional<std::string> name) { return SceneObject::Create(name.value_or("New SceneObject")); },
          Params{"name"})
      .Static(
          "Create", [](std::string name, SceneObject* parent) { return SceneObject::Create(std::move(name), parent); },
          Params{"name", "parent"})
      .Static(
          "Find", [](std::string_view name) { return SceneObject::FindByName(name); }, Params{"name"})
      .Property("activeSelf", &SceneObject::activeSelf)
      .Property("activeInHierarchy", &SceneObject::activeInHierarchy)
      .Property("transform", [](SceneObject& o) -> Transform& { return o.transform(); })
      .Property("parent", &SceneObject::parent)
      .Property("persistent", &SceneObject::persistent)
      .Property("layer", &SceneObject::layer, &SceneObject::SetLayer)
      .Method("SetActive", &SceneObject::SetActive, Params{"active"})
      .Method(
          "Find", [](const SceneObject& o, std::string_view path) { return o.Find(path); }, Params{"path"})
      .Method(
          "GetComponent", [](const SceneObject& o, std::string_view type) { return o.GetComponent(type); },
          Params{"type"})
      .Method(
          "AddComponent", [](SceneObject& o, std::string_view type) { return o.AddComponent(type); }, Params{"type"})
      .Method("GetOrAddComponent", &GetOrAddComponent, Params{"type"})
      .Method("DontDestroyOnLoad", &SceneObject::DontDestroyOnLoad)
      .Method(
          "SendMessage",
          [](SceneObject& o, std::string_view method, std::optional<std::string> arg) {
            return o.SendMessage(method, arg.value_or(""));
          },
          Params{"method", "arg"});

  // The cast to 32 bits keeps the low bits of the Lua integer, so New(-1) sets every bit, and with
  // a 64-bit lua_Integer its value reads back as 4294967295, not -1. New() without an argument
  // gives an empty mask.
  BindClass<LayerMask>(s, "LayerMask")
      .Static(
          "New",
          [](std::optional<lua_Integer> bits) { return LayerMask{static_cast<std::uint32_t>(bits.value_or(0))}; },
          Params{"value"})
      .Property(
          "value", [](const LayerMask& m) { return static_cast<lua_Integer>(m.value); },
          [](LayerMask& m, lua_Integer bits) { m.value = static_cast<std::uint32_t>(bits); })
      .Static(
          "NameToLayer", [](std::string_view name) { return LayerMask::NameToLayer(name); }, Params{"layerName"})
      .Static("LayerToName", &LayerMask::LayerToName, Params{"layer"})
      .Static(
          "GetMask",
          [](VarArgs layerNames) {
            // Names one by one, or one list of them.
            std::vector<std::string> names;
            // Each argument is judged by itself, so both forms can be mixed: GetMask("A", {"B",
            // "C"}) collects A, B and C. With no arguments the list stays empty.
            for (const LuaValue& v : layerNames.values) {
              if (v.luaType() == LUA_TTABLE) {
                for (auto& name : v.As<LuaTable>().ToList<std::string>()) names.push_back(std::move(name));
              } else {
                names.push_back(v.As<std::string>());
              }
            }
            // The result is a plain integer and not a LayerMask object; a script that wants the
            // object passes it to LayerMask.New.
            return static_cast<lua_Integer>(LayerMask::GetMask(names).value);
          },
          Params{"layerNames"});

  // GetComponent asks the owning scene object, so from any component a script reaches the others
  // on the same object. Only enabled can be set; isActiveAndEnabled is read-only.
  BindClass<Component>(s, "Component")
      .Base<Object>()
      .Property("sceneObject", [](const Component& c) -> SceneObject& { return c.sceneObject(); })
      .Property("transform", [](const Component& c) -> Transform& { return c.transform(); })
      .Property("enabled", &Component::enabled, &Component::SetEnabled)
      .Property("isActiveAndEnabled", &Component::isActiveAndEnabled)
      .Property("TypeName", [](const Component& c) { return std::string(c.TypeName()); })
      .Method(
          "GetComponent", [](const Component& c, std::string_view type) { return c.sceneObject().GetComponent(type); },
          Params{"type"});

  // Play and Stop are overloaded, and the address of an overloaded function has no single type to
  // bind. The casts pick the versions without arguments, which are thus the ones a script can
  // call.
  BindClass<engine::Animation>(s, "Animation")
      .Base<Component>()
      .Field("clipName", &engine::Animation::clipName)
      .Field("clipLength", &engine::Animation::clipLength)
      .Property("isPlaying", &engine::Animation::isPlaying)
      .Method("Play", static_cast<void (engine::Animation::*)()>(&engine::Animation::Play))
      .Method("Stop", static_cast<void (engine::Animation::*)()>(&engine::Animation::Stop));

  // The base is Object and not Component, so nothing bound on Component carries over, and
  // sceneObject has to be bound again here. In SetParent a left-out stays counts as true:
  // t:SetParent(p) does the same as t:SetParent(p, true).
  BindClass<Transform>(s, "Transform")
      .Base<Object>()
      .Property("sceneObject", [](const Transform& t) -> SceneObject& { return t.sceneObject(); })
      .Property("parent", &Transform::parent, [](Transform& t, Transform* p) { t.SetParent(p); })
      .Property("childCount", &Transform::childCount)
      .Property("localPosition", &Transform::localPosition, &Transform::SetLocalPosition)
      .Property("position", &Transform::position, &Transform::SetPosition)
      .Property("localRotation", &Transform::localRotation, &Transform::SetLocalRotation)
      .Property("rotation", &Transform::rotation, &Transform::SetRotation)
      .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::SetLocalEulerAngles)
      .Property("eulerAngles", &Transform::eulerAngles, &Transform::SetEulerAngles)
      .Property("localScale", &Transform::localScale, &Transform::SetLocalScale)
      .Property("lossyScale", &Transform::lossyScale)
      .Method(
          "SetParent",
          [](Transform& t, Transform* p, std::optional<bool> stays) { t.SetParent(p, stays.value_or(true)); },
          Params{"p", "stays"})
      .Method("GetChild", &Transform::GetChild, Params{"index"})
      .Method(
          "Find", [](const Transform& t, std::string_view path) { return t.Find(path); }, Params{"path"})
      .Method("TransformPoint", &Transform::TransformPoint, Params{"local"})
      .Method("InverseTransformPoint", &Transform::InverseTransformPoint, Params{"world"})
      .Method("TransformDirection", &Transform::TransformDirection, Params{"local"})
      .Method("InverseTransformDirection", &Transform::InverseTransformDirection, Params{"world"})
      .Method("Translate", &Transform::Translate, Params{"delta"})
      .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
      .Method("SetSiblingIndex", &Transform::SetSiblingIndex, Params{"index"})
      .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
      .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling);

  BindDateTime(s);

  // The functions themselves are bound, not values read at this point, so a script gets the time
  // as it stands when it asks. timeScale, fixedDeltaTime and targetFrameRate have setters; the
  // others are read-only.
  BindClass<engine::Time>(s, "Time")
      .StaticProperty("time", &engine::Time::time)
      .StaticProperty("deltaTime", &engine::Time::deltaTime)
      .StaticProperty("unscaledTime", &engine::Time::unscaledTime)
      .StaticProperty("unscaledDeltaTime", &engine::Time::unscaledDeltaTime)
      .StaticProperty("timeScale", &engine::Time::timeScale, &engine::Time::SetTimeScale)
      .StaticProperty("frameCount", &engine::Time::frameCount)
      .StaticProperty("realtimeSinceStartup", &engine::Time::realtimeSinceStartup)
      .StaticProperty("fixedDeltaTime", &engine::Time::fixedDeltaTime, &engine::Time::SetFixedDeltaTime)
      .StaticProperty("targetFrameRate", &engine::Time::targetFrameRate, &engine::Time::SetTargetFrameRate);

  // The device's key codes (4: back), for the shell or a script to hand a key to what listens.
  BindClass<engine::KeyInput>(s, "KeyInput").Static("Inject", &engine::KeyInput::Inject, Params{"keyCode"});
}

}  // namespace skiff::engine::lua
