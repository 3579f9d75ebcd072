// The state, its loader searcher, print to the engine log, and the protected-call helpers.
#include "engine/lua/LuaState.h"

#include <cstring>

#include "engine/Log.h"
#include "engine/lua/Boundary.h"
#include "engine/lua/ClassRegistry.h"
#include "engine/lua/Invoke.h"
#include "engine/lua/Lua.h"

namespace skiff::engine::lua {

// Owns one Lua state and runs host and script code across its boundary. Protected calls install
// MessageHandler, which stores the traceback in the LuaState, and ThrowCallError then joins it
// with the message in a LuaException. Modules are found by a searcher that asks the host's loader,
// and dotted paths are called through a cache of split names. References share the state's token:
// slots dropped on another thread wait there until Tick() frees them, and the token is marked
// closed before the state goes away.
int IsNullEntry(lua_State* L);  // Usertype.cpp: IsNull(v) is true for nil and destroyed objects

namespace {

// print(...) writes one information line to the engine log, the arguments tab-separated.
int Print(lua_State* L) {
  int n = lua_gettop(L);
  std::string line;
  for (int i = 1; i <= n; ++i) {
    size_t len = 0;
    // Honours __tostring and pushes its result, which is why each round pops one value.
    const char* s = luaL_tolstring(L, i, &len);
    if (i > 1) line += '\t';
    line.append(s, len);
    lua_pop(L, 1);
  }
  return RunRaisingLuaErrors(L, [&] {
    Log::Info(line);
    return 0;
  });
}

int RunProtected(lua_State* L) {
  auto* fn = static_cast<const std::function<void(lua_State*)>*>(lua_touserdata(L, 1));
  // With the pointer gone, the function sees an empty stack, and whatever it leaves there becomes
  // the results: two pushed values give a return of 2.
  lua_remove(L, 1);
  return RunRaisingLuaErrors(L, [&] {
    int before = lua_gettop(L);
    (*fn)(L);
    return lua_gettop(L) - before;
  });
}

// Only the address matters: it is a registry key that no string key can collide with.
const char kSearcherKey = 0;

}  // namespace

// Keeps the traceback aside and hands the message on unchanged.
int MessageHandler(lua_State* L) {
  size_t n = 0;
  // The string stays on the stack and is what the handler returns in the end.
  const char* message = luaL_tolstring(L, 1, &n);
  // Level 1 leaves this handler itself out of the traceback.
  luaL_traceback(L, L, nullptr, 1);
  LuaState::From(L).lastTraceback() = lua_tostring(L, -1);
  lua_pop(L, 1);
  (void)n;
  (void)message;
  return 1;  // the tostring of the error object
}

void StateToken::Release(int ref) {
  // Counts holders, not slots, so a slot still waiting in the queue is no longer included.
  liveRefs.fetch_sub(1);
  // A closed state has taken its registry with it, so there is no slot left to free.
  if (!alive.load()) return;
  if (std::this_thread::get_id() == owner) {
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    return;
  }
  std::lock_guard lock(mutex);
  pending.push_back(ref);
}

// Expects the error object on top. The handler argument is the stack height to return to, so the
// message is copied out before lua_settop discards it.
void ThrowCallError(lua_State* L, int status, int handler) {
  size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  std::string message = s ? std::string(s, n) : std::string("(error object is not a string)");
  lua_settop(L, handler);
  std::string traceback;
  // Lua does not run the message handler for a memory error, so a stored traceback would belong to
  // some earlier failure.
  if (status == LUA_ERRRUN || status == LUA_ERRERR) traceback = std::move(LuaState::From(L).lastTraceback());
  throw LuaException(std::move(message), std::move(traceback));
}

void ProtectedCall(lua_State* L, int nargs, int nresults) {
  // With a top of 6 and two arguments the function is at 4. The handler goes in at 4 and pushes
  // the function up to 5; once it is removed, the results start at 4 again. On failure the stack
  // is cut back to 3.
  int base = lua_gettop(L) - nargs;  // the function's slot
  lua_pushcfunction(L, MessageHandler);
  lua_insert(L, base);
  int status = lua_pcall(L, nargs, nresults, base);
  if (status != LUA_OK) {
    lua_remove(L, base);
    ThrowCallError(L, status, base - 1);
  }
  lua_remove(L, base);
}

void Protected(lua_State* L, const std::function<void(lua_State*)>& fn) {
  lua_pushcfunction(L, RunProtected);
  // Passing a bare pointer is enough, because the call finishes before fn can go out of scope.
  lua_pushlightuserdata(L, const_cast<std::function<void(lua_State*)>*>(&fn));
  ProtectedCall(L, 1, LUA_MULTRET);
}

LuaState::LuaState() : token_(std::make_shared<StateToken>()), registry_(std::make_unique<ClassRegistry>()) {
  L_ = luaL_newstate();
  if (L_ == nullptr) throw LuaException("cannot create a Lua state (out of memory)");
  *static_cast<LuaState**>(lua_getextraspace(L_)) = this;
  token_->L = L_;
  luaL_openlibs(L_);
  // Must follow luaL_openlibs, which would otherwise put the standard print back.
  lua_pushcfunction(L_, Print);
  lua_setglobal(L_, "print");
  lua_pushcfunction(L_, IsNullEntry);
  lua_setglobal(L_, "IsNull");
}

LuaState::~LuaState() {
  // Must come before lua_close: finalizers run during closing can drop references, and their
  // Release() must then leave the registry alone.
  token_->alive.store(false);
  lua_close(L_);
  // callables_ go after the state: no closure can reach them any more.
}

LuaTable LuaState::Globals() const {
  lua_rawgeti(L_, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  LuaTable t(L_, -1);
  lua_pop(L_, 1);
  return t;
}

LuaTable LuaState::NewTable() const {
  lua_newtable(L_);
  LuaTable t(L_, -1);
  lua_pop(L_, 1);
  return t;
}

LuaTable LuaState::NewEnvironment() const {
  lua_newtable(L_);
  lua_newtable(L_);  // its metatable, which the host keeps no reference to
  // Reads of unknown names fall through to the globals, while new assignments stay in the
  // environment.
  lua_rawgeti(L_, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_setfield(L_, -2, "__index");
  lua_setmetatable(L_, -2);
  LuaTable t(L_, -1);
  lua_pop(L_, 1);
  return t;
}

LuaFunction LuaState::Load(std::string_view chunk, std::string_view chunkName, const LuaTable* env) const {
  // The leading '@' makes Lua treat the rest as a file name in messages and tracebacks.
  std::string name(1, '@');
  name.append(chunkName);
  // Mode "t" accepts source text only; precompiled chunks are refused.
  int status = luaL_loadbufferx(L_, chunk.data(), chunk.size(), name.c_str(), "t");
  if (status != LUA_OK) {
    std::string message = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "cannot load chunk";
    lua_pop(L_, 1);
    throw LuaException(std::move(message));
  }
  // Without a usable environment the chunk keeps the globals that loading gave it.
  if (env != nullptr && env->valid()) {
    env->Push(L_);
    if (!lua_setupvalue(L_, -2, 1)) lua_pop(L_, 1);  // a chunk's first upvalue is its _ENV
  }
  LuaFunction f(L_, -1);
  lua_pop(L_, 1);
  return f;
}

LuaValues LuaState::DoString(std::string_view chunk, std::string_view chunkName, const LuaTable* env) const {
  return Load(chunk, chunkName, env).Call();
}

// A small cache in which each path has one possible place, picked from its address and length. The
// returned names last only until another path takes that place.
const std::vector<int>& LuaState::PathNames(std::string_view path) const {
  const auto address = reinterpret_cast<std::uintptr_t>(path.data());
  SplitPath& entry = splitPaths_[((address >> 3) ^ path.size()) % kSplitPaths];
  // The text is compared as well as the address, since the same memory may hold a different path
  // by now.
  if (entry.data == path.data() && std::string_view(entry.text) == path) [[likely]]
    return entry.names;
  // The previous path's names hold registry slots, which must be freed before they are forgotten.
  for (int name : entry.names) luaL_unref(L_, LUA_REGISTRYINDEX, name);
  entry.names.clear();
  entry.data = path.data();
  entry.text.assign(path);
  for (std::size_t start = 0;;) {
    const std::size_t dot = path.find('.', start);
    const std::string_view part =
        path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    lua_pushlstring(L_, part.data(), part.size());
    entry.names.push_back(luaL_ref(L_, LUA_REGISTRYINDEX));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return entry.names;
}

std::optional<LuaValues> LuaState::CallAtPath(std::string_view path, std::span<const LuaValue> args) const {
  if (std::this_thread::get_id() != token_->owner) [[unlikely]]
    throw LuaException("call of " + std::string(path) +
                       ": a Lua value was used from a thread other than the state's own");
  lua_State* L = L_;
  detail::StackTopRestore restore(L);
  detail::EnsureCallRoom(L, args.size());
  const std::vector<int>& names = PathNames(path);
  PushMessageHandler(L);
  const int handler = lua_gettop(L);
  // Each table walked through stays below the function: the call does not need them gone.
  int type = lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  for (int name : names) {
    // lua_rawget needs a real table, so a miss or a non-table on the way ends the walk. For
    // "ui.open" the stack grows to handler, globals, ui, open.
    if (type != LUA_TTABLE) return std::nullopt;
    lua_rawgeti(L, LUA_REGISTRYINDEX, name);
    type = lua_rawget(L, -2);
  }
  // Stricter than LuaFunction: a table with __call does not count as a function here.
  if (type != LUA_TFUNCTION) return std::nullopt;
  return detail::CallOnStack(L, handler, args);
}

int LuaState::Searcher(lua_State* L) {
  LuaState& self = From(L);
  std::string name = luaL_checkstring(L, 1);
  std::optional<std::vector<std::uint8_t>> bytes;
  RunRaisingLuaErrors(L, [&] {
    if (self.loader_) bytes = self.loader_(name);
    return 0;
  });
  if (!bytes) {
    // A searcher that returns a string tells require why it found nothing, and require goes on to
    // the next one.
    lua_pushfstring(L, "no script '%s' from the host loader", name.c_str());
    return 1;
  }
  std::string chunkName(1, '@');
  chunkName.append(name);
  if (luaL_loadbufferx(L, reinterpret_cast<const char*>(bytes->data()), bytes->size(), chunkName.c_str(), "t") !=
      LUA_OK)
    return luaL_error(L, "error loading module '%s':\n\t%s", name.c_str(), lua_tostring(L, -1));
  // The second result is passed by require to the loaded chunk as its extra argument.
  lua_pushstring(L, name.c_str());
  return 2;
}

void LuaState::SetLoader(Loader loader) {
  loader_ = std::move(loader);
  lua_getglobal(L_, "package");
  lua_getfield(L_, -1, "searchers");
  // The flag lets the searcher be installed once; later calls merely replace loader_.
  lua_rawgetp(L_, LUA_REGISTRYINDEX, &kSearcherKey);
  bool installed = lua_toboolean(L_, -1);
  lua_pop(L_, 1);
  if (!installed) {
    // Shift the searchers up by one and put ours first.
    for (lua_Integer i = static_cast<lua_Integer>(lua_rawlen(L_, -1)); i >= 1; --i) {
      // Runs from the top down so that nothing is overwritten: with four searchers, 4 moves to 5,
      // then 3 to 4, 2 to 3 and 1 to 2.
      lua_rawgeti(L_, -1, i);
      lua_rawseti(L_, -2, i + 1);
    }
    lua_pushcfunction(L_, Searcher);
    lua_rawseti(L_, -2, 1);
    lua_pushboolean(L_, 1);
    lua_rawsetp(L_, LUA_REGISTRYINDEX, &kSearcherKey);
  }
  lua_pop(L_, 2);
}

// Call on the owning thread, since freeing slots changes the registry. The queue is swapped out
// under the lock and freed after it, so other threads wait only for the swap.
int LuaState::Tick() {
  std::vector<int> slots;
  {
    std::lock_guard lock(token_->mutex);
    slots.swap(token_->pending);
  }
  for (int ref : slots) luaL_unref(L_, LUA_REGISTRYINDEX, ref);
  return static_cast<int>(slots.size());
}

void LuaState::FullCollect() { lua_gc(L_, LUA_GCCOLLECT, 0); }

// Lua reports whole kilobytes and the remaining bytes separately: 3 and 512 give 3.5.
double LuaState::MemoryKilobytes() const { return lua_gc(L_, LUA_GCCOUNT, 0) + lua_gc(L_, LUA_GCCOUNTB, 0) / 1024.0; }

int LuaState::PendingReleaseCount() const {
  std::lock_guard lock(token_->mutex);
  return static_cast<int>(token_->pending.size());
}

Callable* LuaState::Keep(std::unique_ptr<Callable> callable) {
  // The state owns the callable from here on; the returned pointer stays valid when the container
  // grows, as only the owning pointers move.
  callables_.push_back(std::move(callable));
  return callables_.back().get();
}

const TypeInfo* LuaState::BoundType(std::type_index type) const {
  auto it = bound_.find(type);
  return it == bound_.end() ? nullptr : it->second;
}

const TypeInfo* LuaState::BoundType(std::string_view luaName) const {
  auto it = boundByName_.find(std::string(luaName));
  return it == boundByName_.end() ? nullptr : it->second;
}

void LuaState::MarkBound(const TypeInfo& info, const std::string& luaName) {
  // Only the address of info is stored, so it must outlive the lookups. Binding one type under two
  // names leaves both names able to find it.
  bound_[info.type] = &info;
  boundByName_[luaName] = &info;
}

}  // namespace skiff::engine::lua
