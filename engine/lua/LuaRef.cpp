// References, tables, functions and plain values held by the host.
#include <cmath>

#include "engine/lua/Lua.h"

namespace skiff::engine::lua {

// Carries Lua values into host objects and back. Tables, functions and other by-reference values
// are pinned in a registry slot by a shared holder, while nil, booleans, numbers and strings are
// copied into a LuaValue. An operation first gets a usable lua_State through the holder's token,
// then pushes the value, works on the stack and pops what it pushed. Calls place the message
// handler below the function and read the results from the function's slot upwards. Table lookups
// here are raw, so they run no __index metamethod.
LuaException::LuaException(std::string message, std::string traceback)
    : std::runtime_error(traceback.empty() ? message : message + "\n" + traceback),
      message_(std::move(message)),
      traceback_(std::move(traceback)) {}

// Runs when the last copy of a reference goes. The token decides whether the slot is freed now,
// queued for the owning thread, or left alone because the state has closed.
LuaRef::Holder::~Holder() {
  if (ref != LUA_NOREF && ref != LUA_REFNIL) token->Release(ref);
}

LuaRef::LuaRef(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return;
  auto holder = std::make_shared<Holder>();
  holder->token = LuaState::From(L).token();
  // luaL_ref pops what it stores, so a copy is pushed first and the caller's stack ends up
  // unchanged.
  lua_pushvalue(L, index);
  holder->ref = luaL_ref(L, LUA_REGISTRYINDEX);
  holder->token->liveRefs.fetch_add(1);
  token_ = holder->token.get();
  ref_ = holder->ref;
  holder_ = std::move(holder);
}

// This is the state the token was created with, even if the reference was made from a coroutine's
// stack.
lua_State* LuaRef::state() const { return stateAlive() ? holder_->token->L : nullptr; }

lua_State* LuaRef::stateOrNull() const {
  // Empty and closed references leave here as nullptr, so the only check in stateForUse() that can
  // still be expected to throw is the one for the thread.
  if (!stateAlive()) return nullptr;
  return stateForUse("Lua reference");
}

lua_State* LuaRef::stateForUse(const char* what) const {
  if (!holder_) throw LuaException(std::string(what) + ": the reference is empty");
  if (!holder_->token->alive.load()) throw LuaException(std::string(what) + ": the Lua state is closed");
  if (std::this_thread::get_id() != holder_->token->owner)
    throw LuaException(std::string(what) + ": a Lua value was used from a thread other than the state's own");
  return holder_->token->L;
}

int LuaRef::type() const {
  lua_State* L = stateOrNull();
  if (L == nullptr) return LUA_TNIL;
  lua_rawgeti(L, LUA_REGISTRYINDEX, holder_->ref);
  int t = lua_type(L, -1);
  lua_pop(L, 1);
  return t;
}

void LuaRef::Push(lua_State* L) const {
  if (!holder_) {
    lua_pushnil(L);
    return;
  }
  if (!holder_->token->alive.load()) throw LuaException("the Lua state of this reference is closed");
  // Tokens are compared rather than lua_State pointers, because a coroutine has its own pointer
  // yet shares the registry of its state.
  if (LuaState::From(L).token().get() != holder_->token.get())
    throw LuaException("a Lua reference was used with another Lua state");
  if (std::this_thread::get_id() != holder_->token->owner)
    throw LuaException("a Lua value was used from a thread other than the state's own");
  lua_rawgeti(L, LUA_REGISTRYINDEX, holder_->ref);
}

bool LuaRef::RawEquals(const LuaRef& other) const {
  // Covers copies of one reference and also two empty references, where both holders are null.
  if (holder_ == other.holder_) return true;
  if (!holder_ || !other.holder_) return false;
  if (holder_->token != other.holder_->token) return false;
  lua_State* L = stateOrNull();
  // With the state closed the values can't be read, so the slot numbers stand in for them. Two
  // references made separately from one function have different slots: equal while the state is
  // open, unequal afterwards.
  if (L == nullptr) return holder_->ref == other.holder_->ref;
  lua_rawgeti(L, LUA_REGISTRYINDEX, holder_->ref);
  lua_rawgeti(L, LUA_REGISTRYINDEX, other.holder_->ref);
  bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

LuaTable::LuaTable(lua_State* L, int index) : LuaRef(L, index) {
  if (!lua_isnoneornil(L, index) && !lua_istable(L, index)) ThrowTypeError(L, index, "table");
}

// Keeps exactly one value on the stack, the one reached so far. For "ui.cache" the first pass cuts
// at dot 2 and replaces the table with its "ui" field, and the second looks up "cache" from
// position 3 and stops.
LuaValue LuaTable::GetPath(std::string_view path) const {
  lua_State* L = stateOrNull();
  if (L == nullptr) return {};
  Push(L);
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    std::string_view part = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Also catches a miss in the previous step: the nil it left is not a table, and lua_rawget
    // must not be given one.
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      return {};
    }
    lua_pushlstring(L, part.data(), part.size());
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  LuaValue v = LuaValue::FromStack(L, -1);
  lua_pop(L, 1);
  return v;
}

bool LuaTable::Has(std::string_view key) const { return !RawGet(key).isNil(); }

lua_Integer LuaTable::Length() const {
  lua_State* L = stateOrNull();
  if (L == nullptr) return 0;
  Push(L);
  auto n = static_cast<lua_Integer>(lua_rawlen(L, -1));
  lua_pop(L, 1);
  return n;
}

void LuaTable::ForEach(const std::function<void(const LuaValue&, const LuaValue&)>& visit) const {
  lua_State* L = stateOrNull();
  if (L == nullptr) return;
  // Collect first: the visitor may call into Lua or change the table.
  std::vector<std::pair<LuaValue, LuaValue>> pairs;
  Push(L);
  // A nil key asks lua_next for the first pair.
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    // FromStack() calls lua_tolstring only on real strings. Converting a numeric key in place
    // would confuse the next lua_next.
    pairs.emplace_back(LuaValue::FromStack(L, -2), LuaValue::FromStack(L, -1));
    // Only the value is popped; the key stays as the starting point for the next step. At the end
    // lua_next removes the last key itself, leaving just the table.
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  for (const auto& [k, v] : pairs) visit(k, v);
}

void LuaTable::SetMetatable(const LuaTable& meta) const {
  lua_State* L = stateOrNull();
  if (L == nullptr) return;
  Push(L);
  // An empty reference pushes nil here, which removes the table's metatable.
  meta.Push(L);
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
}

LuaTable LuaTable::Metatable() const {
  lua_State* L = stateOrNull();
  if (L == nullptr) return {};
  Push(L);
  // Pushes nothing when there is no metatable, hence one pop on that path and two on the other.
  if (!lua_getmetatable(L, -1)) {
    lua_pop(L, 1);
    return {};
  }
  LuaTable meta(L, -1);
  lua_pop(L, 2);
  return meta;
}

LuaFunction::LuaFunction(lua_State* L, int index) : LuaRef(L, index) {
  if (lua_isnoneornil(L, index) || lua_isfunction(L, index)) return;
  // Tables and userdata with a __call metamethod are accepted as functions too. Nothing is pushed
  // when the field is missing, so only the found case pops.
  if (luaL_getmetafield(L, index, "__call") != LUA_TNIL) {
    lua_pop(L, 1);
    return;
  }
  Reset();
  ThrowTypeError(L, index, "function");
}

namespace detail {
// Expects the function on top of the stack and the handler somewhere below it. Results take over
// the function's slot: with the function at 5, three results fill 5 to 7 and the count is 7 - 5 +
// 1 = 3; with none the top is 4 and the count is 0. They are left on the stack for the caller to
// clear.
LuaValues CallOnStack(lua_State* L, int handler, std::span<const LuaValue> args) {
  const int function = lua_gettop(L);
  for (const auto& a : args) a.Push(L);
  CallAboveHandler(L, handler, static_cast<int>(args.size()), LUA_MULTRET);
  LuaValues results;
  const int top = lua_gettop(L);
  results.reserve(static_cast<size_t>(top - function + 1));
  for (int i = function; i <= top; ++i) results.push_back(LuaValue::FromStack(L, i));
  return results;
}
}  // namespace detail

LuaValues LuaFunction::Call(std::span<const LuaValue> args) const {
  lua_State* L = stateForCall();
  detail::StackTopRestore restore(L);
  detail::EnsureCallRoom(L, args.size());
  // The handler must go in before the function, since lua_pcall needs it at an index below the
  // call.
  PushMessageHandler(L);
  const int handler = lua_gettop(L);
  PushOwn(L);
  return detail::CallOnStack(L, handler, args);
}

LuaValue::LuaValue(LuaRef r) {
  // An empty or closed reference becomes Nil, so kind Reference means the handle was usable when
  // the value was made.
  if (r.valid()) data_ = std::move(r);
}

LuaValue LuaValue::FromStack(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return {};
    case LUA_TBOOLEAN:
      return LuaValue(lua_toboolean(L, index) != 0);
    case LUA_TNUMBER:
      // Keeps Lua's two number subtypes apart: 3 becomes Integer and 3.0 becomes Number.
      if (lua_isinteger(L, index)) return LuaValue(lua_tointeger(L, index));
      return LuaValue(lua_tonumber(L, index));
    case LUA_TSTRING: {
      size_t n = 0;
      // The length is taken along because Lua strings may contain zero bytes.
      const char* s = lua_tolstring(L, index, &n);
      return LuaValue(std::string(s, n));
    }
    default:
      return LuaValue(LuaRef(L, index));
  }
}

void LuaValue::Push(lua_State* L) const {
  // kind() is the variant's index, so the order of the Kind enumerators must match the order of
  // the alternatives in data_.
  switch (kind()) {
    case Kind::Nil:
      lua_pushnil(L);
      break;
    case Kind::Boolean:
      lua_pushboolean(L, std::get<bool>(data_));
      break;
    case Kind::Integer:
      lua_pushinteger(L, std::get<lua_Integer>(data_));
      break;
    case Kind::Number:
      lua_pushnumber(L, std::get<lua_Number>(data_));
      break;
    case Kind::String: {
      const auto& s = std::get<std::string>(data_);
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case Kind::Reference:
      std::get<LuaRef>(data_).Push(L);
      break;
  }
}

int LuaValue::luaType() const {
  switch (kind()) {
    case Kind::Nil:
      return LUA_TNIL;
    case Kind::Boolean:
      return LUA_TBOOLEAN;
    case Kind::Integer:
    case Kind::Number:
      return LUA_TNUMBER;
    case Kind::String:
      return LUA_TSTRING;
    case Kind::Reference:
      // Asks the live state, so a reference whose state has closed reports LUA_TNIL although its
      // kind is still Reference.
      return std::get<LuaRef>(data_).type();
  }
  return LUA_TNIL;
}

std::string LuaValue::ToString() const {
  switch (kind()) {
    case Kind::Nil:
      return "nil";
    case Kind::Boolean:
      return std::get<bool>(data_) ? "true" : "false";
    case Kind::String:
      return std::get<std::string>(data_);
    default:
      break;
  }
  lua_State* L = kind() == Kind::Reference ? std::get<LuaRef>(data_).state() : nullptr;
  if (kind() == Kind::Integer) return std::to_string(std::get<lua_Integer>(data_));
  if (kind() == Kind::Number) {
    // Lua's own formatting ("%.14g", with ".0" for integral floats).
    char buffer[64];
    lua_Number n = std::get<lua_Number>(data_);
    snprintf(buffer, sizeof buffer, LUA_NUMBER_FMT, n);
    std::string s(buffer);
    // 3.0 prints as "3" and gets ".0", while 0.5 and 1e+20 already show that they are floats.
    // Infinities and NaN stay as printed.
    if (std::isfinite(n) && s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
  }
  if (L == nullptr) return "nil";
  std::string out;
  // luaL_tolstring may run a __tostring metamethod, which can raise an error, so it needs a
  // protected call. The text is copied before both the value and its string are popped.
  Protected(L, [&](lua_State* S) {
    Push(S);
    size_t n = 0;
    const char* s = luaL_tolstring(S, -1, &n);
    out.assign(s, n);
    lua_pop(S, 2);
  });
  return out;
}

bool operator==(const LuaValue& a, const LuaValue& b) {
  // Integer 1 and Number 1.0 differ here, although Lua's own == calls them equal. References
  // compare by identity, without __eq.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case LuaValue::Kind::Nil:
      return true;
    case LuaValue::Kind::Boolean:
      return std::get<bool>(a.data_) == std::get<bool>(b.data_);
    case LuaValue::Kind::Integer:
      return std::get<lua_Integer>(a.data_) == std::get<lua_Integer>(b.data_);
    case LuaValue::Kind::Number:
      return std::get<lua_Number>(a.data_) == std::get<lua_Number>(b.data_);
    case LuaValue::Kind::String:
      return std::get<std::string>(a.data_) == std::get<std::string>(b.data_);
    case LuaValue::Kind::Reference:
      return a.reference()->RawEquals(*b.reference());
  }
  return false;
}

}  // namespace skiff::engine::lua
