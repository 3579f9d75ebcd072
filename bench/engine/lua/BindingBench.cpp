// A bound method called through the binding beside the same work done by a raw C function over
// the bare C API, both from a Lua loop and from C++ through lua_pcall. The ratio counters say what
// the binding costs on top of the raw call.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/lua/Lua.h"

using namespace skiff::engine::lua;

namespace {

struct Counter {
  long long total = 0;
  void Add(int n) { total += n; }
};

// The same work by hand: self from a light userdata upvalue-free full userdata, one integer.
int RawAdd(lua_State* L) {
  auto* c = *static_cast<Counter**>(luaL_checkudata(L, 1, "RawCounter"));
  c->total += luaL_checkinteger(L, 2);
  return 0;
}

struct Fixture {
  LuaState lua;
  Counter counter;
  Fixture() {
    BindClass<Counter>(lua, "Counter").Method("Add", &Counter::Add);
    lua.SetGlobal("bound", &counter);
    lua_State* L = lua.get();
    *static_cast<Counter**>(lua_newuserdatauv(L, sizeof(Counter*), 0)) = &counter;
    luaL_newmetatable(L, "RawCounter");
    lua_newtable(L);
    lua_pushcfunction(L, RawAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "raw");
    lua.DoString("function loop(o, n) for i = 1, n do o:Add(i) end end", "bench");
  }
  void LuaLoop(const char* object, int n) {
    lua_State* L = lua.get();
    lua_getglobal(L, "loop");
    lua_getglobal(L, object);
    lua_pushinteger(L, n);
    lua_call(L, 2, 0);
  }
  // One host-to-Lua pcall per call of the method (what a per-frame callback costs).
  void PcallLoop(const char* object, int n) {
    lua_State* L = lua.get();
    lua_getglobal(L, object);
    lua_getfield(L, -1, "Add");
    for (int i = 0; i < n; ++i) {
      lua_pushvalue(L, -1);
      lua_pushvalue(L, -3);
      lua_pushinteger(L, i);
      if (lua_pcall(L, 2, 0, 0) != LUA_OK) throw LuaException(lua_tostring(L, -1));
    }
    lua_pop(L, 2);
  }
};

constexpr int kCalls = 10000;

// One way of calling (a Fixture loop) on one side ("bound" or "raw").
void BM_Calls(benchmark::State& state, void (Fixture::*loop)(const char*, int), const char* side) {
  Fixture f;
  for (auto _ : state) (f.*loop)(side, kCalls);
  state.SetItemsProcessed(state.iterations() * kCalls);
}

// Both sides in the same benchmark, alternating, so the ratio is measured under one load.
template <class F>
double Seconds(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
void BM_Ratio(benchmark::State& state) {
  Fixture f;
  double boundLoop = 0, rawLoop = 0, boundPcall = 0, rawPcall = 0;
  for (auto _ : state) {
    boundLoop += Seconds([&] { f.LuaLoop("bound", kCalls); });
    rawLoop += Seconds([&] { f.LuaLoop("raw", kCalls); });
    boundPcall += Seconds([&] { f.PcallLoop("bound", kCalls); });
    rawPcall += Seconds([&] { f.PcallLoop("raw", kCalls); });
  }
  state.counters["lua_loop_bound_over_raw"] = boundLoop / rawLoop;
  state.counters["pcall_bound_over_raw"] = boundPcall / rawPcall;
  benchmark::DoNotOptimize(f.counter.total);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Calls, LuaLoop_Bound, &Fixture::LuaLoop, "bound");
BENCHMARK_CAPTURE(BM_Calls, LuaLoop_Raw, &Fixture::LuaLoop, "raw");
BENCHMARK_CAPTURE(BM_Calls, Pcall_Bound, &Fixture::PcallLoop, "bound");
BENCHMARK_CAPTURE(BM_Calls, Pcall_Raw, &Fixture::PcallLoop, "raw");
BENCHMARK(BM_Ratio);
BENCHMARK_MAIN();
