// A second refresh of a 1,000-cell list view into a Lua fill function, beside a Lua loop calling
// the same function for the same 1,000 cells. The refresh also activates, names and resets each
// cell; the loop only calls. Both are entered once from C (one pcall each), so the ratio of the two
// times is the cost of the refresh over the calls it makes.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <memory>
#include <stdexcept>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "lua/LuaManager.h"
#include "startup/Components.h"
#include "tests/support/Support.h"

namespace {

using namespace skiff;

constexpr const char* kSetup = R"(
  local template = SceneObject.New("CellTemplate")
  BenchView = SceneObject.New("List"):AddComponent("UIListView")
  BenchCells = {}
  BenchView:InitLoop("Cell", template, 1000, function(c, i) BenchCells[i + 1] = c end, nil, nil)
  BenchView:RefreshCells()
  BenchSum = 0
  BenchFill = function(cell, i) BenchSum = BenchSum + i end
  BenchView:InitLoop("Cell", template, 1000, BenchFill, nil, nil)
  BenchRefresh = function() BenchView:RefreshCells() end
  BenchLoop = function() for i = 1, 1000 do BenchFill(BenchCells[i], i - 1) end end
)";

lua_State* Fresh(skiff::test::TempDir& scripts) {
  engine::Engine::Instance().Reset();
  engine::Engine::Instance().SetClock(std::make_unique<engine::TestClock>(0.02));
  startup::RegisterComponents();
  LuaManager::ResetForTests();
  LuaLoader::SetScriptFolder(scripts.path());
  lua_State* L = LuaManager::LuaState()->get();
  if (luaL_dostring(L, kSetup) != LUA_OK) throw std::runtime_error(lua_tostring(L, -1));
  return L;
}

void Call(lua_State* L, const char* global) {
  lua_getglobal(L, global);
  if (lua_pcall(L, 0, 0, 0) != LUA_OK) throw std::runtime_error(lua_tostring(L, -1));
}

void SecondRefreshIntoLuaFill(benchmark::State& state) {
  skiff::test::TempDir scripts("skiff-ui-bench");
  lua_State* L = Fresh(scripts);
  for (auto _ : state) Call(L, "BenchRefresh");
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(SecondRefreshIntoLuaFill)->Unit(benchmark::kMicrosecond);

void LuaLoopOfTheSameFill(benchmark::State& state) {
  skiff::test::TempDir scripts("skiff-ui-bench");
  lua_State* L = Fresh(scripts);
  for (auto _ : state) Call(L, "BenchLoop");
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(LuaLoopOfTheSameFill)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
