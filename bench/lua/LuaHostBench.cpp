// Lua calls through the host beside the raw C API, in one run:
//   CallModuleMethod("Bench.Add", 1, 2)  vs  lua_getglobal + lua_getfield + lua_pcall
//   a frame of 10,000 LuaBehaviour Update calls  vs  a C loop calling the same 10,000 functions
// The second of each pair is the baseline; read the ratio of the two times per pair.
//
// Each timed body is a function of its own that is never inlined, so an instruction count
// (valgrind --tool=callgrind) divided by its calls gives the cost of one call or one frame on
// either side, free of the setup and of the machine's load.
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

[[gnu::noinline]] void HostCallOnce(const std::vector<engine::lua::LuaValue>& args) {
  benchmark::DoNotOptimize(LuaManager::CallModuleMethod("Bench.Add", args));
}

[[gnu::noinline]] void RawCallOnce(lua_State* L) {
  lua_getglobal(L, "Bench");
  lua_getfield(L, -1, "Add");
  lua_pushinteger(L, 1);
  lua_pushinteger(L, 2);
  lua_pcall(L, 2, 1, 0);
  benchmark::DoNotOptimize(lua_tointeger(L, -1));
  lua_pop(L, 2);
}

void CallModuleMethod(benchmark::State& state) {
  skiff::test::TempDir scripts("skiff-lua-bench");
  Fresh(scripts);
  LuaManager::LuaState()->DoString("Bench = { Add = function(a, b) return a + b end }", "bench");
  std::vector<engine::lua::LuaValue> args{1, 2};
  for (auto _ : state) HostCallOnce(args);
}
BENCHMARK(CallModuleMethod);

void RawPcall(benchmark::State& state) {
  skiff::test::TempDir scripts("skiff-lua-bench");
  Fresh(scripts);
  lua_State* L = LuaManager::LuaState()->get();
  luaL_dostring(L, "Bench = { Add = function(a, b) return a + b end }");
  for (auto _ : state) RawCallOnce(L);
}
BENCHMARK(RawPcall);

constexpr int kBehaviours = 10000;
const char* kScript = "n = 0; function Update() n = n + 1 end";

[[gnu::noinline]] void HostFrame() { engine::Engine::Instance().Step(); }

[[gnu::noinline]] void RawFrame(lua_State* L, const std::vector<int>& refs) {
  for (int ref : refs) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pcall(L, 0, 0, 0);
  }
}

// The behaviours of one frame bench, started; their Update functions are what both sides call.
std::vector<LuaBehaviour*> MakeBehaviours() {
  std::vector<LuaBehaviour*> behaviours;
  for (int i = 0; i < kBehaviours; ++i) {
    auto* object = engine::SceneObject::Create("b");
    object->SetActive(false);
    auto* behaviour = object->AddComponent<LuaBehaviour>();
    behaviour->scriptName = "Counter";
    object->SetActive(true);
    behaviours.push_back(behaviour);
  }
  engine::Engine::Instance().Step();  // Start calls out of the way
  return behaviours;
}

void FrameOfLuaBehaviours(benchmark::State& state) {
  skiff::test::TempDir scripts("skiff-lua-bench");
  scripts.Write("Counter.lua", kScript);
  Fresh(scripts);
  MakeBehaviours();
  for (auto _ : state) HostFrame();
  state.SetItemsProcessed(state.iterations() * kBehaviours);
  engine::Engine::Instance().Reset();
}
BENCHMARK(FrameOfLuaBehaviours)->Unit(benchmark::kMillisecond);

// The peer: a plain loop over registry references to the very functions the behaviours call,
// so both sides run the same Lua code on the same objects in the same memory.
void RawLoopOfSameFunctions(benchmark::State& state) {
  skiff::test::TempDir scripts("skiff-lua-bench");
  scripts.Write("Counter.lua", kScript);
  Fresh(scripts);
  lua_State* L = LuaManager::LuaState()->get();
  std::vector<int> refs;
  for (LuaBehaviour* behaviour : MakeBehaviours()) {
    behaviour->luaUpdate.Push(L);
    refs.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
  }
  for (auto _ : state) RawFrame(L, refs);
  state.SetItemsProcessed(state.iterations() * kBehaviours);
  for (int ref : refs) luaL_unref(L, LUA_REGISTRYINDEX, ref);
  engine::Engine::Instance().Reset();
}
BENCHMARK(RawLoopOfSameFunctions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
