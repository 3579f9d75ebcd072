// The utility library in Lua: LocalPrefs (the store as the game sees it), PrefsUtility (typed
// access plus the developer's local table, PrefsDic), GameTime, and the library's members of the
// shared Utility table. docs/utility.md gives each member's Lua form; the conversions here are
// those forms (plain values for the formats, Lua values for the binary form, type names).
#include <typeinfo>

#include "assets/NativeObjectPool.h"
#include "engine/Animation.h"
#include "engine/lua/Lua.h"
#include "engine/lua/TypeArgument.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Graphic.h"
#include "lua/bindings/Bindings.h"
#include "util/library/GameTime.h"
#include "util/library/LocalPrefs.h"
#include "util/library/PrefsUtility.h"
#include "util/library/Utility_Binary.h"
#include "util/library/Utility_Numbers.h"
#include "util/library/Utility_Physics.h"
#include "util/library/Utility_Scene.h"
#include "util/library/Utility_Tasks.h"
#include "util/library/Utility_Text.h"
#include "util/library/Utility_Time.h"

namespace skiff::lua {

using namespace engine::lua;

namespace {
// The typed getters (with an optional default) and setters both classes share.
template <class Prefs>
ClassBuilder<Prefs> BindTyped(LuaState& s, const std::string& name) {
  // A class used as Prefs must offer the static functions named below with matching signatures, or
  // the template does not compile. Both classes thereby keep the same names and defaults in Lua.
  auto b = BindClass<Prefs>(s, name);
  // A getter called without a default falls back to the type's zero value: GetInt("level") becomes
  // Prefs::GetInt("level", 0), and the float form uses 0.0. A default that is given goes through
  // unchanged.
  b.Static("SetInt", &Prefs::SetInt, Params{"key", "value"})
      .Static(
          "GetInt",
          [](std::string key, std::optional<int> fallback) { return Prefs::GetInt(key, fallback.value_or(0)); },
          Params{"key", "defaultValue"})
      .Static("SetFloat", &Prefs::SetFloat, Params{"key", "value"})
      .Static(
          "GetFloat",
          [](std::string key, std::optional<float> fallback) { return Prefs::GetFloat(key, fallback.value_or(0.0f)); },
          Params{"key", "defaultValue"})
      .Static("SetString", &Prefs::SetString, Params{"key", "value"})
      .Static(
          "GetString",
          [](std::string key, std::optional<std::string> fallback) {
            // Without a default, the fallback for text is the empty string, so a script cannot
            // tell a missing key from a stored empty text by this call alone.
            return Prefs::GetString(key, fallback.value_or(""));
          },
          Params{"key", "defaultValue"})
      .Static("DeleteKey", &Prefs::DeleteKey, Params{"key"});
  // The builder is returned so that BindLibrary can chain the members that only one of the two
  // classes has.
  return b;
}
// Separate from the struct the archive members use, so that both groups can join the one Utility
// table under their own registry entries.
struct UtilityLibraryMembers {};  // the class-registry entry of the library's Utility members

using engine::Component;
using engine::SceneObject;
using engine::Transform;
using engine::Vector3;

// A text that a FormatArg owns (a date's text).
struct OwnedText {
  // The text is held by value because PlainArgument builds it as a temporary. A view or pointer to
  // it would dangle once that function returned.
  std::string text;
  std::string ToString() const { return text; }
};

// A plain convertible value as a format argument: nil, booleans, numbers, strings and dates.
// Anything else (a table, a function, another host object) answers std::nullopt.
std::optional<FormatArg> PlainArgument(const LuaValue& v) {
  // Integers and floats stay apart, so 3 becomes a 64-bit integer and 3.0 a double, and the
  // formatter can treat them differently. Nil is a value of its own here and gives a null
  // argument, which is not the same as the empty optional returned at the end.
  switch (v.kind()) {
    case LuaValue::Kind::Nil:
      return FormatArg(nullptr);
    case LuaValue::Kind::Boolean:
      return FormatArg(v.As<bool>());
    case LuaValue::Kind::Integer:
      return FormatArg(v.As<std::int64_t>());
    case LuaValue::Kind::Number:
      return FormatArg(v.As<double>());
    case LuaValue::Kind::String:
      return FormatArg(OwnedText{v.As<std::string>()});
    default:
      break;
  }
  // A date is a host object and has no case of its own in the switch, so it is tried last. It is
  // turned into text at once, and the argument no longer depends on the Lua object.
  if (auto date = v.TryAs<DateTime>()) return FormatArg(OwnedText{DateTimeText(*date)});
  return std::nullopt;
}

// Converts a list of values into format arguments of the same number and order, which lets callers
// index the result by position. The flag decides what happens to a value without a plain form:
// with it, { 5, a table, "x" } gives 5, null, "x"; without it, the table raises an error that
// names the member.
std::vector<FormatArg> PlainArguments(const LuaValues& values, bool nullForOthers, const char* member) {
  std::vector<FormatArg> args;
  args.reserve(values.size());
  for (const LuaValue& v : values) {
    // Nil passes this test, because PlainArgument answers it with an engaged optional. Only
    // tables, functions and other host objects reach the two branches below. The type name is
    // looked up without a Lua state, which lua_typename does not use.
    if (auto plain = PlainArgument(v)) args.push_back(std::move(*plain));
    else if (nullForOthers) args.emplace_back(nullptr);
    else
      throw LuaException(std::string(member) + ": invalid cast: a " + lua_typename(nullptr, v.luaType()) +
                         " is not a plain convertible value");
  }
  return args;
}

// Copies a Lua value into the tree that GetBinaryFormatData writes, calling itself for table
// contents. The outermost call passes depth 0 and each level of nesting adds one.
Utility::BinaryValue ToBinary(const LuaValue& v, int depth) {
  using Utility::BinaryValue;
  // A table that contains itself would recurse without end, and this limit turns that into an
  // error. A value at exactly the maximum depth is still accepted; one level deeper throws.
  if (depth > Utility::kBinaryFormatMaxDepth) throw LuaException("GetBinaryFormatData: tables nest too deep");
  // Integer and float are stored as different alternatives, so 1 and 1.0 remain distinguishable
  // when FromBinary turns them back into Lua values.
  switch (v.kind()) {
    case LuaValue::Kind::Nil:
      return {};
    case LuaValue::Kind::Boolean:
      return {v.As<bool>()};
    case LuaValue::Kind::Integer:
      return {static_cast<std::int64_t>(v.As<lua_Integer>())};
    case LuaValue::Kind::Number:
      return {v.As<double>()};
    case LuaValue::Kind::String:
      return {v.As<std::string>()};
    default:
      break;
  }
  // Only tables continue past this point. Functions, threads and host objects are refused with
  // their type name instead of being dropped silently.
  if (v.luaType() != LUA_TTABLE)
    throw LuaException(std::string("GetBinaryFormatData: a ") + lua_typename(nullptr, v.luaType()) +
                       " has no binary form");
  const auto table = v.As<LuaTable>();
  // The pairs are gathered first because Lua's length says nothing about keys outside the
  // sequence. Comparing it with the number of pairs chooses the form: { "a", "b" } has length 2
  // and two pairs and becomes a list, while { "a", x = 1 } has length 1 and two pairs and becomes
  // a map.
  std::vector<std::pair<LuaValue, LuaValue>> entries;
  table.ForEach([&](const LuaValue& key, const LuaValue& value) { entries.emplace_back(key, value); });
  const auto length = static_cast<std::size_t>(table.Length());
  // An empty table meets this condition with 0 on both sides, so it is written as an empty list
  // and not as an empty map.
  if (length == entries.size()) {  // a sequence 1 … n: a list
    // The list gets its full size up front, and slot i takes the value at Lua key i + 1, since Lua
    // counts from 1.
    BinaryValue::List list(length);
    for (std::size_t i = 0; i < length; ++i)
      list[i] = ToBinary(table.Get<LuaValue>(static_cast<lua_Integer>(i + 1)), depth + 1);
    return {std::move(list)};
  }
  // Keys are converted by the same function as values, so they face the same type and depth
  // checks. The pairs keep the order of the traversal, which Lua does not fix, so callers should
  // not count on two equal tables listing them alike.
  BinaryValue::Map map;
  for (const auto& [key, value] : entries) map.push_back({ToBinary(key, depth + 1), ToBinary(value, depth + 1)});
  return {std::move(map)};
}

// The reverse of ToBinary: std::visit picks the overload for the stored alternative, and lists and
// maps call back into this function for their contents. A new alternative in BinaryValue needs an
// overload here as well as a case in ToBinary.
LuaValue FromBinary(lua_State* L, const Utility::BinaryValue& v) {
  struct Visit {
    // The visitor carries the state because creating tables and pushing values both need it.
    lua_State* L;
    LuaValue operator()(std::monostate) const { return {}; }
    LuaValue operator()(bool b) const { return b; }
    LuaValue operator()(std::int64_t i) const { return static_cast<lua_Integer>(i); }
    LuaValue operator()(double d) const { return d; }
    LuaValue operator()(const std::string& s) const { return s; }
    LuaValue operator()(const Utility::BinaryValue::List& list) const {
      LuaTable t = LuaState::From(L).NewTable();
      // Shifts back to Lua's counting, so list[0] lands at key 1 and undoes the shift made in
      // ToBinary.
      for (std::size_t i = 0; i < list.size(); ++i) t.RawSet(static_cast<lua_Integer>(i + 1), FromBinary(L, list[i]));
      return LuaValue(t);
    }
    LuaValue operator()(const Utility::BinaryValue::Map& map) const {
      LuaTable t = LuaState::From(L).NewTable();
      for (const auto& [key, value] : map) {
        LuaValue k = FromBinary(L, key);
        // Lua raises an error when a nil key is stored. Checking before the first push gives a
        // clear message and leaves nothing of this entry on the stack.
        if (k.isNil()) throw LuaException("RetrieveObject: a table key is nil");
        // After the three pushes the stack ends in key, value, table. The insert moves the table
        // below the other two, because lua_rawset expects the value on top with its key just
        // beneath.
        k.Push(L);
        // The value is converted while its key is already on the stack. That works because a
        // nested map leaves the stack at the height it found, so the key is still directly below
        // when the value is pushed.
        FromBinary(L, value).Push(L);
        t.Push(L);
        lua_insert(L, -3);  // [.., table, key, value]
        lua_rawset(L, -3);  // [.., table]
        // lua_rawset has removed the key and value, and this removes the table. Without it the
        // stack would grow by one slot per entry and could overflow on a large map.
        lua_pop(L, 1);
      }
      return LuaValue(t);
    }
  };
  return std::visit(Visit{L}, v.value);
}

// The Lua type names RetrieveObject takes for its type argument.
bool IsOfLuaType(const LuaValue& v, std::string_view type) {
  // Nil is accepted for any, string, boolean and table, but not for integer or number. The integer
  // 3 passes as both integer and number, while 3.0 passes only as number.
  if (type == "any") return true;
  if (type == "integer") return v.kind() == LuaValue::Kind::Integer;
  if (type == "number") return v.kind() == LuaValue::Kind::Integer || v.kind() == LuaValue::Kind::Number;
  // These three names are spelled just as lua_typename spells them, so a direct comparison is
  // enough. The two numeric names need the checks above because Lua reports both kinds as
  // "number".
  if (type == "string" || type == "boolean" || type == "table")
    return v.isNil() || std::string_view(lua_typename(nullptr, v.luaType())) == type;
  // An unknown type name throws here instead of returning false, so a misspelled argument is not
  // reported as data of the wrong type.
  throw LuaException("RetrieveObject: '" + std::string(type) +
                     "' is not a type name (table, string, number, integer, boolean or any)");
}

// Returns the first match in the order GetComponents lists them, or null if there is none. typeid
// is applied to the object and not to the pointer, so it yields the component's run-time type,
// which is what the type argument is compared with.
Component* FirstOfType(lua_State* L, SceneObject& object, const TypeArgument& type) {
  for (Component* c : object.GetComponents<Component>())
    if (type.Describes(L, typeid(*c))) return c;
  return nullptr;
}

// Callers run this before they touch any object, so a wrong class is reported even when the object
// itself is nil. The member name is passed in so that the message points to the function the
// script called.
void CheckComponentType(const TypeArgument& type, const char* member) {
  if (!type.Is<Component>())
    throw LuaException(std::string(member) + ": '" + type.name() + "' is not a component class");
}

// The order matters: the class is checked first, a null object then gives null, and only after
// that is the object searched. Both GetOrAddComponent overloads end here.
Component* GetOrAdd(lua_State* L, SceneObject* obj, const TypeArgument& type) {
  CheckComponentType(type, "GetOrAddComponent");
  if (obj == nullptr) return nullptr;
  // Searching before adding means repeated calls return the component already there and do not
  // stack up new ones.
  if (Component* found = FirstOfType(L, *obj, type)) return found;
  // The component is created from the class name, since the type is known only at run time and
  // cannot serve as a template argument.
  return obj->AddComponent(type.name());
}

// Fills the shared Utility table group by group. Parameters declared as std::optional accept nil,
// and value_or then supplies an empty text, byte array or list. Integers that are 32-bit unsigned
// in C++ cross as lua_Integer and are cast at this border, so values outside that range wrap.
void BindUtilityLibrary(LuaState& s) {
  JoinSharedTable<UtilityLibraryMembers>(s, "Utility", [](auto& u) {
    // HidePosition is bound as a field because it can cross as it is; the other two need a
    // conversion on the way. The seed is cast to 32 bits when set, so -1 turns into 4294967295,
    // and the camera is unwrapped to a plain pointer when read.
    u.StaticField("HidePosition", &Utility::HidePosition)
        .StaticProperty(
            "m_uRandomSeed", [] { return static_cast<lua_Integer>(Utility::m_uRandomSeed); },
            [](lua_Integer seed) { Utility::m_uRandomSeed = static_cast<std::uint32_t>(seed); })
        .StaticProperty(
            "MainCamera", [] { return Utility::MainCamera.get(); },
            [](engine::Camera* camera) { Utility::MainCamera = camera; });
    // Texts and encodings.
    u.Static(
         "BytesToUTF8String",
         [](std::optional<Bytes> data) { return Utility::BytesToUTF8String(data.value_or(Bytes{})); }, Params{"data"})
        .Static(
            "UTF8StringToBytes",
            [](std::optional<std::string> str) { return Utility::UTF8StringToBytes(str.value_or("")); }, Params{"str"})
        .Static(
            "GetByteToString",
            [](std::optional<Bytes> data) { return Utility::GetByteToString(data.value_or(Bytes{})); },
            Params{"bybuff"})
        .Static(
            "GetJsonString", [](std::string msg) { return Utility::GetJsonString(msg); }, Params{"msg"})
        .Static(
            "StringToANSIString", [](std::string str) { return Utility::StringToANSIString(str); }, Params{"str"})
        .Static(
            "StringToUnicodeString", [](std::string str) { return Utility::StringToUnicodeString(str); }, Params{"str"})
        .Static(
            "StringLength", [](std::optional<std::string> value) { return Utility::StringLength(value.value_or("")); },
            Params{"value"})
        .Static(
            "UTF8Stringlength",
            [](std::optional<std::string> text) { return Utility::UTF8Stringlength(text.value_or("")); },
            Params{"text"})
        .Static(
            "GetSubString",
            [](std::string content, int oriIndex, int length) {
              return Utility::GetSubString(content, oriIndex, length);
            },
            Params{"content", "oriIndex", "length"})
        .Static(
            "StringFormat",
            [](std::string str, LuaTable obj) {
              // An invalid table leaves the list empty, so the text is formatted without
              // arguments. Values are fetched by index and not by traversal, which keeps their
              // positions: a nil before the end of the table still takes up its place.
              LuaValues values;
              if (obj.valid())
                for (lua_Integer i = 1; i <= obj.Length(); ++i) values.push_back(obj.Get<LuaValue>(i));
              // Passing true means a table or function among the values shows up as a null
              // argument and does not stop the formatting.
              return Utility::StringFormat(str, PlainArguments(values, true, "StringFormat"));
            },
            Params{"str", "obj"})
        .Static(
            "StrExtFormat",
            [](std::string str, LuaValue obj, LuaValue obj1, LuaValue obj2, LuaValue obj3, LuaValue obj4,
               LuaValue obj5) {
              // Six arguments are passed on every call. Those that arrive as nil become null
              // arguments, so the formatter sees the same count however many the script supplied.
              return Utility::StrExtFormat(str,
                                           PlainArguments({obj, obj1, obj2, obj3, obj4, obj5}, true, "StrExtFormat"));
            },
            Params{"str", "obj", "obj1", "obj2", "obj3", "obj4", "obj5"})
        .Static(
            "UtilStrFormat",
            [](LuaValue obj, LuaValue obj1) {
              // This member is strict: with false, a value that has no plain form raises an error.
              // Two values go in, so the result has two elements and both indexes below exist.
              const auto args = PlainArguments({obj, obj1}, false, "UtilStrFormat");
              return Utility::UtilStrFormat(args[0], args[1]);
            },
            Params{"obj", "obj1"})
        .Static(
            "Split", [](std::string str, std::string separator) { return Utility::Split(str, separator); },
            Params{"str", "separator"})
        .Static("ColorToHex", &Utility::ColorToHex, Params{"color"})
        .Static(
            "AESEncrypt",
            [](std::string encryptString, std::string key) {
              // The text and byte forms have separate Lua names because both arrive as Lua
              // strings, and no overload could be chosen from the argument. The string_view
              // selects the text version.
              return Utility::AESEncrypt(std::string_view(encryptString), key);
            },
            Params{"encryptString", "key"})
        .Static(
            "AESEncryptBytes",
            [](Bytes encryptBytes, std::string key) {
              // The span selects the byte version of the same C++ function. It views the lambda's
              // own copy of the data, which lives until the call returns.
              return Utility::AESEncrypt(std::span<const std::uint8_t>(encryptBytes), key);
            },
            Params{"encryptBytes", "key"})
        .Static(
            "AESDecrypt",
            [](std::string decryptStr, std::string key) {
              // Same split as for encrypting: the C++ overload follows from the view type, and the
              // script chooses by name.
              return Utility::AESDecrypt(std::string_view(decryptStr), key);
            },
            Params{"decryptStr", "key"})
        .Static(
            "AESDecryptBytes",
            [](Bytes decryptBytes, std::string key) {
              return Utility::AESDecrypt(std::span<const std::uint8_t>(decryptBytes), key);
            },
            Params{"decryptBytes", "key"});
    // Time.
    u.Static(
         "UnixTimestampToDateTime",
         [](lua_Integer timestamp) { return Utility::UnixTimestampToDateTime(static_cast<std::uint32_t>(timestamp)); },
         Params{"timestamp"})
        .Static(
            "DateTimeToUnixTimestamp",
            [](DateTime time) { return static_cast<lua_Integer>(Utility::DateTimeToUnixTimestamp(time)); },
            Params{"time"})
        .Static("GetTime", &Utility::GetTime, Params{"count"})
        .Static("InitTimeFormat", &Utility::InitTimeFormat)
        .Static("TextTime", &Utility::TextTime, Params{"text", "time"});
    // Scene tree and components.
    u.Static(
         "DeepFind", [](SceneObject* parent, std::string name) { return Utility::DeepFind(parent, name); },
         Params{"parent", "name"})
        .Static(
            "DeepFindChild", [](SceneObject* parent, std::string name) { return Utility::DeepFindChild(parent, name); },
            Params{"parent", "name"})
        .Static(
            "DeepFindChildren",
            [](SceneObject* parent, std::string name) { return Utility::DeepFindChildren(parent, name); },
            Params{"parent", "name"})
        .Static("GetAllChildren", &Utility::GetAllChildren, Params{"parent"})
        .Static(
            "DeepFindComponent",
            [](lua_State* L, Transform* parent, const TypeArgument& t, std::optional<std::vector<Transform*>> list) {
              // The script's list is converted to a vector, so its Lua table is not changed by the
              // search. The vector starts with those entries and goes back as the return value,
              // which scripts have to use.
              std::vector<Transform*> found = list.value_or(std::vector<Transform*>{});
              // The predicate holds L and t by reference, so it is valid only during this call and
              // must not be stored.
              Utility::DeepFindComponent(
                  parent, [&](const Component& c) { return t.Describes(L, typeid(c)); }, found);
              return found;
            },
            Params{"parent", "t", "list"})
        .Static(
            "DirectFind", [](std::string path, SceneObject* obj) { return Utility::DirectFind(path, obj); },
            Params{"path", "obj"})
        .Static(
            "DestoryAllChildren", [](SceneObject* obj, bool all) { Utility::DestoryAllChildren(obj, all); },
            Params{"obj", "isIncludeInactive"})
        .Static(
            "DestoryAllChildren", [](Transform* trans, bool all) { Utility::DestoryAllChildren(trans, all); },
            Params{"trans", "isIncludeInactive"})
        .Static(
            "Destory", [](std::vector<Component*> list) { Utility::Destory(list); }, Params{"list"})
        .Static(
            "Clone",
            [](lua_State* L, const TypeArgument& type, Component* original) -> Component* {
              // Checked before cloning, so a wrong class raises its error without leaving a copy
              // behind in the scene.
              CheckComponentType(type, "Clone");
              SceneObject* copy = Utility::CloneObject(original);
              // The match is looked up on the copy, not on the original, so a script gets the
              // component it may change freely. If no copy was made, the result is nil.
              return copy ? FirstOfType(L, *copy, type) : nullptr;
            },
            Params{"T", "template"})
        .Static(
            "GetOrAddComponent",
            [](lua_State* L, SceneObject* obj, const TypeArgument& type) { return GetOrAdd(L, obj, type); },
            Params{"obj", "type"})
        .Static(
            "GetOrAddComponent",
            [](lua_State* L, Transform* trans, const TypeArgument& type) {
              // Lets scripts pass a transform in place of its object. A nil transform becomes a
              // null object, for which GetOrAdd returns nil once the class has been checked.
              return GetOrAdd(L, trans ? &trans->sceneObject() : nullptr, type);
            },
            Params{"trans", "type"})
        .Static("SetActiveIfNeed", &Utility::SetActiveIfNeed, Params{"obj", "active"})
        .Static("ReSetTransform", &Utility::ReSetTransform, Params{"trans", "parentTrans", "pos"})
        .Static(
            "SetLayer", [](SceneObject* obj, std::string layerName) { Utility::SetLayer(obj, layerName); },
            Params{"obj", "layerName"})
        .Static(
            "SetLayer", [](Transform* trans, int layer) { Utility::SetLayer(trans, layer); }, Params{"trans", "layer"})
        .Static(
            "SetMaterial", [](SceneObject* cell, std::string assetName) { Utility::SetMaterial(cell, assetName); },
            Params{"cell", "assetName"})
        .Static(
            "SetRenderColor",
            [](SceneObject* obj, std::string name, engine::Color color) { Utility::SetRenderColor(obj, name, color); },
            Params{"obj", "name", "color"})
        .Static(
            "SetAnimationStateNTime",
            [](engine::Animation* animation, std::string name, float nTime) {
              Utility::SetAnimationStateNTime(animation, name, nTime);
            },
            Params{"animation", "name", "nTime"})
        .Static(
            "GetAnimationStateTime",
            [](engine::Animation* animation, std::string name) {
              return Utility::GetAnimationStateTime(animation, name);
            },
            Params{"animation", "name"})
        .Static("ClearNativeObjectPool", &NativeObjectPool::clearAll);
    // Geometry and cameras.
    u.Static("VectorToAngle", &Utility::VectorToAngle, Params{"vector"})
        .Static("AngleToVerctor", &Utility::AngleToVerctor, Params{"angleValue"})
        .Static("RotateToDir2D", &Utility::RotateToDir2D, Params{"tran", "dir", "flipY"})
        .Static("RotateToPoint2D", &Utility::RotateToPoint2D, Params{"tran", "target", "flipY"})
        .Static("RotateToTran2D", &Utility::RotateToTran2D, Params{"tran", "target", "flipY"})
        .Static(
            "GetCameraFovPositionByDistance",
            [](const engine::Camera& cam, float distance) {
              const auto corners = Utility::GetCameraFovPositionByDistance(cam, distance);
              // The corners are copied in their order into a std::vector, the list type that the
              // other bindings here exchange with Lua.
              return std::vector<Vector3>(corners.begin(), corners.end());
            },
            Params{"cam", "distance"})
        .Static("GetMainCameraVPMatrix", &Utility::GetMainCameraVPMatrix)
        .Static(
            "Raycast", [](const engine::Ray& ray) { return Utility::Raycast(ray); }, Params{"ray"})
        .Static(
            "Raycast",
            [](const engine::Ray& ray, float maxDis, std::string layer) {
              return Utility::Raycast(ray, maxDis, layer);
            },
            Params{"ray", "maxDis", "layer"})
        .Static(
            "RaycastExclude",
            [](const engine::Ray& ray, std::optional<std::vector<std::string>> layers) {
              // Nil means that no layer is excluded, because it turns into an empty list.
              return Utility::RaycastExclude(ray, layers.value_or(std::vector<std::string>{}));
            },
            Params{"ray", "layers"})
        .Static(
            "CastLayer",
            [](engine::Vector2 position, std::string layer) { return Utility::CastLayer(position, layer); },
            Params{"position", "layer"})
        .Static(
            "Pointscast",
            [](Vector3 s, Vector3 e, float maxDis, std::string layer) {
              return Utility::Pointscast(s, e, maxDis, layer);
            },
            Params{"s", "e", "maxDis", "layer"})
        .Static("VectorDistance", &Utility::VectorDistance, Params{"x", "y", "z", "a", "b", "c"});
    // Numbers.
    u.Static(
         "Random",
         [](lua_Integer uRange) {
           // The range is cast down to 32 bits, and the result is widened to lua_Integer so that
           // values above 2147483647 stay positive in Lua.
           return static_cast<lua_Integer>(Utility::Random(static_cast<std::uint32_t>(uRange)));
         },
         Params{"uRange"})
        .Static("qSqrt", &Utility::qSqrt, Params{"x"})
        .Static("GetFirstInInt", &Utility::GetFirstInInt, Params{"i", "residue"});
    // Tasks and application.
    u.Static(
         "RunActionTask", [](Callback<> action) { Utility::RunActionTaskOnMainThread([action] { action(); }); },
         Params{"action"})
        .Static("WaitAllTask", &Utility::WaitAllTask, Params{"callback"})
        .Static("ApplicationQuit", &Utility::ApplicationQuit)
        .Static("GetMacAddress", &Utility::GetMacAddress)
        .Static(
            "GetBinaryFormatData", [](LuaValue msg) { return Utility::GetBinaryFormatData(ToBinary(msg, 0)); },
            Params{"msg"})
        .Static(
            "RetrieveObject",
            [](lua_State* L, std::string type, std::optional<Bytes> binaryData) -> LuaValue {
              // Nil data answers nil before the type name is looked at, so even an unknown name
              // raises no error in this case.
              if (!binaryData) return {};
              // The data is rebuilt as a Lua value first and tested afterwards, because the
              // accepted names describe Lua types. Data written from { 1, 2 } passes for "table"
              // and "any" but throws for "string".
              LuaValue value = FromBinary(L, Utility::RetrieveValue(*binaryData));
              if (!IsOfLuaType(value, type))
                throw LuaException("RetrieveObject: invalid cast: the data holds a " +
                                   std::string(lua_typename(L, value.luaType())) + ", not a " + type);
              return value;
            },
            Params{"T", "binaryData"});
  });
}

}  // namespace

// Binds the shared table, the time class and both preference classes. The two BindTyped calls
// create the common getters and setters, and the chains behind them add what differs.
void BindLibrary(LuaState& s) {
  BindUtilityLibrary(s);
  // Bound through a pointer to the static variable itself, so Lua works with the live value and no
  // accessor pair is needed.
  BindClass<GameTime>(s, "GameTime").StaticField("GTScale", &GameTime::GTScale);
  BindTyped<LocalPrefs>(s, "LocalPrefs")
      .Static("HasKey", &LocalPrefs::HasKey, Params{"key"})
      .Static("DeleteAll", &LocalPrefs::DeleteAll)
      .Static("Save", &LocalPrefs::Save);
  // HasKey, DeleteAll and Save are chained for LocalPrefs alone, so scripts do not find them on
  // this class.
  BindTyped<PrefsUtility>(s, "PrefsUtility")
      .Static("Init", &PrefsUtility::Init)
      // The local table's value as JSON text ("" when the key is not there).
      .Static(
          "GetPrefsDicValue",
          [](std::string key) {
            // Uses find and not the index operator, which on a standard map would insert an empty
            // entry for each unknown key that a script asks about.
            auto it = PrefsUtility::PrefsDic.find(key);
            // The JSON text of a value is never empty: a stored empty string comes back as two
            // quotation marks. An empty result therefore means that the key is missing. Stored
            // strings keep their quotes, so scripts must parse the result before using it.
            return it == PrefsUtility::PrefsDic.end() ? std::string() : it->second.dump();
          },
          Params{"key"});
}

}  // namespace skiff::lua
