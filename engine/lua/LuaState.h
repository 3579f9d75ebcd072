// The owner of one Lua 5.4 state, and the way every host call into Lua is made.
//
// Lua is built as C++, so a Lua error is a C++ throw that unwinds our destructors. The host never
// lets one escape unprotected: every entry from C++ into Lua goes through ProtectedCall, whose
// message handler records the traceback, and a failure comes back as LuaException. The other
// direction (a host exception inside a function Lua called) is turned into a Lua error by
// RunRaisingLuaErrors, in Boundary.h. Those two are the only crossings.
//
// Chunks are loaded as text only: precompiled bytecode can crash the VM, so it is refused.
//
// Namespace: skiff::engine::lua.
#pragma once

#include <lua.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/lua/LuaRef.h"

namespace skiff::engine::lua {

class ClassRegistry;
struct Callable;
struct TypeInfo;

// The host's custom loader: given a module name (which it may rewrite), the chunk's bytes, or
// nullopt when it has none (require then tries the other searchers).
using Loader = std::function<std::optional<std::vector<std::uint8_t>>(std::string& moduleName)>;

class LuaState {
 public:
  LuaState();  // a fresh state with the standard libraries; print goes to the engine log
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  lua_State* get() const { return L_; }
  // The LuaState that owns L (L may be a coroutine of it).
  static LuaState& From(lua_State* L) { return **static_cast<LuaState**>(lua_getextraspace(L)); }

  LuaTable Globals() const;
  LuaTable NewTable() const;
  // A new table whose reads fall back to the globals; assignments stay in it.
  LuaTable NewEnvironment() const;

  // Loads text (mode "t") as a function; with `env`, the chunk's globals are that table.
  // Throws LuaException on a syntax error or on binary input.
  LuaFunction Load(std::string_view chunk, std::string_view chunkName, const LuaTable* env = nullptr) const;
  // Loads and runs; returns the chunk's results.
  LuaValues DoString(std::string_view chunk, std::string_view chunkName, const LuaTable* env = nullptr) const;
  // The same for a chunk held as bytes (a script read from a bundle).
  LuaValues DoString(const std::vector<std::uint8_t>& chunk, std::string_view chunkName,
                     const LuaTable* env = nullptr) const {
    return DoString(std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size()), chunkName, env);
  }

  // Installs the host loader as the first searcher of `require` (replacing a previous one).
  void SetLoader(Loader loader);
  bool HasLoader() const { return static_cast<bool>(loader_); }

  template <class T>
  void SetGlobal(std::string_view name, T&& value) const {
    Globals().RawSet(name, std::forward<T>(value));
  }
  LuaValue GetGlobal(std::string_view name) const { return Globals().RawGet(name); }
  // Calls the function at a dotted path from the globals ("a.b.c": each dot descends one table,
  // raw reads) with `args` and returns its results; nullopt, nothing called, when no function is
  // there. The path is walked on every call, so a later assignment to any of its tables is seen.
  std::optional<LuaValues> CallAtPath(std::string_view path, std::span<const LuaValue> args) const;

  // Maintenance tick: frees registry slots whose references were dropped on another thread.
  // Returns how many were freed.
  int Tick();
  void FullCollect();
  double MemoryKilobytes() const;
  // Registry slots held by host references right now (including those waiting for Tick).
  long ReferenceCount() const { return token_->liveRefs.load(); }
  int PendingReleaseCount() const;

  const std::shared_ptr<StateToken>& token() const { return token_; }

  // Every class bound into this state (names, members, types), for editor annotations.
  ClassRegistry& registry() { return *registry_; }
  const ClassRegistry& registry() const { return *registry_; }

  // Binding storage: the bound functions live as long as the state.
  Callable* Keep(std::unique_ptr<Callable> callable);
  // The bound class for a dynamic type, or nullptr (used to push the most derived class).
  const TypeInfo* BoundType(std::type_index type) const;
  // The class bound under a Lua name ("Image", "UILuaWindowBase.RedDot"), or nullptr.
  const TypeInfo* BoundType(std::string_view luaName) const;
  void MarkBound(const TypeInfo& info, const std::string& luaName);

  // The traceback of the last error seen by the message handler.
  std::string& lastTraceback() { return lastTraceback_; }

  // Registry slot of the weak table that gives each host object one userdata (TypeInfo.cpp),
  // LUA_NOREF until the first object is pushed: an indexed slot is found faster than a keyed one.
  int objectsRef = LUA_NOREF;

 private:
  static int Searcher(lua_State* L);

  lua_State* L_ = nullptr;
  std::shared_ptr<StateToken> token_;
  std::unique_ptr<ClassRegistry> registry_;
  std::vector<std::unique_ptr<Callable>> callables_;
  std::unordered_map<std::type_index, const TypeInfo*> bound_;
  std::unordered_map<std::string, const TypeInfo*> boundByName_;
  Loader loader_;
  std::string lastTraceback_;

  // Dotted paths split once into interned Lua strings (held in the registry), found again by
  // the address and text of the path: a call by path then pushes each name from the registry
  // instead of hashing it into the string table. Only the names are kept; the tables along the
  // path are read on every call. Direct-mapped, like Lua's own cache of C strings.
  struct SplitPath {
    const char* data = nullptr;
    std::string text;
    std::vector<int> names;  // registry slots of the interned segments
  };
  static constexpr std::size_t kSplitPaths = 64;
  std::unique_ptr<SplitPath[]> splitPaths_ = std::make_unique<SplitPath[]>(kSplitPaths);
  const std::vector<int>& PathNames(std::string_view path) const;
};

// pcall of the function and nargs arguments on top of the stack with the traceback handler;
// leaves nresults on success, throws LuaException on failure (stack back to below the function).
void ProtectedCall(lua_State* L, int nargs, int nresults);
// The same protocol for a caller that pushed the handler first (PushMessageHandler, then the
// function and its arguments): nothing has to be moved under the function and out again, which
// is most of what a call from the host costs beyond Lua's own work. On failure the stack is back
// to the handler's slot, handler included, when the LuaException leaves.
int MessageHandler(lua_State* L);
inline void PushMessageHandler(lua_State* L) { lua_pushcfunction(L, MessageHandler); }
[[noreturn]] void ThrowCallError(lua_State* L, int status, int handler);
inline void CallAboveHandler(lua_State* L, int handler, int nargs, int nresults) {
  int status = lua_pcall(L, nargs, nresults, handler);
  if (status != LUA_OK) ThrowCallError(L, status, handler);
}
// Runs fn in protected mode (for operations that may run metamethods).
void Protected(lua_State* L, const std::function<void(lua_State*)>& fn);

}  // namespace skiff::engine::lua
