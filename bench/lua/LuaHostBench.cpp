// Lua calls through the host beside the raw C API, in one run:
//   CallModuleMethod("Bench.Add", 1, 2)  vs  lua_getglobal + lua_getfield + lua_pcall
//   a frame of 10,000 LuaBehaviour Update calls  vs  a C loop calling the same 10,000 functions
// The second of each pair is the baseline; read the ratio of the two times per pair.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "lua/LuaBehaviour.h"
#include "lua/LuaManager.h"
#include "tests/support/Support.h"

namespace {

using namespace skiff;

void Fresh(skiff::test::TempDir& scripts) {
  engine::Engine::Instance().Reset();
  engine::Engine::Instance().SetClock(std::make_unique<engine::TestClock>(0.02));
  LuaManager::ResetForTests();
  LuaLoader::SetScriptFolder(scripts.path());
}

void CallModuleMethod(benchmark::State& state) {
  skiff::test::TempDir scripts("skiff-lua-bench");
  Fresh(scripts);
  LuaManager::LuaState()->DoString("Bench = { Add = function(a, b) return a + b end }", "bench");
  std::vector<engine::lua::LuaValue> args{1, 2};
  for (auto _ : state) benchmark::DoNotOptimize(LuaManager::CallModuleMethod("Bench.Add", args));
}
BENCHMARK(CallModuleMethod);

void RawPcall(benchmark::State& state) {
  skiff::test::TempDir scripts("skiff-lua-bench");
  Fresh(scripts);
  lua_State* L = LuaManager::LuaState()->get();
  luaL_dostring(L, "Bench = { Add = function(a, b) return a + b end }");
  for (auto _ : state) {
    lua_getglobal(L, "Bench");
    lua_getfield(L, -1, "Add");
    lua_pushinteger(L, 1);
    lua_pushinteger(L, 2);
    lua_pcall(L, 2, 1, 0);
    benchmark::DoNotOptimize(lua_tointeger(L, -1));
    lua_pop(L, 2);
  }
}
BENCHMARK(RawPcall);

constexpr int kBehaviours = 10000;
const char* kScript = "n = 0; function Update() n = n + 1 end";

void FrameOfLuaBehaviours(benchmark::State& state) {
  skiff::test::TempDir scripts("skiff-lua-bench");
  scripts.Write("Counter.lua", kScript);
  Fresh(scripts);
  for (int i = 0; i < kBehaviours; ++i) {
    auto* object = engine::SceneObject::Create("b");
    object->SetActive(false);
    object->AddComponent<LuaBehaviour>()->scriptName = "Counter";
    object->SetActive(true);
  }
  engine::Engine::Instance().Step();  // Start calls out of the way
  for (auto _ : state) engine::Engine::Instance().Step();
  state.SetItemsProcessed(state.iterations() * kBehaviours);
  engine::Engine::Instance().Reset();
}
BENCHMARK(FrameOfLuaBehaviours)->Unit(benchmark::kMillisecond);

void RawLoopOfSameFunctions(benchmark::State& state) {
  skiff::test::TempDir scripts("skiff-lua-bench");
  scripts.Write("Counter.lua", kScript);
  Fresh(scripts);
  lua_State* L = LuaManager::LuaState()->get();
  std::vector<int> refs;
  for (int i = 0; i < kBehaviours; ++i) {
    auto env = LuaManager::DoString("Counter", {});
    env.Push(L);
    lua_getfield(L, -1, "Update");
    refs.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    lua_pop(L, 1);
  }
  for (auto _ : state) {
    for (int ref : refs) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_pcall(L, 0, 0, 0);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBehaviours);
  for (int ref : refs) luaL_unref(L, LUA_REGISTRYINDEX, ref);
}
BENCHMARK(RawLoopOfSameFunctions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
