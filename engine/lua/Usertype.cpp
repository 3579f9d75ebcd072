// The metatables behind bound classes: member lookup with inheritance, accessors, statics,
// construction through the class table, identity and finalisation.
//
// Comments in brackets give the Lua stack after the line they follow, bottom to top; ".."
// stands for what lies below and is left alone. An instance's metatable holds "__methods",
// "__getters" and "__setters" (names to closures, and to accessors as light userdata) and
// "__class", the class table; the class table's own metatable holds the static accessors and
// "__base", the base class table.
#include "engine/lua/Usertype.h"

#include "engine/lua/Lua.h"

namespace skiff::engine::lua {

int CallableEntry(lua_State* L) {
  // Upvalue 1 is the callable; the whole stack is its arguments.
  auto* c = static_cast<Callable*>(lua_touserdata(L, lua_upvalueindex(1)));
  return RunRaisingLuaErrors(L, [&] { return c->Call(L); });
}

void PushCallable(lua_State* L, Callable* callable) {
  lua_pushlightuserdata(L, callable);     // [.., callable]
  lua_pushcclosure(L, CallableEntry, 1);  // [.., closure over it]
}

// The arguments are the whole stack; the first form that takes them runs.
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
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, base.info) != LUA_TTABLE) {  // [.., baseMeta]
      lua_pop(L, 1);                                                   // [..]: the base is not bound in this state
      continue;
    }
    if (found != 3) {
      lua_getfield(L, -1, "__methods");     // [.., baseMeta, methods]
      lua_pushvalue(L, 2);                  // [.., baseMeta, methods, key]
      if (lua_rawget(L, -2) != LUA_TNIL) {  // [.., baseMeta, methods, method]
        lua_replace(L, -3);                 // [.., method, methods]
        lua_pop(L, 1);                      // [.., method]
        return 1;
      }
      lua_pop(L, 2);  // [.., baseMeta]
    }
    lua_getfield(L, -1, table);                     // [.., baseMeta, accessors]
    lua_pushvalue(L, 2);                            // [.., baseMeta, accessors, key]
    if (lua_rawget(L, -2) == LUA_TLIGHTUSERDATA) {  // [.., baseMeta, accessors, accessor]
      lua_replace(L, -3);                           // [.., accessor, accessors]
      lua_pop(L, 1);                                // [.., accessor]
      return found;
    }
    lua_pop(L, 3);  // [..]
    if (int r = FindInBases(L, *base.info, table, found)) return r;
  }
  return 0;
}

// __index of instances, [self, key]. Upvalues: 1 the class's methods, 2 its getters, 3 its type.
int IndexEntry(lua_State* L) {
  if (lua_type(L, 2) == LUA_TSTRING) {
    lua_pushvalue(L, 2);                                             // [self, key, key]
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;    // [self, key, method]
    lua_pop(L, 1);                                                   // [self, key]
    lua_pushvalue(L, 2);                                             // [self, key, key]
    if (lua_rawget(L, lua_upvalueindex(2)) == LUA_TLIGHTUSERDATA) {  // [self, key, getter]
      void* g = lua_touserdata(L, -1);
      lua_pop(L, 1);  // [self, key], as the getter takes them
      return CallAccessor(L, g);
    }
    lua_pop(L, 1);  // [self, key]
    const auto* type = static_cast<const TypeInfo*>(lua_touserdata(L, lua_upvalueindex(3)));
    int kind = FindInBases(L, *type, "__getters", 2);  // [self, key, member] when found
    if (kind != 0) {
      // Remember it here, so the next lookup is one step.
      lua_pushvalue(L, 2);                                 // [self, key, member, key]
      lua_pushvalue(L, -2);                                // [self, key, member, key, member]
      lua_rawset(L, lua_upvalueindex(kind == 1 ? 1 : 2));  // [self, key, member]
      if (kind == 1) return 1;
      void* g = lua_touserdata(L, -1);
      lua_pop(L, 1);  // [self, key]
      return CallAccessor(L, g);
    }
  }
  // Not a member: containers look the key up in their elements.
  if (luaL_getmetafield(L, 1, "__indexer") == LUA_TLIGHTUSERDATA) {  // [self, key, indexer]
    void* g = lua_touserdata(L, -1);
    lua_pop(L, 1);  // [self, key]
    return CallAccessor(L, g);
  }
  lua_pushnil(L);
  return 1;
}

[[noreturn]] void NoMember(lua_State* L, int keyIndex, const char* className, bool isStatic) {
  // luaL_tolstring pushes the key's text, then the message goes on top: [.., keyText, message]
  lua_pushfstring(L, "%s has no %smember '%s' to assign", className, isStatic ? "static " : "",
                  luaL_tolstring(L, keyIndex, nullptr));
  lua_error(L);  // raises the message on top
  std::abort();  // not reached: lua_error throws
}

// __newindex of instances, [self, key, value]. Upvalues: 1 the class's setters, 2 its type.
int NewIndexEntry(lua_State* L) {
  const auto* type = static_cast<const TypeInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
  if (lua_type(L, 2) == LUA_TSTRING) {
    lua_pushvalue(L, 2);                                                    // [self, key, value, key]
    bool found = lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA;  // [self, key, value, setter?]
    if (!found) {
      lua_pop(L, 1);                                       // [self, key, value]
      found = FindInBases(L, *type, "__setters", 3) != 0;  // [self, key, value, setter] when found
      if (found) {
        lua_pushvalue(L, 2);                 // [self, key, value, setter, key]
        lua_pushvalue(L, -2);                // [self, key, value, setter, key, setter]
        lua_rawset(L, lua_upvalueindex(1));  // [self, key, value, setter]: remembered here
      }
    }
    if (found) {
      void* s = lua_touserdata(L, -1);
      lua_pop(L, 1);     // [self, key, value]
      lua_remove(L, 2);  // [self, value], as the setter takes them
      return CallAccessor(L, s);
    }
  }
  if (luaL_getmetafield(L, 1, "__newindexer") == LUA_TLIGHTUSERDATA) {  // [self, key, value, newindexer]
    void* s = lua_touserdata(L, -1);
    lua_pop(L, 1);  // [self, key, value]
    return CallAccessor(L, s);
  }
  NoMember(L, 2, type->displayName(), false);
}

// __index of class tables, [class, key]. Upvalue 1: the static getters.
int StaticIndex(lua_State* L) {
  lua_pushvalue(L, 2);                                             // [class, key, key]
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {  // [class, key, getter]
    void* g = lua_touserdata(L, -1);
    lua_settop(L, 0);  // []: a static getter takes no arguments
    return CallAccessor(L, g);
  }
  lua_pop(L, 1);                                                                // [class, key]
  if (lua_getmetatable(L, 1) && lua_getfield(L, -1, "__base") == LUA_TTABLE) {  // [class, key, classMeta, base]
    lua_pushvalue(L, 2);                                                        // [class, key, classMeta, base, key]
    lua_gettable(L, -2);  // [class, key, classMeta, base, value]: its statics, then its base's
    return 1;
  }
  lua_pushnil(L);
  return 1;
}

// __newindex of class tables, [class, key, value]. Upvalue 1: the static setters.
int StaticNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);                                             // [class, key, value, key]
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {  // [class, key, value, setter]
    void* s = lua_touserdata(L, -1);
    lua_pop(L, 1);  // [class, key, value]
    lua_remove(L, 1);
    lua_remove(L, 1);  // [value], as the setter takes it
    return CallAccessor(L, s);
  }
  lua_pop(L, 1);                                                                // [class, key, value]
  if (lua_getmetatable(L, 1) && lua_getfield(L, -1, "__base") == LUA_TTABLE) {  // [.., classMeta, base]
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);  // [.., classMeta, base, key, value]
    lua_settable(L, -3);  // [.., classMeta, base]: assigned through the base's own statics
    return 0;
  }
  lua_getmetatable(L, 1);         // [.., classMeta]
  lua_getfield(L, -1, "__name");  // [.., classMeta, name]
  NoMember(L, 2, lua_tostring(L, -1), true);
}

// __call of class tables, [class, args...]: Class(...) is Class.New(...).
int ClassCall(lua_State* L) {
  if (lua_getfield(L, 1, "New") == LUA_TNIL) {  // [class, args..., New]
    lua_getmetatable(L, 1);                     // [class, args..., nil, classMeta]
    lua_getfield(L, -1, "__name");              // [class, args..., nil, classMeta, name]
    return luaL_error(L, "%s has no constructor", lua_tostring(L, -1));
  }
  lua_replace(L, 1);                            // [New, args...]
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);  // [results...]
  return lua_gettop(L);
}

// __gc, [self]: its holder is destroyed, once (a value with it; a handle just lets go).
int GcEntry(lua_State* L) {
  Box* box = ToBox(L, 1);
  if (box != nullptr && box->holder != nullptr) {
    box->holder->~Holder();
    box->holder = nullptr;
  }
  return 0;
}

// __eq, [a, b] → [a, b, same]: the same object, seen through either type.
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

// __tostring, [self] → [self, text].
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

// Takes the class table off the top, [.., class] → [..], and nests it under the dotted path,
// creating tables on the way.
void PlaceGlobal(lua_State* L, const std::string& path) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);  // [.., class, parent], the globals first
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (dot == std::string::npos) {
      // A nested class bound first left a plain table here: its entries move into the class.
      lua_pushstring(L, part.c_str());
      // [.., class, parent, old]; a metatable of old, when it has one, goes on top of it
      if (lua_rawget(L, -2) == LUA_TTABLE && !lua_getmetatable(L, -1)) {
        lua_pushnil(L);                 // [.., class, parent, old, nil]
        while (lua_next(L, -2) != 0) {  // [.., class, parent, old, k, v]
          lua_pushvalue(L, -2);         // [.., class, parent, old, k, v, k]
          lua_insert(L, -2);            // [.., class, parent, old, k, k, v]
          lua_rawset(L, -6);            // [.., class, parent, old, k]: class[k] = v
        }
      } else if (lua_istable(L, -1)) {
        lua_pop(L, 1);  // the metatable
      }
      lua_pop(L, 1);  // [.., class, parent]
      lua_pushstring(L, part.c_str());
      lua_pushvalue(L, -3);  // [.., class, parent, part, class]
      lua_rawset(L, -3);     // [.., class, parent]; raw: a parent class table refuses unknown static members
      break;
    }
    lua_pushstring(L, part.c_str());
    if (lua_rawget(L, -2) != LUA_TTABLE) {  // [.., class, parent, child]
      lua_pop(L, 1);
      lua_newtable(L);  // [.., class, parent, child], a new one
      lua_pushstring(L, part.c_str());
      lua_pushvalue(L, -2);  // [.., class, parent, child, part, child]
      lua_rawset(L, -4);     // [.., class, parent, child]
    }
    lua_remove(L, -2);  // [.., class, child]: the child is the next parent
    start = dot + 1;
  }
  lua_pop(L, 2);  // [..]
}

// A reference to the field `name` of the table on top; the stack is left as it was.
LuaTable FieldTable(lua_State* L, const char* name) {
  lua_getfield(L, -1, name);  // [.., table, field]
  LuaTable t(L, -1);
  lua_pop(L, 1);  // [.., table]
  return t;
}

}  // namespace

namespace detail {

ClassTables OpenClass(LuaState& state, const TypeInfo& type, const std::string& name) {
  lua_State* L = state.get();
  ClassTables t;
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &type) == LUA_TTABLE) {  // [meta]: bound already
    t.metatable = LuaTable(L, -1);
    t.methods = FieldTable(L, "__methods");
    t.getters = FieldTable(L, "__getters");
    t.setters = FieldTable(L, "__setters");
    lua_getfield(L, -1, "__class");  // [meta, class]
    t.classTable = LuaTable(L, -1);
    lua_getmetatable(L, -1);  // [meta, class, classMeta]
    t.staticGetters = FieldTable(L, "__getters");
    t.staticSetters = FieldTable(L, "__setters");
    lua_pop(L, 3);  // []
    return t;
  }
  lua_pop(L, 1);  // []
  auto& info = const_cast<TypeInfo&>(type);
  if (info.name.empty()) info.name = name;
  lua_newtable(L);  // [meta], the instances' metatable
  lua_pushstring(L, name.c_str());
  lua_setfield(L, -2, "__name");
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, -3, "__methods");  // [meta, methods]
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, -4, "__getters");  // [meta, methods, getters]
  lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
  lua_pushcclosure(L, IndexEntry, 3);  // [meta, __index over methods, getters, type]
  lua_setfield(L, -2, "__index");      // [meta]
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, -3, "__setters");  // [meta, setters]
  lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
  lua_pushcclosure(L, NewIndexEntry, 2);  // [meta, __newindex over setters, type]
  lua_setfield(L, -2, "__newindex");      // [meta]
  lua_pushcfunction(L, GcEntry);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, EqEntry);
  lua_setfield(L, -2, "__eq");
  lua_pushcfunction(L, ToStringEntry);
  lua_setfield(L, -2, "__tostring");

  lua_newtable(L);  // [meta, class]
  lua_newtable(L);  // [meta, class, classMeta]
  lua_pushstring(L, name.c_str());
  lua_setfield(L, -2, "__name");
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, -3, "__getters");     // [meta, class, classMeta, staticGetters]
  lua_pushcclosure(L, StaticIndex, 1);  // [meta, class, classMeta, __index over them]
  lua_setfield(L, -2, "__index");       // [meta, class, classMeta]
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, -3, "__setters");        // [meta, class, classMeta, staticSetters]
  lua_pushcclosure(L, StaticNewIndex, 1);  // [meta, class, classMeta, __newindex over them]
  lua_setfield(L, -2, "__newindex");       // [meta, class, classMeta]
  lua_pushcfunction(L, ClassCall);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);         // [meta, class]
  lua_setfield(L, -2, "__class");  // [meta]

  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &type);  // [meta]; the registry finds it by the type's address
  lua_getfield(L, -1, "__class");            // [meta, class]
  PlaceGlobal(L, name);                      // [meta]
  lua_pop(L, 1);                             // []
  state.MarkBound(type, name);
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
  table.Push(L);                      // [table]
  lua_pushstring(L, name.c_str());    // [table, name]
  if (asClosure) PushCallable(L, c);  // [table, name, closure]
  else lua_pushlightuserdata(L, c);   // [table, name, accessor]
  lua_rawset(L, -3);                  // [table]
  lua_pop(L, 1);                      // []
  return c;
}

void AddAccessor(LuaState& state, const LuaTable& table, const std::string& name, std::unique_ptr<Callable> callable) {
  Callable* c = state.Keep(std::move(callable));
  lua_State* L = state.get();
  table.Push(L);                    // [table]
  lua_pushstring(L, name.c_str());  // [table, name]
  lua_pushlightuserdata(L, c);      // [table, name, accessor]
  lua_rawset(L, -3);                // [table]
  lua_pop(L, 1);                    // []
}

}  // namespace detail

// [value] → [value, isNull]: nil, an empty holder, or an object that is gone.
int IsNullEntry(lua_State* L) {
  bool null = lua_isnoneornil(L, 1);
  if (Box* box = ToBox(L, 1)) null = box->holder == nullptr || box->holder->Get() == nullptr;
  lua_pushboolean(L, null);
  return 1;
}

}  // namespace skiff::engine::lua
