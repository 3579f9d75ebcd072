// Host-side handles onto Lua values.
//
// A LuaRef is a shared handle onto one registry slot: copies are cheap, and the slot is freed
// with the last copy (at once on the owning thread, else at the state's next Tick). Every
// reference holds the state's liveness token, so one that outlives its state reads as empty
// instead of touching freed memory. LuaTable and LuaFunction are the typed faces; LuaValue holds
// plain values by value and everything else by reference.
//
// Templates that convert host values are defined in LuaRef.inl (pulled in by engine/lua/Lua.h).
#pragma once

#include <lua.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

namespace skiff::engine::lua {

// Shared by a state and every reference into it; outlives both.
struct StateToken {
  lua_State* L = nullptr;
  std::atomic<bool> alive{true};
  std::thread::id owner = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<int> pending;  // registry slots whose last holder went on another thread
  std::atomic<long> liveRefs{0};

  // Frees the slot now on the owning thread, else queues it for the next Tick.
  void Release(int ref);
};

// A Lua error seen from the host (with the Lua traceback), or a host failure about to become a
// Lua error. what() is the message followed by the traceback.
class LuaException : public std::runtime_error {
 public:
  explicit LuaException(std::string message, std::string traceback = {});
  const std::string& message() const { return message_; }
  const std::string& traceback() const { return traceback_; }

 private:
  std::string message_;
  std::string traceback_;
};

// A value of the wrong Lua type where the host wanted a given one.
class ConversionError : public LuaException {
 public:
  ConversionError(int index, std::string message) : LuaException(std::move(message)), index_(index) {}
  int index() const { return index_; }  // the stack slot that failed

 private:
  int index_;
};

// A destroyed engine object where a live one is needed.
class GoneObjectError : public ConversionError {
 public:
  using ConversionError::ConversionError;
};

class LuaRef {
 public:
  LuaRef() = default;
  // References the value at `index` of L's stack (nil gives an empty reference).
  LuaRef(lua_State* L, int index);

  bool valid() const { return holder_ != nullptr && stateAlive(); }
  explicit operator bool() const { return valid(); }
  bool stateAlive() const { return holder_ && token_->alive.load(); }
  lua_State* state() const;  // nullptr when empty or closed
  // The state for an operation: throws LuaException when empty, closed, or on a thread other
  // than the state's own (the state is not shared; from another thread it would be corrupted).
  lua_State* stateForUse(const char* what) const;
  int type() const;  // LUA_TNIL when empty or when the state is gone
  // Pushes the value (nil when empty); throws LuaException when the state is closed or when L
  // belongs to another state.
  void Push(lua_State* L) const;
  // Identity of the referenced values (lua_rawequal); two empty references are equal.
  bool RawEquals(const LuaRef& other) const;
  void Reset() { holder_.reset(); }  // token_ and ref_ mean nothing without a holder
  // Copies of one reference share a slot; this says how many copies exist.
  long useCount() const { return holder_.use_count(); }

 protected:
  // nullptr when empty or closed; throws LuaException on a thread other than the state's own.
  lua_State* stateOrNull() const;
  // What every call checks, inline: a reference that is set, a state still open, this thread.
  lua_State* stateForCall() const {
    if (holder_ && token_->alive.load() && std::this_thread::get_id() == token_->owner) [[likely]]
      return token_->L;
    return stateForUse("Lua call");  // throws the message that fits
  }
  // Pushes the referenced value onto its own state's stack (stateForCall() said it is usable).
  void PushOwn(lua_State* L) const { lua_rawgeti(L, LUA_REGISTRYINDEX, ref_); }
  struct Holder {
    std::shared_ptr<StateToken> token;
    int ref = LUA_NOREF;
    ~Holder();
  };
  std::shared_ptr<Holder> holder_;
  // Copies of the holder's state and slot, valid while holder_ is set: a call reads them here,
  // beside the holder's pointer, instead of in the holder's own block elsewhere in memory.
  StateToken* token_ = nullptr;
  int ref_ = LUA_NOREF;
};

class LuaValue;
using LuaValues = std::vector<LuaValue>;

class LuaTable : public LuaRef {
 public:
  LuaTable() = default;
  LuaTable(lua_State* L, int index);  // throws ConversionError unless a table (or nil) is there

  // Reads and writes that honour metatables run in protected mode.
  template <class T = LuaValue>
  T Get(std::string_view key) const;
  template <class T = LuaValue>
  T Get(lua_Integer key) const;
  template <class T = LuaValue>
  T RawGet(std::string_view key) const;
  template <class T>
  void Set(std::string_view key, T&& value) const;
  template <class T>
  void Set(lua_Integer key, T&& value) const;
  template <class T>
  void RawSet(std::string_view key, T&& value) const;
  template <class T>
  void RawSet(lua_Integer key, T&& value) const;
  // The value at a dotted path ("a.b.c"): each dot descends one table (raw); nil on a miss.
  LuaValue GetPath(std::string_view path) const;
  bool Has(std::string_view key) const;  // raw, non-nil
  lua_Integer Length() const;            // raw length of the sequence part
  void ForEach(const std::function<void(const LuaValue& key, const LuaValue& value)>& visit) const;
  void SetMetatable(const LuaTable& meta) const;
  LuaTable Metatable() const;  // empty when none
  // The sequence part converted element by element (throws LuaException on a bad element).
  template <class T>
  std::vector<T> ToList() const;
};

class LuaFunction : public LuaRef {
 public:
  LuaFunction() = default;
  LuaFunction(lua_State* L, int index);  // throws ConversionError unless callable (or nil)

  // Calls with an argument array; returns every result. A Lua error becomes LuaException.
  LuaValues Call(std::span<const LuaValue> args = {}) const;
  // Typed call: host arguments pushed by the binding's rules, the first result converted to R.
  template <class R = void, class... A>
  R Invoke(A&&... args) const;
};

// One Lua value held by the host.
class LuaValue {
 public:
  enum class Kind { Nil, Boolean, Integer, Number, String, Reference };

  LuaValue() = default;
  LuaValue(std::nullptr_t) {}
  LuaValue(bool b) : data_(b) {}
  template <class N>
  requires(std::is_integral_v<N> && !std::is_same_v<N, bool>) LuaValue(N n) : data_(static_cast<lua_Integer>(n)) {}
  template <class N>
  requires std::is_floating_point_v<N> LuaValue(N n) : data_(static_cast<lua_Number>(n)) {}
  LuaValue(const char* s) : data_(std::string(s)) {}
  LuaValue(std::string s) : data_(std::move(s)) {}
  LuaValue(std::string_view s) : data_(std::string(s)) {}
  LuaValue(LuaRef r);

  // Any host value the binding can push (objects, containers, callbacks...), held in L.
  template <class T>
  static LuaValue Of(lua_State* L, T&& value);
  static LuaValue FromStack(lua_State* L, int index);
  void Push(lua_State* L) const;

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool isNil() const { return kind() == Kind::Nil; }
  int luaType() const;  // LUA_TNIL, LUA_TNUMBER, LUA_TTABLE...
  // Converts with the binding's rules; throws LuaException when it cannot.
  template <class T>
  T As() const;
  template <class T>
  std::optional<T> TryAs() const;
  const LuaRef* reference() const { return std::get_if<LuaRef>(&data_); }
  // Lua's tostring of the value.
  std::string ToString() const;

  friend bool operator==(const LuaValue& a, const LuaValue& b);

 private:
  std::variant<std::monostate, bool, lua_Integer, lua_Number, std::string, LuaRef> data_;
};

// Rest-of-arguments parameter: a bound function whose last parameter is VarArgs receives every
// remaining Lua argument (the host's "object[] args").
struct VarArgs {
  LuaValues values;
};

}  // namespace skiff::engine::lua
