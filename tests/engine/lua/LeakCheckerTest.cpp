// The leak watch: what outlives an interval counts, passing garbage does not.
#include "LuaFixture.h"

namespace skiff::test {
using namespace skiff::engine;
using namespace skiff::engine::lua;
namespace {

using LeakWatch = LuaTest;

TEST_F(LeakWatch, GrowthThatStaysIsReportedByPath) {
  Run("cache = { items = {} }; temp = {}");
  MemorySnapshot start = LeakChecker::Start(lua.get());
  EXPECT_EQ(start.PotentialLeakCount(), 0);

  Run("for i = 1, 5 do cache.items[i] = {} end; temp = { {}, {} }");
  MemorySnapshot first = LeakChecker::Check(start, lua.get());
  EXPECT_EQ(first.PotentialLeakCount(), 0);  // new, but not yet older than one interval

  Run("temp = {}; for i = 6, 8 do cache.items[i] = {} end");
  MemorySnapshot second = LeakChecker::Check(first, lua.get());
  EXPECT_EQ(second.PotentialLeakCount(), 5);  // the five from before; temp's tables came and went

  std::string report = LeakChecker::Report(second, 3);
  EXPECT_NE(report.find("5 potential leaks"), std::string::npos) << report;
  EXPECT_NE(report.find("_G.cache.items (table) x5"), std::string::npos) << report;
  std::string shallow = LeakChecker::Report(second, 2);
  EXPECT_NE(shallow.find("_G.cache (table) x5"), std::string::npos) << shallow;
}

TEST_F(LeakWatch, WeakTablesDoNotHoldAndDeepChainsAreWalked) {
  Run("weak = setmetatable({}, { __mode = 'v' }); chain = {}");
  MemorySnapshot start = LeakChecker::Start(lua.get());
  Run("local keep = {} for i = 1, 3 do weak[i] = keep end; held = keep; "
      "local node = chain for i = 1, 5000 do node.next = {} node = node.next end");
  MemorySnapshot first = LeakChecker::Check(start, lua.get());
  MemorySnapshot second = LeakChecker::Check(first, lua.get());
  EXPECT_EQ(second.PotentialLeakCount(), 5001);
  bool heldByName = false;
  for (const auto& e : second.leaks) heldByName = heldByName || e.path == "_G.held";
  EXPECT_TRUE(heldByName);  // found through the strong global, not the weak table
}

}  // namespace
}  // namespace skiff::test
