// Breadth-first walk of the Lua object graph with an explicit queue (a Lua table, so the values
// stay alive and reachable for the walk; deep chains cost no C stack). Paths stop growing after
// kMaxPathSteps steps, so a long chain costs linear time and memory, not quadratic.
#include "engine/lua/LeakChecker.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace skiff::engine::lua {

namespace {

bool Collectable(int type) {
  return type == LUA_TTABLE || type == LUA_TFUNCTION || type == LUA_TUSERDATA || type == LUA_TTHREAD;
}

std::string KeyText(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TSTRING:
      return std::string(".") + lua_tostring(L, index);
    case LUA_TNUMBER: {
      // lua_tostring turns a number into a string in place. Doing that to the key itself would
      // confuse the caller's lua_next, so a copy is converted.
      lua_pushvalue(L, index);
      std::string s = std::string("[") + lua_tostring(L, -1) + "]";
      lua_pop(L, 1);
      return s;
    }
    case LUA_TBOOLEAN:
      return lua_toboolean(L, index) ? "[true]" : "[false]";
    default:
      return std::string("[") + luaL_typename(L, index) + "]";
  }
}

constexpr int kMaxPathSteps = 16;

// Good for one Run, which moves seen_ out. The queue table, paths_ and depths_ grow together:
// queue entry n has its path and depth at n - 1.
class Walker {
 public:
  explicit Walker(lua_State* L) : L_(L) {}

  std::unordered_map<const void*, MemorySnapshot::Entry> Run() {
    int top = lua_gettop(L_);
    lua_newtable(L_);
    queue_ = lua_gettop(L_);
    // The globals are seeded ahead of the registry, so an object equally near to both gets the
    // path from _G.
    lua_rawgeti(L_, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    Enqueue(-1, "_G", "");
    lua_pop(L_, 1);
    lua_pushvalue(L_, LUA_REGISTRYINDEX);
    Enqueue(-1, "registry", "");
    lua_pop(L_, 1);
    for (lua_Integer next = 1; next <= count_; ++next) {
      lua_rawgeti(L_, queue_, next);
      depth_ = depths_[static_cast<size_t>(next - 1)];
      std::string path = paths_[static_cast<size_t>(next - 1)];  // a copy: visiting grows paths_
      Visit(path);
      lua_pop(L_, 1);
    }
    lua_settop(L_, top);
    return std::move(seen_);
  }

 private:
  // Queues the value at `index`, reached from an object with path `parent` through `step`.
  void Enqueue(int index, const std::string& parent, const std::string& step) {
    int type = lua_type(L_, index);
    if (!Collectable(type)) return;
    const void* p = lua_topointer(L_, index);
    // Stops cycles, and keeps the first path found, which breadth-first order makes one of the
    // shortest.
    if (seen_.contains(p)) return;
    bool deep = depth_ >= kMaxPathSteps;
    std::string path = deep ? parent : parent + step;
    // The root counts as one step. A child of an object at depth 16 gets its parent's path plus
    // dots and depth 17; anything below that reuses the path unchanged, so the dots are added
    // once.
    if (depth_ == kMaxPathSteps) path += "...";
    seen_.emplace(p, MemorySnapshot::Entry{type, path});
    lua_pushvalue(L_, index);
    lua_rawseti(L_, queue_, ++count_);
    paths_.push_back(std::move(path));
    depths_.push_back(std::min(depth_ + 1, kMaxPathSteps + 1));
  }

  void Visit(const std::string& path) {
    luaL_checkstack(L_, 8, "leak walk");
    int v = lua_gettop(L_);
    switch (lua_type(L_, v)) {
      case LUA_TTABLE: {
        // Weak references do not keep their target alive, so they are not followed; a mode of "kv"
        // skips both sides.
        bool weakKeys = false, weakValues = false;
        if (lua_getmetatable(L_, v)) {
          if (lua_getfield(L_, -1, "__mode") == LUA_TSTRING) {
            std::string mode = lua_tostring(L_, -1);
            weakKeys = mode.find('k') != std::string::npos;
            weakValues = mode.find('v') != std::string::npos;
          }
          lua_pop(L_, 1);
          Enqueue(-1, path, "<metatable>");
          lua_pop(L_, 1);
        }
        lua_pushnil(L_);
        // Enqueue writes only to the queue table, so the table being traversed stays unchanged, as
        // lua_next requires.
        while (lua_next(L_, v) != 0) {
          std::string key = KeyText(L_, -2);
          if (!weakValues) Enqueue(-1, path, key);
          if (!weakKeys) Enqueue(-2, path, "<key>" + key);
          lua_pop(L_, 1);
        }
        break;
      }
      case LUA_TFUNCTION:
        for (int n = 1;; ++n) {
          // C functions report an empty name for each upvalue, so their steps use the number, as
          // in <upvalue 1>.
          const char* name = lua_getupvalue(L_, v, n);
          if (name == nullptr) break;
          Enqueue(-1, path, "<upvalue " + (*name ? std::string(name) : std::to_string(n)) + ">");
          lua_pop(L_, 1);
        }
        break;
      case LUA_TUSERDATA:
        if (lua_getmetatable(L_, v)) {
          Enqueue(-1, path, "<metatable>");
          lua_pop(L_, 1);
        }
        for (int n = 1; lua_getiuservalue(L_, v, n) != LUA_TNONE; ++n) {
          Enqueue(-1, path, "<uservalue " + std::to_string(n) + ">");
          lua_pop(L_, 1);
        }
        // lua_getiuservalue pushes a nil even when it reports LUA_TNONE, and that last one is
        // removed here.
        lua_pop(L_, 1);
        break;
      // Threads end up here: they are recorded, but values on their stacks are not followed.
      default:
        break;
    }
    lua_settop(L_, v);
  }

  lua_State* L_;
  int queue_ = 0;
  lua_Integer count_ = 0;
  std::vector<std::string> paths_;
  std::vector<int> depths_;
  int depth_ = 0;
  std::unordered_map<const void*, MemorySnapshot::Entry> seen_;
};

// LUA_GCCOUNTB is the remainder in bytes beyond the whole kilobytes: 2560 bytes in use read as 2
// and 512, giving 2.5.
double Kilobytes(lua_State* L) { return lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0; }

// The path cut after `depth` steps (a step starts at '.', '[' or '<').
std::string Cut(const std::string& path, int depth) {
  // The root counts as the first step, and separators inside brackets are skipped: _G.a[1.5].b
  // becomes _G at depth 1, _G.a at 2 and _G.a[1.5] at 3.
  int steps = 0;
  int nesting = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (nesting == 0 && (c == '.' || c == '[' || c == '<') && i > 0) {
      if (++steps >= depth) return path.substr(0, i);
    }
    if (c == '[' || c == '<') ++nesting;
    if ((c == ']' || c == '>') && nesting > 0) --nesting;
  }
  return path;
}

}  // namespace

std::unordered_map<const void*, MemorySnapshot::Entry> LeakChecker::Walk(lua_State* L) { return Walker(L).Run(); }

MemorySnapshot LeakChecker::Start(lua_State* L) {
  MemorySnapshot s;
  s.objects = Walk(L);
  auto baseline = std::make_shared<std::unordered_set<const void*>>();
  for (const auto& [p, e] : s.objects) baseline->insert(p);
  s.baseline = std::move(baseline);
  s.kilobytes = s.baselineKilobytes = Kilobytes(L);
  return s;
}

// A leak is an address absent from the baseline yet present in both the previous walk and this
// one. The first check after Start therefore lists none, since the previous objects are the
// baseline; something created after Start can show up from the second check on.
MemorySnapshot LeakChecker::Check(const MemorySnapshot& previous, lua_State* L) {
  MemorySnapshot s;
  s.baseline = previous.baseline ? previous.baseline : std::make_shared<std::unordered_set<const void*>>();
  s.baselineKilobytes = previous.baselineKilobytes;
  s.objects = Walk(L);
  s.kilobytes = Kilobytes(L);
  for (const auto& [p, e] : s.objects)
    if (!s.baseline->contains(p) && previous.objects.contains(p)) s.leaks.push_back(e);
  std::sort(s.leaks.begin(), s.leaks.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return s;
}

std::string LeakChecker::Report(const MemorySnapshot& snapshot, int depth) {
  std::map<std::pair<std::string, int>, int> groups;
  // With depth 2, tables at _G.cache[1], _G.cache[2] and _G.cache[3] share one group and print as
  // _G.cache (table) x3.
  for (const auto& e : snapshot.leaks) ++groups[{Cut(e.path, std::max(depth, 1)), e.type}];
  std::vector<std::pair<int, std::string>> lines;
  for (const auto& [key, count] : groups) {
    lines.emplace_back(count, key.first + " (" + lua_typename(nullptr, key.second) + ") x" + std::to_string(count));
  }
  // Stable, so groups of equal size keep the path order of the map.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  char head[160];
  std::snprintf(head, sizeof head, "Lua memory: %d potential leaks; heap %.1f KB (%.1f KB at the snapshot)",
                snapshot.PotentialLeakCount(), snapshot.kilobytes, snapshot.baselineKilobytes);
  std::string out = head;
  for (const auto& line : lines) out += "\n  " + line.second;
  return out;
}

}  // namespace skiff::engine::lua
