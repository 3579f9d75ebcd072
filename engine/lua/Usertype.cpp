// The metatables behind bound classes: member lookup with inheritance, accessors, statics,
// construction through the class table, identity and finalisation.
#include "engine/lua/Usertype.h"

#include "engine/lua/Lua.h"

namespace skiff::engine::lua {

int CallableEntry(lua_State* L) {
  auto* c = static_cast<Callable*>(lua_touserdata(L, lua_upvalueindex(1)));
  return RunRaisingLuaErrors(L, [&] { return c->Call(L); });
}

void PushCallable(lua_State* L, Callable* callable) {
  lua_pushlightuserdata(L, callable);
  lua_pushcclosure(L, CallableEntry, 1);
}

int OverloadSet::Call(lua_State* L) {
  for (Callable* c : candidates_)
    if (c->Accepts(L)) return c->Call(L);
  std::string given;
  for (int i = 1, n = lua_gettop(L); i <= n; ++i) given += (i > 1 ? ", " : "") + TypeNameAt(L, i);
  throw LuaException("no form of '" + name + "' takes (" + given + ")");
}

bool OverloadSet::Accepts(lua_State* L) const {
  for (Callable* c : candidates_)
    if (c->Accepts(L)) return true;
  return false;
}

namespace {

int CallAccessor(lua_State* L, void* accessor) {
  auto* c = static_cast<Callable*>(accessor);
  return RunRaisingLuaErrors(L, [&] { return c->Call(L); });
}

// Looks `key` (at index 2) up in the bases of `type`: pushes the member and returns 1 for a
// method, 2 for a getter (a light userdata), 3 for a setter; 0 (nothing pushed) on a miss.
int FindInBases(lua_State* L, const TypeInfo& type, const char* table, int found) {
  for (const auto& base : type.bases) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, base.info) != LUA_TTABLE) {
      lua_pop(L, 1);
      continue;
    }
    if (found != 3) {
      lua_getfield(L, -1, "__methods");
      lua_pushvalue(L, 2);
      if (lua_rawget(L, -2) != LUA_TNIL) {
        lua_replace(L, -3);
        lua_pop(L, 1);
        return 1;
      }
      lua_pop(L, 2);
    }
    lua_getfield(L, -1, table);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, -2) == LUA_TLIGHTUSERDATA) {
      lua_replace(L, -3);
      lua_pop(L, 1);
      return found;
    }
    lua_pop(L, 3);
    if (int r = FindInBases(L, *base.info, table, found)) return r;
  }
  return 0;
}

int IndexEntry(lua_State* L) {
  if (lua_type(L, 2) == LUA_TSTRING) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(2)) == LUA_TLIGHTUSERDATA) {
      void* g = lua_touserdata(L, -1);
      lua_pop(L, 1);
      return CallAccessor(L, g);
    }
    lua_pop(L, 1);
    const auto* type = static_cast<const TypeInfo*>(lua_touserdata(L, lua_upvalueindex(3)));
    int kind = FindInBases(L, *type, "__getters", 2);
    if (kind != 0) {
      // Remember it here, so the next lookup is one step.
      lua_pushvalue(L, 2);
      lua_pushvalue(L, -2);
      lua_rawset(L, lua_upvalueindex(kind == 1 ? 1 : 2));
      if (kind == 1) return 1;
      void* g = lua_touserdata(L, -1);
      lua_pop(L, 1);
      return CallAccessor(L, g);
    }
  }
  // Not a member: containers look the key up in their elements.
  if (luaL_getmetafield(L, 1, "__indexer") == LUA_TLIGHTUSERDATA) {
    void* g = lua_touserdata(L, -1);
    lua_pop(L, 1);
    return CallAccessor(L, g);
  }
  lua_pushnil(L);
  return 1;
}

[[noreturn]] void NoMember(lua_State* L, int keyIndex, const char* className, bool isStatic) {
  lua_pushfstring(L, "%s has no %smember '%s' to assign", className, isStatic ? "static " : "",
                  luaL_tolstring(L, keyIndex, nullptr));
  lua_error(L);
  std::abort();  // not reached: lua_error throws
}

int NewIndexEntry(lua_State* L) {
  const auto* type = static_cast<const TypeInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
  if (lua_type(L, 2) == LUA_TSTRING) {
    lua_pushvalue(L, 2);
    bool found = lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA;
    if (!found) {
      lua_pop(L, 1);
      found = FindInBases(L, *type, "__setters", 3) != 0;
      if (found) {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, -2);
        lua_rawset(L, lua_upvalueindex(1));
      }
    }
    if (found) {
      void* s = lua_touserdata(L, -1);
      lua_pop(L, 1);
      lua_remove(L, 2);  // the setter takes (self, value)
      return CallAccessor(L, s);
    }
  }
  if (luaL_getmetafield(L, 1, "__newindexer") == LUA_TLIGHTUSERDATA) {
    void* s = lua_touserdata(L, -1);
    lua_pop(L, 1);
    return CallAccessor(L, s);
  }
  NoMember(L, 2, type->displayName(), false);
}

int StaticIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
    void* g = lua_touserdata(L, -1);
    lua_settop(L, 0);  // a static getter takes no arguments
    return CallAccessor(L, g);
  }
  lua_pop(L, 1);
  if (lua_getmetatable(L, 1) && lua_getfield(L, -1, "__base") == LUA_TTABLE) {
    lua_pushvalue(L, 2);
    lua_gettable(L, -2);  // the base class table: its statics, then its base's
    return 1;
  }
  lua_pushnil(L);
  return 1;
}

int StaticNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
    void* s = lua_touserdata(L, -1);
    lua_pop(L, 1);
    lua_remove(L, 1);
    lua_remove(L, 1);  // the setter takes (value)
    return CallAccessor(L, s);
  }
  lua_pop(L, 1);
  if (lua_getmetatable(L, 1) && lua_getfield(L, -1, "__base") == LUA_TTABLE) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_settable(L, -3);
    return 0;
  }
  lua_getmetatable(L, 1);
  lua_getfield(L, -1, "__name");
  NoMember(L, 2, lua_tostring(L, -1), true);
}

int ClassCall(lua_State* L) {
  if (lua_getfield(L, 1, "New") == LUA_TNIL) {
    lua_getmetatable(L, 1);
    lua_getfield(L, -1, "__name");
    return luaL_error(L, "%s has no constructor", lua_tostring(L, -1));
  }
  lua_replace(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

int GcEntry(lua_State* L) {
  Box* box = ToBox(L, 1);
  if (box != nullptr && box->holder != nullptr) {
    box->holder->~Holder();
    box->holder = nullptr;
  }
  return 0;
}

int EqEntry(lua_State* L) {
  Box* a = ToBox(L, 1);
  Box* b = ToBox(L, 2);
  bool same = false;
  if (a && b && a->holder && b->holder) {
    void* pa = a->holder->Get();
    void* pb = b->holder->Get();
    if (pa && pb) {
      if (void* cb = CastTo(*b->holder->type, *a->holder->type, pb)) same = cb == pa;
      else if (void* ca = CastTo(*a->holder->type, *b->holder->type, pa)) same = ca == pb;
    }
  }
  lua_pushboolean(L, same || a == b);
  return 1;
}

int ToStringEntry(lua_State* L) {
  Box* box = ToBox(L, 1);
  if (box == nullptr || box->holder == nullptr) {
    lua_pushliteral(L, "userdata");
  } else if (void* p = box->holder->Get()) {
    lua_pushfstring(L, "%s: %p", box->holder->type->displayName(), p);
  } else {
    lua_pushfstring(L, "%s (destroyed)", box->holder->type->displayName());
  }
  return 1;
}

void PlaceGlobal(lua_State* L, const std::string& path) {
  // The class table is on top; nest it under the dotted path, creating tables on the way.
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (dot == std::string::npos) {
      // A nested class bound first left a plain table here: its entries move into the class.
      lua_pushstring(L, part.c_str());
      if (lua_rawget(L, -2) == LUA_TTABLE && !lua_getmetatable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
          lua_pushvalue(L, -2);
          lua_insert(L, -2);
          lua_rawset(L, -6);
        }
      } else if (lua_istable(L, -1)) {
        lua_pop(L, 1);  // the metatable
      }
      lua_pop(L, 1);
      lua_pushstring(L, part.c_str());
      lua_pushvalue(L, -3);
      lua_rawset(L, -3);  // raw: a parent class table refuses unknown static members
      break;
    }
    lua_pushstring(L, part.c_str());
    if (lua_rawget(L, -2) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushstring(L, part.c_str());
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    }
    lua_remove(L, -2);
    start = dot + 1;
  }
  lua_pop(L, 2);
}

LuaTable FieldTable(lua_State* L, const char* name) {
  lua_getfield(L, -1, name);
  LuaTable t(L, -1);
  lua_pop(L, 1);
  return t;
}

}  // namespace

namespace detail {

ClassTables OpenClass(LuaState& state, const TypeInfo& type, const std::string& name) {
  lua_State* L = state.get();
  ClassTables t;
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &type) == LUA_TTABLE) {
    t.metatable = LuaTable(L, -1);
    t.methods = FieldTable(L, "__methods");
    t.getters = FieldTable(L, "__getters");
    t.setters = FieldTable(L, "__setters");
    lua_getfield(L, -1, "__class");
    t.classTable = LuaTable(L, -1);
    lua_getmetatable(L, -1);
    t.staticGetters = FieldTable(L, "__getters");
    t.staticSetters = FieldTable(L, "__setters");
    lua_pop(L, 3);
    return t;
  }
  lua_pop(L, 1);
  auto& info = const_cast<TypeInfo&>(type);
  if (info.name.empty()) info.name = name;
  lua_newtable(L);  // metatable
  lua_pushstring(L, name.c_str());
  lua_setfield(L, -2, "__name");
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, -3, "__methods");
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, -4, "__getters");
  lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
  lua_pushcclosure(L, IndexEntry, 3);
  lua_setfield(L, -2, "__index");
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, -3, "__setters");
  lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
  lua_pushcclosure(L, NewIndexEntry, 2);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, GcEntry);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, EqEntry);
  lua_setfield(L, -2, "__eq");
  lua_pushcfunction(L, ToStringEntry);
  lua_setfield(L, -2, "__tostring");

  lua_newtable(L);  // class table
  lua_newtable(L);  // its metatable
  lua_pushstring(L, name.c_str());
  lua_setfield(L, -2, "__name");
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, -3, "__getters");
  lua_pushcclosure(L, StaticIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, -3, "__setters");
  lua_pushcclosure(L, StaticNewIndex, 1);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, ClassCall);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);
  lua_setfield(L, -2, "__class");

  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &type);
  lua_getfield(L, -1, "__class");
  PlaceGlobal(L, name);
  lua_pop(L, 1);
  state.MarkBound(type);
  return OpenClass(state, type, name);
}

Callable* AddFunction(LuaState& state, ClassRecord& record, const LuaTable& table, const std::string& name,
                      MemberKind kind, std::unique_ptr<Callable> callable, bool asClosure) {
  Callable* c = state.Keep(std::move(callable));
  if (MemberRecord* existing = record.Find(name, kind); existing && existing->function) {
    auto* set = dynamic_cast<OverloadSet*>(existing->function);
    if (set == nullptr) {
      auto fresh = std::make_unique<OverloadSet>();
      fresh->name = existing->function->name;
      fresh->Add(existing->function);
      set = static_cast<OverloadSet*>(state.Keep(std::move(fresh)));
    }
    set->Add(c);
    existing->function = set;
    c = set;
  } else {
    record.members.push_back(MemberRecord{name, kind, false, c, {}});
  }
  lua_State* L = state.get();
  table.Push(L);
  lua_pushstring(L, name.c_str());
  if (asClosure) PushCallable(L, c);
  else lua_pushlightuserdata(L, c);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return c;
}

void AddAccessor(LuaState& state, const LuaTable& table, const std::string& name, std::unique_ptr<Callable> callable) {
  Callable* c = state.Keep(std::move(callable));
  lua_State* L = state.get();
  table.Push(L);
  lua_pushstring(L, name.c_str());
  lua_pushlightuserdata(L, c);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

}  // namespace detail

int IsNullEntry(lua_State* L) {
  bool null = lua_isnoneornil(L, 1);
  if (Box* box = ToBox(L, 1)) null = box->holder == nullptr || box->holder->Get() == nullptr;
  lua_pushboolean(L, null);
  return 1;
}

}  // namespace skiff::engine::lua
