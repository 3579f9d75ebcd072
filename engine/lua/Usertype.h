// Binding a host class: how Lua sees it. For a class
//
//   struct Door : Component {
//     explicit Door(std::string name);
//     void Open();
//     static Door* Find(const std::string& name);
//     int opens = 0;
//     const std::string& label() const;
//     void SetLabel(std::string text);
//     static Door* Main();
//   };
//
// the binding
//
//   BindClass<Door>(state, "Door")
//       .Base<Component>()                       // a Door is usable wherever a Component is
//       .Constructor<std::string>(Params{"name"})  // Door.New("gate") or Door("gate")
//       .Method("Open", &Door::Open)             // door:Open()
//       .Method("OpenAsync", &Door::OpenAsync)   // a Task<bool>: door:OpenAsync(function(ok) end)
//       .Static("Find", &Door::Find, Params{"name"})  // Door.Find("gate"); "name" for the annotations
//       .Field("opens", &Door::opens)            // door.opens = 3
//       .Property("label", &Door::label, &Door::SetLabel)  // door.label = "Gate"
//       .StaticProperty("Main", &Door::Main);    // Door.Main
//
// A class is a global table of its name (a dotted name nests: "UILuaWindowBase.RedDot") holding
// its static functions; its static properties are read and written through that table's
// metatable. Instances are userdata whose metatable looks a key up in the class's methods, then
// its getters, then the bases' (caching what it finds). Reading an unknown member gives nil;
// writing one is an error, so a typo does not pass silently. Fields of host-object type are live
// views into their owner (gone with it), except value types (vectors, colours...), which copy.
#pragma once

#include <lua.hpp>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/lua/ClassRegistry.h"
#include "engine/lua/Invoke.h"
#include "engine/lua/Tasks.h"

namespace skiff::engine::lua {

// The names of a bound function's parameters (self excluded), for the editor annotations.
struct Params {
  Params() = default;
  Params(std::initializer_list<const char*> list) : names(list.begin(), list.end()) {}
  std::vector<std::string> names;
};

namespace detail {
// Per-state tables of one class, created on first binding.
struct ClassTables {
  LuaTable metatable, methods, getters, setters, classTable, staticGetters, staticSetters;
};
ClassTables OpenClass(LuaState& state, const TypeInfo& type, const std::string& name);
// Stores `callable` under `name` in `table` (a closure, or a light userdata for accessors),
// making an overload set when the name is already there for the same kind of member.
Callable* AddFunction(LuaState& state, ClassRecord& record, const LuaTable& table, const std::string& name,
                      MemberKind kind, std::unique_ptr<Callable> callable, bool asClosure);
void AddAccessor(LuaState& state, const LuaTable& table, const std::string& name, std::unique_ptr<Callable> callable);
}  // namespace detail

template <class T>
class ClassBuilder {
 public:
  ClassBuilder(LuaState& state, std::string name)
      : state_(state), name_(std::move(name)), tables_(detail::OpenClass(state, TypeOf<T>(), name_)) {
    record().name = name_;
  }

  template <class B>
  ClassBuilder& Base() {
    static_assert(std::is_base_of_v<B, T>, "Base<B>() needs B to be a base class of T");
    TypeOf<T>().AddBase(TypeOf<B>(), [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
    auto& bases = record().bases;
    const std::string baseName = TypeOf<B>().displayName();
    if (std::find(bases.begin(), bases.end(), baseName) == bases.end()) bases.push_back(baseName);
    // Static members are inherited through the class table as well.
    lua_State* L = state_.get();
    PushMetatable(L, TypeOf<B>());   // [baseMeta]
    lua_getfield(L, -1, "__class");  // [baseMeta, baseClass]
    tables_.classTable.Push(L);      // [baseMeta, baseClass, class]
    lua_getmetatable(L, -1);         // [baseMeta, baseClass, class, classMeta]
    lua_pushvalue(L, -3);            // [baseMeta, baseClass, class, classMeta, baseClass]
    lua_setfield(L, -2, "__base");   // [baseMeta, baseClass, class, classMeta]
    lua_pop(L, 4);                   // []
    return *this;
  }

  template <class... A>
  ClassBuilder& Constructor(Params params = {}) {
    auto make = [](lua_State* L, A... args) {
      NewBox<ValueHolder<T>>(L, 0, std::move(args)...);
      PushMetatable(L, TypeOf<T>());
      lua_setmetatable(L, -2);
      return Pushed{1};
    };
    detail::AddFunction(state_, record(), tables_.classTable, "New", MemberKind::StaticMethod,
                        Named(MakeCallable(name_ + ".New", make), std::move(params)), true);
    return *this;
  }

  template <class F>
  ClassBuilder& Method(const std::string& name, F f, Params params = {}) {
    detail::AddFunction(
        state_, record(), tables_.methods, name, MemberKind::Method,
        Named(MakeCallable(name_ + ":" + name, detail::CompletingTasks(std::move(f))), std::move(params)), true);
    return *this;
  }

  template <class F>
  ClassBuilder& Static(const std::string& name, F f, Params params = {}) {
    detail::AddFunction(
        state_, record(), tables_.classTable, name, MemberKind::StaticMethod,
        Named(MakeCallable(name_ + "." + name, detail::CompletingTasks(std::move(f))), std::move(params)), true);
    return *this;
  }

  // A metamethod ("__add", "__eq", "__lt"...) of the instances; several register as overloads.
  template <class F>
  ClassBuilder& Meta(const std::string& name, F f) {
    detail::AddFunction(state_, record(), tables_.metatable, name, MemberKind::Metamethod,
                        MakeCallable(name_ + "." + name, std::move(f)), true);
    return *this;
  }

  template <class M>
  ClassBuilder& Field(const std::string& name, M T::*member) {
    using D = std::remove_cv_t<M>;
    if constexpr (detail::ObjectType<D> && !IsValueType<D>::value) {
      // A live view into the owner: writes through, and is gone with the owner.
      auto get = [member](lua_State* L, const T&) {
        Holder* owner = ToBox(L, 1)->holder;
        EnsureClass<D>(L);
        NewBox<MemberHolder<T, M>>(L, 1, owner, member);
        PushMetatable(L, TypeOf<D>());
        lua_setmetatable(L, -2);
        lua_pushvalue(L, 1);
        lua_setiuservalue(L, -2, 1);
        return Pushed{1};
      };
      detail::AddAccessor(state_, tables_.getters, name, MakeCallable(name_ + "." + name, get));
    } else {
      auto get = [member](const T& self) -> const M& { return self.*member; };
      detail::AddAccessor(state_, tables_.getters, name, MakeCallable(name_ + "." + name, get));
    }
    constexpr bool writable = !std::is_const_v<M> && std::is_copy_assignable_v<D>;
    if constexpr (writable) {
      auto set = [member](T& self, D value) { self.*member = std::move(value); };
      detail::AddAccessor(state_, tables_.setters, name, MakeCallable(name_ + "." + name, set));
    }
    AddValueRecord(name, MemberKind::Field, !writable, [] { return Stack<D>::Name(); });
    return *this;
  }

  template <class G>
  ClassBuilder& Property(const std::string& name, G get) {
    using R = typename FunctionTraits<G>::Result;
    detail::AddAccessor(state_, tables_.getters, name, MakeCallable(name_ + "." + name, std::move(get)));
    AddValueRecord(name, MemberKind::Property, true, [] { return detail::ResultName<R>(); });
    return *this;
  }
  template <class G, class S>
  ClassBuilder& Property(const std::string& name, G get, S set) {
    Property(name, std::move(get));
    detail::AddAccessor(state_, tables_.setters, name, MakeCallable(name_ + "." + name, std::move(set)));
    record().Find(name, MemberKind::Property)->readOnly = false;
    return *this;
  }

  template <class V>
  ClassBuilder& StaticField(const std::string& name, V* variable) {
    using D = std::remove_cv_t<V>;
    if constexpr (detail::ObjectType<D> && !IsValueType<D>::value) {
      detail::AddAccessor(state_, tables_.staticGetters, name,
                          MakeCallable(name_ + "." + name, [variable]() -> V& { return *variable; }));
    } else {
      detail::AddAccessor(state_, tables_.staticGetters, name,
                          MakeCallable(name_ + "." + name, [variable]() -> const V& { return *variable; }));
    }
    constexpr bool writable = !std::is_const_v<V> && std::is_copy_assignable_v<D>;
    if constexpr (writable) {
      detail::AddAccessor(state_, tables_.staticSetters, name,
                          MakeCallable(name_ + "." + name, [variable](D value) { *variable = std::move(value); }));
    }
    AddValueRecord(name, MemberKind::StaticField, !writable, [] { return Stack<D>::Name(); });
    return *this;
  }

  template <class G>
  ClassBuilder& StaticProperty(const std::string& name, G get) {
    using R = typename FunctionTraits<G>::Result;
    detail::AddAccessor(state_, tables_.staticGetters, name, MakeCallable(name_ + "." + name, std::move(get)));
    AddValueRecord(name, MemberKind::StaticProperty, true, [] { return detail::ResultName<R>(); });
    return *this;
  }
  template <class G, class S>
  ClassBuilder& StaticProperty(const std::string& name, G get, S set) {
    StaticProperty(name, std::move(get));
    detail::AddAccessor(state_, tables_.staticSetters, name, MakeCallable(name_ + "." + name, std::move(set)));
    record().Find(name, MemberKind::StaticProperty)->readOnly = false;
    return *this;
  }

  // A fixed value in the class table (enumerations use these).
  template <class V>
  ClassBuilder& Constant(const std::string& name, V value) {
    tables_.classTable.RawSet(name, std::move(value));
    AddValueRecord(name, MemberKind::Constant, true, [] { return Stack<std::decay_t<V>>::Name(); });
    return *this;
  }

  // Non-string keys (list[0], dict[5]): get(self, key) and set(self, key, value).
  template <class G>
  ClassBuilder& Indexer(G get) {
    detail::AddAccessor(state_, tables_.metatable, "__indexer", MakeCallable(name_ + "[]", std::move(get)));
    return *this;
  }
  template <class G, class S>
  ClassBuilder& Indexer(G get, S set) {
    Indexer(std::move(get));
    detail::AddAccessor(state_, tables_.metatable, "__newindexer", MakeCallable(name_ + "[]=", std::move(set)));
    return *this;
  }

  const LuaTable& classTable() const { return tables_.classTable; }
  // A host container class (see ClassRecord::container).
  ClassBuilder& MarkContainer() {
    record().container = true;
    return *this;
  }

 private:
  static std::unique_ptr<Callable> Named(std::unique_ptr<Callable> c, Params params) {
    c->parameterNames = std::move(params.names);
    return c;
  }
  ClassRecord& record() { return state_.registry().Class(name_); }
  void AddValueRecord(const std::string& name, MemberKind kind, bool readOnly, std::function<std::string()> type) {
    auto& r = record();
    if (MemberRecord* existing = r.Find(name, kind)) {
      existing->readOnly = readOnly;
      existing->typeName = std::move(type);
      return;
    }
    r.members.push_back(MemberRecord{name, kind, readOnly, nullptr, std::move(type)});
  }

  LuaState& state_;
  std::string name_;
  detail::ClassTables tables_;
};

// Binds (or reopens) class T under `name` in `state`.
template <class T>
ClassBuilder<T> BindClass(LuaState& state, std::string name) {
  return ClassBuilder<T>(state, std::move(name));
}

// An enumeration as a table of integer constants.
template <class E>
struct EnumClass {};  // stands for the enumeration in the class registry
template <class E>
void BindEnum(LuaState& state, const std::string& name, std::initializer_list<std::pair<const char*, E>> values) {
  ClassBuilder<EnumClass<E>> b(state, name);
  for (const auto& [key, value] : values) b.Constant(key, static_cast<lua_Integer>(value));
}

}  // namespace skiff::engine::lua
