// The type argument of a generic host member (Clone<T>, GetOrAddComponent<T>, RetrieveObject<T>)
// as Lua gives it: the class's Lua name, a string, in the argument's place:
//
//   local image = SceneObject.Find("Badge"):GetOrAddComponent("Image")
//
// A TypeArgument parameter receives the class bound under that name in the calling state; the
// state's own record of its bound classes is the registry, so every bound class can be named and
// none needs registering twice. A name no class has is a bad argument that names it. The member
// then works through the type: whether a value is one (Holds), whether it is a kind of some host
// type (Is<T>), or the engine's registry of components under the same name.
#pragma once

#include <lua.hpp>

#include <string>
#include <typeindex>
#include <typeinfo>

#include "engine/lua/LuaState.h"
#include "engine/lua/Stack.h"
#include "engine/lua/TypeInfo.h"

namespace skiff::engine::lua {

class TypeArgument {
 public:
  TypeArgument(const TypeInfo& info, std::string name) : info_(&info), name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  const TypeInfo& info() const { return *info_; }
  // The named class is T or derives from it.
  template <class T>
  bool Is() const {
    return info_->DerivesFrom(TypeOf<T>());
  }
  // A host object of dynamic type `dynamic` is one of the named class (its bound class is that
  // class or derives from it) in the state of L.
  bool Describes(lua_State* L, const std::type_info& dynamic) const {
    const TypeInfo* bound = LuaState::From(L).BoundType(std::type_index(dynamic));
    return bound != nullptr && bound->DerivesFrom(*info_);
  }
  // The value at `index` is a live object of the named class or of one derived from it.
  bool Holds(lua_State* L, int index) const {
    Box* box = ToBox(L, index);
    return box != nullptr && box->holder != nullptr && box->holder->Get() != nullptr &&
           box->holder->type->DerivesFrom(*info_);
  }

 private:
  const TypeInfo* info_;
  std::string name_;
};

template <>
struct Stack<TypeArgument> {
  static void Push(lua_State* L, const TypeArgument& t) { lua_pushlstring(L, t.name().data(), t.name().size()); }
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static TypeArgument Get(lua_State* L, int i) {
    if (!Is(L, i)) ThrowTypeError(L, i, "type name (string)");
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    std::string name(s, n);
    const TypeInfo* info = LuaState::From(L).BoundType(std::string_view(name));
    if (info == nullptr) throw ConversionError(i, "no class is named '" + name + "'");
    return TypeArgument(*info, std::move(name));
  }
  static std::string Name() { return "string"; }
};

}  // namespace skiff::engine::lua
