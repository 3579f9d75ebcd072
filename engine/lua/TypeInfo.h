// What the binding knows about a host type, and the userdata that carries a host object.
//
// Every host object in Lua is a full userdata laid out as a Box header followed by a Holder.
// The Box's magic tells our userdata from any other; the Holder says how the object is held:
// by value (Lua owns it), by raw pointer (the host owns it), by shared pointer, as a weak engine
// handle (reads as gone once the object is destroyed), or as a member of another held object
// (gone with its owner). Holder::Get() returns the object typed as holder->type, or nullptr
// when it is gone.
//
// TypeInfo is process-wide, one per C++ type: its Lua name and its bases with the upcasts that
// adjust the pointer, so a Button held as Button is usable where a Component is wanted.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace skiff::engine::lua {

struct TypeInfo {
  explicit TypeInfo(std::type_index t) : type(t) {}
  std::type_index type;
  std::string name;  // the Lua class name once bound

  struct Base {
    const TypeInfo* info;
    void* (*upcast)(void*);
  };
  std::vector<Base> bases;

  const char* displayName() const { return name.empty() ? type.name() : name.c_str(); }
  // The type as the annotations name it: its class, or "userdata" for a type never bound (the
  // C++ name means nothing to a script).
  std::string luaName() const { return name.empty() ? "userdata" : name; }
  bool DerivesFrom(const TypeInfo& other) const;
  void AddBase(const TypeInfo& base, void* (*upcast)(void*));
};

template <class T>
TypeInfo& TypeOf() {
  static TypeInfo info{std::type_index(typeid(T))};
  return info;
}

// p typed as `from`, seen as `to` (nullptr when `to` is neither from nor one of its bases).
void* CastTo(const TypeInfo& from, const TypeInfo& to, void* p);

struct Holder {
  explicit Holder(const TypeInfo* t) : type(t) {}
  virtual ~Holder() = default;
  virtual void* Get() = 0;
  // True for holders that may turn gone while Lua still has them.
  virtual bool CanExpire() const { return false; }
  const TypeInfo* type;
};

struct Box {
  static constexpr std::uint32_t kMagic = 0x4c554142;  // tells our userdata from others
  std::uint32_t magic = kMagic;
  Holder* holder = nullptr;
};

// Our box at `index`, or nullptr when the value is something else.
Box* ToBox(lua_State* L, int index);

template <class T>
struct ValueHolder final : Holder {
  template <class... A>
  explicit ValueHolder(A&&... args) : Holder(&TypeOf<T>()), value(std::forward<A>(args)...) {}
  void* Get() override { return &value; }
  T value;
};

struct PointerHolder final : Holder {
  PointerHolder(const TypeInfo* t, void* p) : Holder(t), pointer(p) {}
  void* Get() override { return pointer; }
  void* pointer;
};

template <class T>
struct SharedHolder final : Holder {
  SharedHolder(const TypeInfo* t, std::shared_ptr<T> p, void* typed)
      : Holder(t), pointer(std::move(p)), typedPointer(typed) {}
  void* Get() override { return typedPointer; }
  std::shared_ptr<T> pointer;
  void* typedPointer;
};

// A host object Lua may only see, never keep: the userdata reads as gone once the object's
// WeakAnchor is destroyed (with the object). For back references a script holds beside its
// object ("this"), where a strong one would make a cycle the collector cannot break.
class WeakAnchor {
 public:
  WeakAnchor() : token_(std::make_shared<char>()) {}
  WeakAnchor(const WeakAnchor&) : WeakAnchor() {}  // a copy is a different object
  WeakAnchor& operator=(const WeakAnchor&) { return *this; }
  std::weak_ptr<const void> Watch() const { return token_; }

 private:
  std::shared_ptr<char> token_;
};

struct AnchoredHolder final : Holder {
  AnchoredHolder(const TypeInfo* t, void* p, std::weak_ptr<const void> a)
      : Holder(t), pointer(p), alive(std::move(a)) {}
  void* Get() override { return alive.expired() ? nullptr : pointer; }
  bool CanExpire() const override { return true; }
  void* pointer;
  std::weak_ptr<const void> alive;
};

// A member of another held object; the owner's userdata is kept alive as this one's user value.
template <class Owner, class M>
struct MemberHolder final : Holder {
  MemberHolder(Holder* o, M Owner::*m) : Holder(&TypeOf<M>()), owner(o), member(m) {}
  void* Get() override {
    void* p = owner->Get();
    if (p == nullptr) return nullptr;
    auto* typed = static_cast<Owner*>(CastTo(*owner->type, TypeOf<Owner>(), p));
    return typed ? &(typed->*member) : nullptr;
  }
  bool CanExpire() const override { return owner->CanExpire(); }
  Holder* owner;
  M Owner::*member;
};

// Allocates a box with room for a Holder of type H, constructs it and sets the class metatable
// (which must exist: see EnsureClass).
template <class H, class... A>
H* NewBox(lua_State* L, int userValues, A&&... args) {
  struct Layout {
    Box box;
    alignas(H) unsigned char storage[sizeof(H)];
  };
  auto* layout = static_cast<Layout*>(lua_newuserdatauv(L, sizeof(Layout), userValues));
  new (&layout->box) Box();
  H* holder = new (layout->storage) H(std::forward<A>(args)...);
  layout->box.holder = holder;
  return holder;
}

}  // namespace skiff::engine::lua
