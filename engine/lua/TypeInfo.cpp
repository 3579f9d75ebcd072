// Type relations, our userdata, and the cache that gives one host object one userdata.
#include "engine/lua/TypeInfo.h"

#include "engine/lua/Lua.h"

namespace skiff::engine::lua {

namespace {
// The state's weak-valued table of object pointer -> its userdata, pushed; made on first use.
void PushObjectsTable(lua_State* L) {
  // A reference into the LuaState, so the luaL_ref result assigned below is what later calls find.
  int& ref = LuaState::From(L).objectsRef;
  if (ref != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    return;
  }
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  // luaL_ref pops the value it stores, so a copy goes in and the table itself stays on top for the
  // caller.
  lua_pushvalue(L, -1);
  ref = luaL_ref(L, LUA_REGISTRYINDEX);
}
}  // namespace

bool TypeInfo::DerivesFrom(const TypeInfo& other) const {
  if (this == &other) return true;
  for (const auto& b : bases)
    if (b.info->DerivesFrom(other)) return true;
  return false;
}

void TypeInfo::AddBase(const TypeInfo& base, void* (*upcast)(void*)) {
  // TypeInfo outlives any one state, so binding the class again must not list the base twice; the
  // first upcast stays.
  for (const auto& b : bases)
    if (b.info == &base) return;
  bases.push_back(Base{&base, upcast});
}

// Depth first, adjusting the pointer at each step up. With bases A then B, a cast to B gets
// nullptr through A, then succeeds through B's upcast.
void* CastTo(const TypeInfo& from, const TypeInfo& to, void* p) {
  if (&from == &to || p == nullptr) return p;
  for (const auto& b : from.bases)
    if (void* q = CastTo(*b.info, to, b.upcast(p))) return q;
  return nullptr;
}

Box* ToBox(lua_State* L, int index) {
  // Light userdata has its own type tag and fails here; the size test must come before magic is
  // read, or a smaller block would be read past its end.
  if (lua_type(L, index) != LUA_TUSERDATA || lua_rawlen(L, index) < sizeof(Box)) return nullptr;
  auto* box = static_cast<Box*>(lua_touserdata(L, index));
  return box->magic == Box::kMagic ? box : nullptr;
}

std::string TypeNameAt(lua_State* L, int index) {
  if (Box* box = ToBox(L, index)) {
    // GcEntry clears the holder once it has destroyed it.
    if (box->holder == nullptr) return "userdata";
    std::string name = box->holder->type->displayName();
    if (box->holder->Get() == nullptr) name += " (destroyed)";
    return name;
  }
  return luaL_typename(L, index);
}

void ThrowTypeError(lua_State* L, int index, std::string_view expected) {
  throw ConversionError(index, std::string(expected) + " expected, got " + TypeNameAt(L, index));
}

void PushMetatable(lua_State* L, const TypeInfo& type) {
  // The key is the TypeInfo's address, under which OpenClass stores the metatable.
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &type) != LUA_TTABLE) {
    lua_pop(L, 1);
    throw LuaException(std::string("host type ") + type.displayName() + " is not bound to Lua");
  }
}

bool HasMetatable(lua_State* L, const TypeInfo& type) {
  bool has = lua_rawgetp(L, LUA_REGISTRYINDEX, &type) == LUA_TTABLE;
  lua_pop(L, 1);
  return has;
}

namespace detail {

// A hit leaves just the userdata on the stack, a miss leaves nothing. The type must match exactly,
// since a base can share its derived object's address.
bool PushCachedObject(lua_State* L, void* typed, const TypeInfo& type) {
  PushObjectsTable(L);
  lua_rawgetp(L, -1, typed);
  Box* box = ToBox(L, -1);
  // The same address can be a new object after the old one went: only a live match counts.
  if (box != nullptr && box->holder != nullptr && box->holder->type == &type && box->holder->Get() == typed) {
    lua_remove(L, -2);
    return true;
  }
  lua_pop(L, 2);
  return false;
}

// Expects the userdata on top and leaves it there; an older entry for the address is replaced.
void CacheObject(lua_State* L, void* typed) {
  PushObjectsTable(L);
  lua_pushvalue(L, -2);
  lua_rawsetp(L, -2, typed);
  lua_pop(L, 1);
}

void* ObjectPointer(lua_State* L, int index, const TypeInfo& want, bool* gone) {
  // Nil leaves gone untouched, which tells it from a destroyed object.
  if (lua_isnoneornil(L, index)) return nullptr;
  Box* box = ToBox(L, index);
  if (box == nullptr || box->holder == nullptr) ThrowTypeError(L, index, want.displayName());
  void* p = box->holder->Get();
  if (p == nullptr) {
    // CastTo gives nullptr for any null pointer, so only the type relation can still reject a
    // wrong class here.
    if (!box->holder->type->DerivesFrom(want)) ThrowTypeError(L, index, want.displayName());
    if (gone) *gone = true;
    return nullptr;
  }
  void* cast = CastTo(*box->holder->type, want, p);
  if (cast == nullptr) ThrowTypeError(L, index, want.displayName());
  return cast;
}

}  // namespace detail
}  // namespace skiff::engine::lua

namespace skiff::engine::lua::detail {
// Index 5 with count 3 reads "index 5 is out of range (Count 3)".
void ThrowIndexError(lua_Integer index, std::size_t count) {
  throw LuaException("index " + std::to_string(index) + " is out of range (Count " + std::to_string(count) + ")");
}
}  // namespace skiff::engine::lua::detail
