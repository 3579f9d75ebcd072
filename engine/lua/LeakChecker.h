// A memory-leak watch for one Lua state.
//
// A snapshot is a walk of everything Lua can reach from the globals and the registry (tables,
// functions, userdata, threads; strong links only: weak halves of tables are skipped), each
// object with the first path that reached it ("_G.ui.cache[3]"). Start() takes the baseline.
// Check() walks again: an object counts as a potential leak when it did not exist at the baseline
// and was already there at the previous check, i.e. it has outlived a whole interval; garbage
// that comes and goes between checks never counts. Report() groups the potential leaks by their
// path cut to a depth, most numerous first.
#pragma once

#include <lua.hpp>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace skiff::engine::lua {

struct MemorySnapshot {
  struct Entry {
    int type = LUA_TNIL;
    std::string path;
  };
  int PotentialLeakCount() const { return static_cast<int>(leaks.size()); }
  double kilobytes = 0;          // Lua heap at this snapshot
  double baselineKilobytes = 0;  // and at the baseline
  std::shared_ptr<const std::unordered_set<const void*>> baseline;
  std::unordered_map<const void*, Entry> objects;  // everything reachable at this snapshot
  std::vector<Entry> leaks;
};

class LeakChecker {
 public:
  static MemorySnapshot Start(lua_State* L);
  static MemorySnapshot Check(const MemorySnapshot& previous, lua_State* L);
  static std::string Report(const MemorySnapshot& snapshot, int depth);
  // Every object reachable now, with its first path.
  static std::unordered_map<const void*, MemorySnapshot::Entry> Walk(lua_State* L);
};

}  // namespace skiff::engine::lua
